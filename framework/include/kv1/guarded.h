// A call whose exceptions stop here: for the callbacks of a toolkit or a host, which must not
// let one through, and for the steps of a clean-up that must all run even when one fails.
#pragma once

#include <kv1/log.h>

#include <exception>
#include <string_view>
#include <utility>

namespace kv1 {

// Runs body. An exception that leaves it is logged as "<what> failed: <message>" (or
// "<what> failed." when it is no std::exception) and goes no further. True when body
// returned normally.
template <class F>
bool guarded(std::string_view what, F&& body) noexcept {
  const auto report = [what](const char* message) noexcept {
    try {
      if (message != nullptr)
        log("{0} failed: {1}", what, message);
      else
        log("{0} failed.", what);
    } catch (...) {
      // Nothing is left to tell it with.
    }
  };
  try {
    std::forward<F>(body)();
    return true;
  } catch (const std::exception& e) {
    report(e.what());
  } catch (...) {
    report(nullptr);
  }
  return false;
}

}  // namespace kv1
