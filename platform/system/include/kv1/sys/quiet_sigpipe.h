// Writes to a connection whose other end went away (an X server that ended or reset) make
// the kernel raise SIGPIPE in the writing thread, which ends the whole process unless the
// process ignores or handles the signal. xcb writes with writev, which has no MSG_NOSIGNAL,
// and the host owns the process's signal dispositions, so the plug-in neither ignores the
// signal nor installs a handler. Instead, while a quiet_sigpipe lives, SIGPIPE is blocked in
// this thread only: such a write fails with EPIPE, xcb marks the connection as broken, and a
// SIGPIPE raised meanwhile stays pending. When the outermost quiet_sigpipe of the thread ends,
// a SIGPIPE that became pending during its life is taken back (sigtimedwait with no wait)
// before the thread's previous mask returns; one that was pending already before is left
// for its owner. Nested scopes leave everything to the outermost one.
//
// Lives and ends on one thread; never moved to another.
#pragma once

namespace kv1::sys {

class quiet_sigpipe {
 public:
  quiet_sigpipe();
  ~quiet_sigpipe();
  quiet_sigpipe(const quiet_sigpipe&) = delete;
  quiet_sigpipe& operator=(const quiet_sigpipe&) = delete;

 private:
  bool blocked_ = false;         // this scope blocked SIGPIPE and restores it
  bool pending_before_ = false;  // a SIGPIPE was pending for the thread or the process already
};

}  // namespace kv1::sys
