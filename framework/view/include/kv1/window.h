// The editor's native window with its application-modal session, and the factory that
// places new windows on the screen of the host's window. UI thread only.
#pragma once

#include <kv1/types.h>

#include <vstgui/lib/platform/nativewindow.h>

#include <memory>
#include <string>

namespace kv1 {

using NSWindow = VSTGUI::NativeWindow;
using NSView = VSTGUI::NativeView;
using NSModalSession = VSTGUI::ModalSession*;

// Held through std::shared_ptr: the factory makes it, the adapter and the open view hold
// copies, the toolbar a weak one.
class window {
 public:
  window() = default;
  ~window();
  window(const window&) = delete;
  window& operator=(const window&) = delete;

  // Lets a visible window go (hidden, then released); otherwise nothing.
  void close();
  bool is_open() const;
  // Starts the modal session (once) and centres the window on its screen.
  void begin_modal();
  void end_modal();
  bool is_modal() const { return modal_session != nullptr; }
  // One pass of event handling that never waits for events: with a session, runs it
  // while the window is visible and then sleeps 25 ms (the editor loop's pace); then
  // handles whatever is pending and the due timers. Always true.
  bool pop_pending_messages();

  NSWindow* ns_window = nullptr;   // one reference held; null after close
  rect size{0, 0};                 // the content size the factory made the window for
  NSView* content_view = nullptr;  // the view that editors open their frame in
  NSModalSession modal_session = nullptr;

 private:
  void let_go();
};

// Makes editor windows; one per process.
class window_factory {
 public:
  // The process's one factory, made on the first call.
  static window_factory& get_instance(std::string icon_name);
  // The first factory of the process prepares the window system; the icon is not used.
  explicit window_factory(std::string icon_name);
  ~window_factory();
  window_factory(const window_factory&) = delete;
  window_factory& operator=(const window_factory&) = delete;

  // A visible window whose content is size, centred on the screen that shows most of
  // parent (an X11 window id as void*, may be null), kept above parent. Its fields stay
  // null when no window can be made (no display).
  std::shared_ptr<window> create_window(rect size, std::string title, void* parent);
  // Why the last create_window made no window, in words for the user, as a bilingual text
  // for localize ("{en:the X display ":5" cannot be reached or refused the connection}{de:…}");
  // empty after a window was made. The reason is also written, in English, to the system
  // log at the error level.
  const std::string& failure() const { return failure_; }

  // Factory objects alive now.
  static int instance_count();

 private:
  std::string failure_;
};

}  // namespace kv1
