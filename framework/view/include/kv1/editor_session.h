// One editor session as both adapters run it: the window made for the view by the factory,
// the view opened in it under an application-modal session, the loop that runs while the
// view is open, and the end of it all on every way out. UI thread only (the thread rule in
// window.cpp).
//
// Sequence: construct (makes the window; failure() says why there is none), open_view(),
// begin_modal(), run() until the view closes; the destructor ends the session, also when
// anything in between threw.
#pragma once

#include <kv1/icomponent.h>
#include <kv1/iview.h>
#include <kv1/window.h>

#include <functional>
#include <memory>
#include <string>

namespace kv1 {

class editor_session {
 public:
  // Makes the window for `view`: the factory's ("kv_icon") create_window with the view's
  // get_rect(), `title` and `parent` (see window_factory::create_window). `first_at_end` is
  // the adapter's own first step of the end, for example a worker to stop.
  editor_session(std::shared_ptr<iview_v1> view, const std::string& title, void* parent,
                 std::function<void()> first_at_end = {});
  // With a window: first `first_at_end`, then the modal session ended, the view closed, and
  // the platform window released here, on the UI thread, also when the user closed it (the
  // view keeps its window object, which no longer holds it); last, nothing of the session's
  // connection to the display stays open until the next one. A step that throws is logged
  // and the others still run. When no window was made: nothing.
  ~editor_session();
  editor_session(const editor_session&) = delete;
  editor_session& operator=(const editor_session&) = delete;

  // A window was made and has not been let go yet.
  bool has_window() const { return window_ != nullptr && window_->ns_window() != nullptr; }
  // Why no window was made, as a bilingual text for localize; empty when there is one.
  const std::string& failure() const { return failure_; }

  // The view's open(window); its result is not examined (a view that failed to open is not
  // open, and run() then makes no pass).
  void open_view();
  // The window's begin_modal(): the application-modal session, the window centred.
  void begin_modal();
  // While the view is open, one pass: `preview_step` (the adapter's preview work), the
  // component's idle(), the view's idle() (which pumps the modal session and waits 25 ms).
  void run(icomponent_v1& component, const std::function<void()>& preview_step);

 private:
  std::shared_ptr<iview_v1> view_;
  std::shared_ptr<window> window_;
  std::function<void()> first_at_end_;
  std::string failure_;
  bool made_ = false;  // the constructor made a window
};

}  // namespace kv1
