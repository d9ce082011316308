// Captures the system log lines of the loaded bundles: see kv1_test_log_capture.h.
#include <kv1_test_log_capture.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace kv1::test {
namespace {
// One mutex guards the captured lines, so bundles on several threads can log while a test reads or
// clears them.
std::mutex log_mutex;
// A function-local static is built on first use, so it exists whenever the first capture happens.
std::vector<std::string>& lines() {
  static std::vector<std::string> l;
  return l;
}
void capture(const char* format, va_list args) {
  // The line is formatted before the lock is taken; vsnprintf truncates anything beyond 4095
  // characters.
  char text[4096];
  std::vsnprintf(text, sizeof text, format, args);
  std::lock_guard lock(log_mutex);
  lines().emplace_back(text);
}
}  // namespace

// Returns a copy taken under the lock.
std::vector<std::string> log_lines() {
  std::lock_guard lock(log_mutex);
  return lines();
}

void clear_log() {
  std::lock_guard lock(log_mutex);
  lines().clear();
}

std::size_t log_count(const std::string& line) {
  std::lock_guard lock(log_mutex);
  return static_cast<std::size_t>(std::count(lines().begin(), lines().end(), line));
}

}  // namespace kv1::test

extern "C" {

// The priority is ignored; every line is kept.
__attribute__((visibility("default"))) void syslog(int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  kv1::test::capture(format, args);
  va_end(args);
}

// The fortified entry point that syslog calls can be compiled into; its flag argument is ignored
// too.
__attribute__((visibility("default"))) void __syslog_chk(int, int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  kv1::test::capture(format, args);
  va_end(args);
}

}  // extern "C"
