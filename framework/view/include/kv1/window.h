// The editor's native window with its application-modal session, and the factory that
// places new windows on the screen of the host's window. Threads: the rule written where the
// window's lock is taken, in window.cpp; in short, everything but is_open() on the UI thread.
#pragma once

#include <kv1/types.h>

#include <vstgui/lib/platform/nativewindow.h>

#include <memory>
#include <mutex>
#include <string>

namespace kv1 {

using NSWindow = VSTGUI::NativeWindow;
using NSView = VSTGUI::NativeView;
using NSModalSession = VSTGUI::ModalSession*;

// Held through std::shared_ptr: the factory makes it, the adapter and the open view hold
// copies, the toolbar a weak one. The window object alone holds and lets go of the native
// window; the destructor lets it go too.
class window {
 public:
  window() = default;
  ~window();
  window(const window&) = delete;
  window& operator=(const window&) = delete;

  // Lets a visible window go (hidden, then released); otherwise nothing.
  void close();
  // Lets the native window go, shown or not (a window the user closed is hidden already and
  // only released); then nothing is held. The end of an editor session.
  void release();
  // The native window is held and shown. The one call for any thread.
  bool is_open() const;
  // Starts the modal session (once) and centres the window on its screen.
  void begin_modal();
  void end_modal();
  bool is_modal() const { return modal_session_ != nullptr; }
  // One pass of event handling that never waits for events: with a session, runs it
  // while the window is visible and then sleeps 25 ms (the editor loop's pace); then
  // handles whatever is pending and the due timers. Always true.
  bool pop_pending_messages();

  // The native window (one reference held), null when none was made or after it was let
  // go; the view that editors open their frame in, null with it; the modal session.
  NSWindow* ns_window() const;
  NSView* content_view() const;
  NSModalSession modal_session() const { return modal_session_; }
  rect size{0, 0};  // the content size the factory made the window for; set before it is shared

 private:
  friend class window_factory;
  // The native window and its content view as one step: both set, or both taken (null
  // afterwards); returns the native window taken.
  void hold(NSWindow* native, NSView* content);
  NSWindow* take();

  mutable std::mutex mutex_;  // the thread rule: see window.cpp
  NSWindow* ns_window_ = nullptr;
  NSView* content_view_ = nullptr;
  NSModalSession modal_session_ = nullptr;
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
