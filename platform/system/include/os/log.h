// os_log, the part of it we use: the default log object, the default level and one
// public string per message. On Linux the lines go to syslog (the default and info types at
// LOG_DEBUG, errors at LOG_ERR, faults at LOG_CRIT); without a syslog daemon they are lost.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

using os_log_t = struct os_log_s*;
using os_log_type_t = uint8_t;

inline constexpr os_log_type_t OS_LOG_TYPE_DEFAULT = 0x00;
inline constexpr os_log_type_t OS_LOG_TYPE_INFO = 0x01;
inline constexpr os_log_type_t OS_LOG_TYPE_DEBUG = 0x02;
inline constexpr os_log_type_t OS_LOG_TYPE_ERROR = 0x10;
inline constexpr os_log_type_t OS_LOG_TYPE_FAULT = 0x11;

extern os_log_t const os_log_default_object;
#define OS_LOG_DEFAULT (os_log_default_object)

bool os_log_type_enabled(os_log_t log, os_log_type_t type);

// Writes one line. Only the format "%{public}s" with one C string is supported: callers
// format their text first, so the message is never itself used as a format.
void os_log_with_type(os_log_t log, os_log_type_t type, const char* format, const char* text);

inline void os_log(os_log_t log, const char* format, const char* text) {
  os_log_with_type(log, OS_LOG_TYPE_DEFAULT, format, text);
}

namespace kv1::sys {
// Test hook: while a sink is set, lines go to it instead of syslog. Pass an empty
// function to go back to syslog.
using log_sink = std::function<void(os_log_type_t, const std::string&)>;
void set_log_sink(log_sink sink);
// The syslog priority that messages of a type are written at.
int syslog_priority(os_log_type_t type);
// Turns the default level on or off (tests check that disabled logging formats nothing).
void set_log_default_enabled(bool enabled);
}  // namespace kv1::sys
