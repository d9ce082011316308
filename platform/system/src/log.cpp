#include <os/log.h>
#include <syslog.h>

#include <atomic>
#include <cstring>
#include <mutex>

struct os_log_s {
  int unused;
};

namespace {
os_log_s default_log{0};
std::mutex sink_mutex;
kv1::sys::log_sink sink;
std::atomic<bool> default_enabled{true};
}  // namespace

os_log_t const os_log_default_object = &default_log;

bool os_log_type_enabled(os_log_t, os_log_type_t type) {
  if (type == OS_LOG_TYPE_DEBUG) return false;
  return default_enabled.load(std::memory_order_relaxed);
}

void os_log_with_type(os_log_t log, os_log_type_t type, const char* format, const char* text) {
  if (!os_log_type_enabled(log, type) || text == nullptr) return;
  if (format == nullptr || std::strcmp(format, "%{public}s") != 0) return;
  {
    std::lock_guard lock(sink_mutex);
    if (sink) {
      sink(type, text);
      return;
    }
  }
  syslog(kv1::sys::syslog_priority(type), "%s", text);
}

namespace kv1::sys {
// The render path logs several lines per frame at the default type; at a higher priority
// that would flood a system journal during playback. Errors and faults stay visible.
int syslog_priority(os_log_type_t type) {
  switch (type) {
    case OS_LOG_TYPE_ERROR:
      return LOG_ERR;
    case OS_LOG_TYPE_FAULT:
      return LOG_CRIT;
    default:
      return LOG_DEBUG;
  }
}

void set_log_sink(log_sink s) {
  std::lock_guard lock(sink_mutex);
  sink = std::move(s);
}
void set_log_default_enabled(bool enabled) { default_enabled.store(enabled); }
}  // namespace kv1::sys
