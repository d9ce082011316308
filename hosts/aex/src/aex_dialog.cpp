#include "aex_handlers.h"
#include "aex_state.h"

#include <kv1/editor_display.h>
#include <kv1/editor_session.h>
#include <kv1/iview.h>
#include <kv1/log.h>
#include <kv1/strings.h>
#include <kv1/sys/desktop.h>
#include <kv1/sys/main_thread.h>

#include <dispatch/dispatch.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace kv1::aex {
namespace {

constexpr std::uint64_t preview_limit = 1600;

// A non-owning image over a host world record whose pixels are of the given format. The
// record's row bytes may carry padding and may be negative (rows stored bottom-up, data at
// the top row): such a world becomes a bottom-up image whose buffer starts at the lowest row
// address. A record whose rows cannot hold its width wraps no pixels.
void wrap_layer(image& wrapper, const PF_EffectWorld& layer, std::uint32_t format) {
  wrapper.format = format;
  wrapper.owns_pixels = false;
  wrapper.bottom_up = 0;
  wrapper.pixels = nullptr;
  wrapper.width = wrapper.height = wrapper.row_bytes = 0;
  const std::uint64_t pixel_bytes = bytes_per_pixel(format);
  if (layer.data == nullptr || layer.width <= 0 || layer.height <= 0 || pixel_bytes == 0) return;
  const auto width = static_cast<std::uint64_t>(layer.width);
  const auto height = static_cast<std::uint64_t>(layer.height);
  const std::int64_t signed_stride = layer.rowbytes;
  const auto stride = static_cast<std::uint64_t>(signed_stride < 0 ? -signed_stride : signed_stride);
  if (stride < width * pixel_bytes) return;
  auto* data = static_cast<std::uint8_t*>(layer.data);
  wrapper.width = width;
  wrapper.height = height;
  wrapper.row_bytes = stride;
  if (signed_stride < 0) {
    wrapper.pixels = data - (height - 1) * stride;
    wrapper.bottom_up = 1;
  } else {
    wrapper.pixels = data;
  }
}

// ProcessPreviewRow: the component's per-pixel operation over preview row y.
void process_preview_row(icomponent_v1& component, const image& input, image& output, std::size_t y) {
  const auto* in = reinterpret_cast<const argb_float*>(input.row(y));
  auto* out = reinterpret_cast<argb_float*>(output.row(y));
  const std::uint64_t width = std::min(input.width, output.width);
  for (std::uint64_t x = 0; x < width; ++x) {
    component.process_pixel(static_cast<std::int64_t>(x), static_cast<std::int64_t>(y), in[x], out[x]);
  }
}

// One preview pass: set-up (the product mixes when it must), the rows, the result to the
// editor, set-down. Render threads take render_mutex for their whole command, and nothing
// in here takes it again (no flatten, no write-back, no state restore), so the preview
// never processes pixels while a frame re-mixes the same component, nor the other way.
// A row that fails leaves the pass without a preview: the editor keeps showing the last one.
void render_preview(ihost_v1& host, icomponent_v1& component, const std::shared_ptr<image>& input,
                    const std::shared_ptr<image>& output) {
  std::lock_guard lock(render_mutex());
  host.notify({event_render_setup, invalid_uid, input, {}});
  const std::size_t rows = std::min(input->height, output->height);
  std::atomic<bool> failed{false};
  dispatch_apply(rows, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0), [&](std::size_t y) {
    try {
      process_preview_row(component, *input, *output, y);
    } catch (...) {
      failed.store(true);
    }
  });
  if (failed.load())
    log("Exception: a row of the preview could not be processed.");
  else
    host.notify({event_render, invalid_uid, input, output});
  host.notify({event_render_setdown, invalid_uid, {}, {}});
}

// The editor's window and modal loop; returns when the user closed it. When no window could
// be made, or the display went away under it, the host's error message for the user (the
// reason is logged); otherwise empty.
std::string run_editor(icomponent_v1& component, ihost_v1& host, scoped_globals& globals) {
  // The host's dialog thread is the editor's UI thread for the session: alerts and panels
  // then run in the editor's window system, which a close of the editor also ends.
  const sys::ui_thread_scope ui_thread;
  // Before anything asks the display: every query of the session goes over its connection.
  const editor_display display;
  if (!display.ok()) return editor_not_opened_message(display.failure());
  const std::shared_ptr<iview_v1> view = component.create_view();
  if (view == nullptr) return {};
  const std::string title = component.get_vendor() + " - " + component.get_name();
  if (host_key_window().load() == nullptr) {
    if (const auto active = sys::active_top_level_window()) {
      host_key_window() = reinterpret_cast<void*>(*active);
    }
  }
  editor_session session(view, title, host_key_window().load());
  if (!session.has_window()) return editor_not_opened_message(session.failure());
  session.open_view();
  session.begin_modal();
  host.schedule_render();

  auto input_preview = std::make_shared<image>();
  auto output_preview = std::make_shared<image>();
  image input_wrapper, output_wrapper;
  wrap_layer(input_wrapper, globals.getInputLayer(), globals.getInputFormat());
  wrap_layer(output_wrapper, globals.getOutputLayer(), globals.getOutputFormat());
  MakePreviewImage(*input_preview, input_wrapper);
  // A frame the preview cannot read (rows too short for its width, a pixel format it does
  // not know) gives no preview at all, rather than an output world's black one.
  if (input_preview->pixels != nullptr) MakePreviewImage(*output_preview, output_wrapper);
  const bool previews = input_preview->pixels != nullptr && output_preview->pixels != nullptr &&
                        input_preview->width == output_preview->width &&
                        input_preview->height == output_preview->height;

  session.run(component, [&] {
    if (!previews) return;
    if (const std::shared_ptr<ihost_v1> h = component.get_host(); h && h->component_is_dirty()) {
      render_preview(*h, component, input_preview, output_preview);
    }
  });
  const std::string lost = display.lost();
  return lost.empty() ? std::string() : editor_closed_message(lost);
}

}  // namespace

void MakePreviewImage(image& destination, const image& source) {
  if (destination.owns_pixels && format_has_pixels(destination.format) && destination.pixels != nullptr) {
    delete[] destination.pixels;
  }
  destination.pixels = nullptr;
  destination.owns_pixels = false;
  // A source without pixels gives a preview without pixels.
  const std::uint64_t W = source.pixels != nullptr ? source.width : 0;
  const std::uint64_t H = source.pixels != nullptr ? source.height : 0;
  const preview_size size = preview_size_for(W, H, preview_limit);
  const std::uint64_t w = size.width, h = size.height;
  destination.width = w;
  destination.height = h;
  destination.row_bytes = w * 16;
  destination.format = argb32f;
  destination.bottom_up = source.bottom_up;
  if (w == 0) return;  // 0 × 0
  destination.pixels = new std::uint8_t[w * h * 16]();
  destination.owns_pixels = true;
  float sx = static_cast<float>(W) / static_cast<float>(w);
  float sy = static_cast<float>(H) / static_cast<float>(h);
  sx = std::isnan(sx) ? 1.0f : std::max(1.0f, sx);
  sy = std::isnan(sy) ? 1.0f : std::max(1.0f, sy);
  dispatch_apply(h, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0),
                 [&](std::size_t y) { downscale_row(destination, source, sx, sy, y); });
}

PF_Err DoDialog(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[]) {
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  const locked_sequence sequence(*suites.HandleSuite2(), in_data);
  const std::shared_ptr<icomponent_v1> component = sequence.component();
  if (component == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  const std::shared_ptr<ihost_v1> host = component->get_host();
  if (host == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  PF_Err err = PF_Err_NONE;
  {
    scoped_globals globals(in_data, dynamic_cast<aex_host_interface*>(host.get()));
    // A failed session (a suite that went missing, a preview that could not be made) is the
    // command's result, and what the editor changed still goes back to the host below.
    try {
      const std::string message = run_editor(*component, *host, globals);
      if (!message.empty()) {
        // The user asked for the editor and sees none, or lost it: the host shows why.
        out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
        set_message(in_data, out_data, localize(host->get_language(), message));
      }
    } catch (int code) {
      log_command_failure(PF_Cmd_DO_DIALOG, code);
      err = code != PF_Err_NONE ? code : PF_Err_INTERNAL_STRUCT_DAMAGED;
    } catch (const std::bad_alloc& e) {
      log("Exception in the editor: {0}", e.what());
      err = PF_Err_OUT_OF_MEMORY;
    } catch (const std::exception& e) {
      log("Exception in the editor: {0}", e.what());
      err = PF_Err_INTERNAL_STRUCT_DAMAGED;
    } catch (...) {
      log("Exception in the editor.");
      err = PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    // Still inside the session: a frame that renders meanwhile must not copy the host's
    // older values back into the component before the editor's values went to the host.
    SynchronizeHostParameters(in_data, out_data, params);
    SequenceFlatten(in_data, out_data);
  }
  return err;
}

}  // namespace kv1::aex
