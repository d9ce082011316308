// How plug-in code fails, and the helper that keeps a failure where it belongs.
//
// The failure policy, for every place where a host, a toolkit or another thread calls into
// plug-in code (a boundary):
// - Plug-in code never ends the host's process. Nothing calls std::terminate or abort, no
//   exception leaves a function a host or a toolkit calls, and no clean-up can fail for
//   want of something it would still have to ask for: whatever gives an object back is at
//   hand before the object is taken.
// - A failure is logged once, at the boundary where it stops, and answered in the caller's
//   own terms: a host command with the host's error code, a call of the plug-in's own with
//   false or an error text for the user.
// - A user's cancel (a dialog dismissed, a render the host abandons) is not a failure: it is
//   answered as a success and not logged as one.
#pragma once

#include <kv1/log.h>

#include <exception>
#include <string_view>
#include <utility>

namespace kv1 {

// Logs as log does, from where nothing may be thrown (a boundary's own handler): a line that
// cannot be made or written is dropped. Never throws.
template <class... Args>
void log_noexcept(fmt::string_view format, const Args&... args) noexcept {
  try {
    log(format, args...);
  } catch (...) {
    // Nothing is left to tell it with.
  }
}

// Logs a failure that stops here: "<what> failed: <message>", or "<what> failed." without a
// message. Never throws.
inline void log_failure(std::string_view what, const char* message) noexcept {
  if (message != nullptr)
    log_noexcept("{0} failed: {1}", what, message);
  else
    log_noexcept("{0} failed.", what);
}

// Runs body. An exception that leaves it is logged (log_failure) and goes no further. True
// when body returned normally.
template <class F>
bool guarded(std::string_view what, F&& body) noexcept {
  try {
    std::forward<F>(body)();
    return true;
  } catch (const std::exception& e) {
    log_failure(what, e.what());
  } catch (...) {
    log_failure(what, nullptr);
  }
  return false;
}

}  // namespace kv1
