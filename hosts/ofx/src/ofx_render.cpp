#include "ofx_render.h"

#include "ofx_editor.h"
#include "ofx_globals.h"
#include "ofx_params.h"
#include "ofx_pixels.h"
#include "ofx_registry.h"

#include <kv1/log.h>
#include <kv1/strings.h>

#include <dispatch/dispatch.h>

#include <atomic>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace kv1 {

namespace {

// An image could not be fetched, or there is nothing to render.
struct NoImageEx {};

// Images fetched by one render, released on every way out: source first, then output.
struct fetched_images {
  OfxPropertySetHandle source = nullptr;
  OfxPropertySetHandle output = nullptr;
  ~fetched_images() {
    if (source) gHostSuites->clipReleaseImage(source);
    if (output) gHostSuites->clipReleaseImage(output);
  }
};

ofx_image_view describe_image(OfxPropertySetHandle image) {
  ofx_image_view view;
  char* depth = nullptr;
  if (gPropertySuite->propGetString(image, kOfxImageEffectPropPixelDepth, 0, &depth) == kOfxStatOK)
    view.depth = ofx_depth_bits(depth);
  int b[4] = {0, 0, 0, 0};
  if (gPropertySuite->propGetIntN(image, kOfxImagePropBounds, 4, b) == kOfxStatOK)
    view.bounds = {b[0], b[1], b[2], b[3]};
  void* data = nullptr;
  if (gPropertySuite->propGetPointer(image, kOfxImagePropData, 0, &data) == kOfxStatOK)
    view.data = static_cast<std::uint8_t*>(data);
  int row_bytes = 0;
  if (gPropertySuite->propGetInt(image, kOfxImagePropRowBytes, 0, &row_bytes) == kOfxStatOK && row_bytes != 0)
    view.row_bytes = row_bytes;
  else
    view.row_bytes = (static_cast<std::ptrdiff_t>(view.bounds.x2) - view.bounds.x1) *
                     static_cast<std::ptrdiff_t>(view.pixel_bytes());
  return view;
}

// The components of an image; RGBA when the host does not say.
bool is_rgba(OfxPropertySetHandle image) {
  char* components = nullptr;
  if (gPropertySuite->propGetString(image, kOfxImageEffectPropComponents, 0, &components) != kOfxStatOK ||
      components == nullptr)
    return true;
  return std::strcmp(components, kOfxImageComponentRGBA) == 0;
}

bool image_usable(OfxPropertySetHandle image, const ofx_image_view& view, bool needs_data, const char* clip) {
  const char* problem = is_rgba(image) ? ofx_image_problem(view, needs_data) : "not RGBA";
  if (problem == nullptr) return true;
  log("Cannot render: {0} image: {1}.", clip, problem);
  return false;
}

// Through the host's message suite, when it has one: an error about this instance that
// names why the editor could not be shown, or why it closed (RunGUILoop's message).
void report_no_editor(OfxImageEffectHandle handle, language_id language, const std::string& message) {
  if (gMessageSuite == nullptr || gMessageSuite->message == nullptr) return;
  const std::string text = localize(language, message);
  gMessageSuite->message(handle, kOfxMessageError, "com.korvane.tavrin.no_editor_window", "%s", text.c_str());
}

OfxStatus render_images(OfxImageEffectHandle handle, double time, const OfxRectI& window,
                        ofx_instance_data& record, std::shared_ptr<icomponent_v1> component) {
  OfxImageClipHandle output_clip = nullptr;
  OfxImageClipHandle source_clip = nullptr;
  gHostSuites->clipGetHandle(handle, kOfxImageEffectOutputClipName, &output_clip, nullptr);
  gHostSuites->clipGetHandle(handle, kOfxImageEffectSimpleSourceClipName, &source_clip, nullptr);

  fetched_images images;
  try {
    if (gHostSuites->clipGetImage(output_clip, time, nullptr, &images.output) != kOfxStatOK || !images.output)
      throw NoImageEx();
    if (gHostSuites->clipGetImage(source_clip, time, nullptr, &images.source) != kOfxStatOK || !images.source)
      throw NoImageEx();

    if (record.open_gui.exchange(false)) {
      auto host = component->get_host();
      if (host) {
        const ofx_image_view source = describe_image(images.source);
        if (source.depth == 0) {
          log("Unsupported source image type!");
        } else {
          image frame;
          describe_preview_source(source, frame);
          // The editor runs on the main queue; this render thread waits until it has
          // closed, and a second instance's editor waits until this one has.
          std::string failure;
          dispatch_sync(dispatch_get_main_queue(), [&] { failure = RunGUILoop(frame, component, host); });
          // The user asked for the editor and sees none, or lost it: the host tells them why.
          if (!failure.empty()) report_no_editor(handle, host->get_language(), failure);
        }
      }
      SetDirtyParamsToHost(time, handle, component);
      WriteStateToHost(handle, component);
    }

    // In 64 bits: the window comes from the host and may be anything.
    const long long wide = static_cast<long long>(window.x2) - window.x1;
    const long long high = static_cast<long long>(window.y2) - window.y1;
    if (wide <= 0 || high <= 0 || wide > INT32_MAX || high > INT32_MAX) throw NoImageEx();
    const int width = static_cast<int>(wide);
    const int height = static_cast<int>(high);

    const ofx_image_view source = describe_image(images.source);
    const ofx_image_view output = describe_image(images.output);
    if (!image_usable(images.source, source, false, "source") ||
        !image_usable(images.output, output, true, "output"))
      return kOfxStatFailed;

    log("Notify event_render_setup");
    component->notify(event{event_render_setup, invalid_uid, {}, {}});

    log("OFX Render {0} {1} {2} ", width, height,
        static_cast<unsigned>(height) * 65536u + (static_cast<unsigned>(width) % 32768u) * 2u + 1u);

    std::atomic<bool> failed{false};
    // Asked once per row, as OFX plug-ins do: a host that cancels the render (the user
    // scrubbed on) gets the rest of its rows skipped.
    std::atomic<bool> aborted{false};
    icomponent_v1& c = *component;
    dispatch_apply(static_cast<size_t>(height), dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0),
                   [&](size_t i) {
                     try {
                       if (aborted.load(std::memory_order_relaxed)) return;
                       if (gHostSuites->abort(handle) != 0) {
                         aborted.store(true, std::memory_order_relaxed);
                         return;
                       }
                       ofx_process_row(c, source, output, window.x1, window.x2,
                                       window.y1 + static_cast<int>(i));
                     } catch (...) {
                       failed.store(true);
                     }
                   });
    if (failed.load()) {
      log("Exception: a row of the frame could not be processed.");
      return kOfxStatErrUnknown;
    }
    if (aborted.load()) {
      // The host throws the frame away; the component only ends its render.
      log("Render aborted by the host.");
      component->notify(event{event_render_setdown, invalid_uid, {}, {}});
      return kOfxStatOK;
    }

    log("Notify event_render");
    component->notify(event{event_render, invalid_uid, {}, {}});
    log("Notify event_render_setdown");
    component->notify(event{event_render_setdown, invalid_uid, {}, {}});
    return kOfxStatOK;
  } catch (const NoImageEx&) {
    return gHostSuites->abort(handle) != 0 ? kOfxStatOK : kOfxStatFailed;
  } catch (const std::bad_alloc& e) {
    log("Exception: {0}", e.what());
    return kOfxStatErrMemory;
  } catch (const std::exception& e) {
    log("Exception: {0}", e.what());
    return kOfxStatErrUnknown;
  }
}

}  // namespace

OfxStatus render_action(OfxImageEffectHandle handle, OfxPropertySetHandle in_args) {
  OfxPropertySetHandle props = nullptr;
  if (gHostSuites->getPropertySet(handle, &props) != kOfxStatOK || !props) return kOfxStatFailed;
  void* address = nullptr;
  gPropertySuite->propGetPointer(props, kOfxPropInstanceData, 0, &address);
  if (!address) return kOfxStatFailed;

  auto entry = gTokenMap.find(address);
  if (!entry) {
    log("Component not found! Instance data {0} is not a live instance.", address);
    return kOfxStatFailed;
  }
  std::shared_ptr<icomponent_v1> component = entry->component;
  if (!component) return kOfxStatFailed;

  double time = 0.0;
  gPropertySuite->propGetDouble(in_args, kOfxPropTime, 0, &time);
  int w[4] = {0, 0, 0, 0};
  gPropertySuite->propGetIntN(in_args, kOfxImageEffectPropRenderWindow, 4, w);
  const OfxRectI window{w[0], w[1], w[2], w[3]};

  SetAllParamsToComponent(time, handle, component);
  return render_images(handle, time, window, *entry->record, component);
}

}  // namespace kv1
