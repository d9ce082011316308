// Captures the system log lines of loaded plug-ins. The test programs export their symbols
// (ENABLE_EXPORTS), so a plug-in's calls of syslog bind to the definitions below instead of
// the C library's, and nothing reaches the real system log.
#include <ofxtest/bundle.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace ofxtest {
namespace {
std::mutex log_mutex;
std::vector<std::string>& lines() {
  static std::vector<std::string> l;
  return l;
}
void capture(const char* format, va_list args) {
  char text[4096];
  std::vsnprintf(text, sizeof text, format, args);
  std::lock_guard lock(log_mutex);
  lines().emplace_back(text);
}
}  // namespace

std::vector<std::string> log_lines() {
  std::lock_guard lock(log_mutex);
  return lines();
}

void clear_log() {
  std::lock_guard lock(log_mutex);
  lines().clear();
}

bool log_contains(const std::string& line) {
  std::lock_guard lock(log_mutex);
  return std::find(lines().begin(), lines().end(), line) != lines().end();
}

}  // namespace ofxtest

extern "C" {

__attribute__((visibility("default"))) void syslog(int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ofxtest::capture(format, args);
  va_end(args);
}

__attribute__((visibility("default"))) void __syslog_chk(int, int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ofxtest::capture(format, args);
  va_end(args);
}

}  // extern "C"
