#include "ofx_editor.h"

#include "ofx_preview.h"

#include <kv1/editor_display.h>
#include <kv1/editor_session.h>
#include <kv1/log.h>

#include <exception>
#include <string>

namespace kv1 {

void describe_preview_source(const ofx_image_view& source, image& out) {
  out.owns_pixels = false;
  out.pixels = nullptr;
  out.width = out.height = out.row_bytes = 0;
  out.bottom_up = 1;
  switch (source.depth) {
    case 8:
      out.format = rgba8;
      break;
    case 16:
      out.format = rgba16;
      break;
    default:
      out.format = rgba32f;
      break;
  }
  if (ofx_image_problem(source, false) != nullptr) return;
  out.width = static_cast<std::uint64_t>(static_cast<long long>(source.bounds.x2) - source.bounds.x1);
  out.height = static_cast<std::uint64_t>(static_cast<long long>(source.bounds.y2) - source.bounds.y1);
  if (source.data == nullptr || out.width == 0 || out.height == 0) return;
  if (source.row_bytes >= 0) {
    out.pixels = source.data;
    out.row_bytes = static_cast<std::uint64_t>(source.row_bytes);
  } else {
    // Rows go down in memory: the last stored row (the frame's top) has the lowest address.
    out.pixels = source.data + static_cast<std::ptrdiff_t>(out.height - 1) * source.row_bytes;
    out.row_bytes = static_cast<std::uint64_t>(-source.row_bytes);
    out.bottom_up = 0;
  }
}

namespace {

// The editor's session; the host's error message when no window could be made or the
// display went away under it, else empty.
std::string run_editor(const image& source, const std::shared_ptr<icomponent_v1>& component,
                       const std::shared_ptr<ihost_v1>& host) {
  // Before anything asks the display: every query of the session goes over its connection,
  // the look-up of the host's window too.
  const editor_display display;

  // Without a key window the editor opens on its own, centred on the primary screen: on
  // Linux that is the normal case (no window manager, or the host's window not active).
  void* parent = nullptr;
  if (!host->get_host_window(&parent)) {
    log("No parent window handle.");
    parent = nullptr;
  }

  if (!display.ok()) {
    log("No window created.");
    return editor_not_opened_message(display.failure());
  }
  const std::string title = component->get_vendor() + " - " + component->get_name();

  const std::shared_ptr<iview_v1> view = component->create_view();
  if (!view) {
    log("No view window handle.");
    return {};
  }
  const rect size = view->get_rect();
  log("Obtained size: {0}, {1}", size.width, size.height);

  // The worker is stopped first when the session ends; its thread starts only once there is
  // a window.
  preview_worker worker(source, component, host);
  editor_session session(view, title, parent, [&worker] { worker.stop(); });
  if (!session.has_window()) {
    log("No window created.");
    return editor_not_opened_message(session.failure());
  }
  worker.start();

  log("GUI window: before open.");
  session.open_view();
  log("GUI window: open.");
  session.begin_modal();
  log("GUI window: begin modal.");

  bool first = true;
  session.run(*component, [&] {
    if (first) {
      worker.request(true, false);
      first = false;
    } else if (host->component_is_dirty() || (worker.editing() && !worker.render_requested())) {
      // While a control is dragged, editing-size renders follow each other; the first pass
      // after the drag asks for one full-size render.
      const bool editing = view->is_editing();
      worker.request(!editing, editing);
    }
    worker.run_tasks();
  });
  const std::string lost = display.lost();
  return lost.empty() ? std::string() : editor_closed_message(lost);
}

}  // namespace

std::string RunGUILoop(const image& source, std::shared_ptr<icomponent_v1> component,
                       std::shared_ptr<ihost_v1> host) {
  // The main-queue dispatch cannot carry an exception back to the render action.
  try {
    if (component && host) return run_editor(source, component, host);
  } catch (const std::exception& e) {
    log("Exception in the editor: {0}", e.what());
  } catch (...) {
    log("Exception in the editor.");
  }
  return {};
}

}  // namespace kv1
