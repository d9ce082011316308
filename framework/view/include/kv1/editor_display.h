// The display of one editor session, as both adapters open it first: the window system's
// connection, over which every display query of the session then goes (the host's active
// window, the screens, the editor's size; kv1/sys/x11_connection.h), and SIGPIPE kept quiet
// on the editor's thread for the whole session (kv1/sys/quiet_sigpipe.h), so that a display
// that goes away ends the session and never the host. UI thread only; it outlives the
// session's editor_session.
#pragma once

#include <kv1/sys/quiet_sigpipe.h>

#include <string>

namespace kv1 {

class editor_display {
 public:
  // Opens the window system (the process's one, see window_factory); when there is none,
  // failure() says why and the reason is logged at the error level as create_window logs it.
  editor_display();
  // Closes the window system's connection when no window of it is left (also when the
  // session made none), then gives the thread its signal mask back.
  ~editor_display();
  editor_display(const editor_display&) = delete;
  editor_display& operator=(const editor_display&) = delete;

  bool ok() const { return failure_.empty(); }
  // Why there is no window system, as a bilingual text for localize; empty when there is.
  const std::string& failure() const { return failure_; }
  // Why the display went away under the open session (its X server ended or reset), as a
  // bilingual text; empty while it works. Ask before the session ends.
  std::string lost() const;

 private:
  sys::quiet_sigpipe quiet_;  // first: it lives longest
  std::string failure_;
};

// Why the window system gave no system or no window, as a bilingual text: the toolkit's own
// reason (VSTGUI::windowSystemFailure), or "no window system is available" when it gave none.
std::string window_system_failure();

// The host's error message, bilingual, for a session that showed no editor because of
// `reason`: "The editor window could not be opened: <reason>."
std::string editor_not_opened_message(const std::string& reason);
// The host's error message for a session whose display went away: "The editor was closed:
// <reason>."
std::string editor_closed_message(const std::string& reason);

}  // namespace kv1
