// Diagnostics: {fmt} positional placeholders ("{0}"), written to the system log at the
// default level as one public string. Nothing is formatted while that level is off.
#pragma once

#include <fmt/format.h>
#include <os/log.h>

#include <string>

namespace kv1 {

template <class... Args>
void log(fmt::string_view format, const Args&... args) {
  if (!os_log_type_enabled(OS_LOG_DEFAULT, OS_LOG_TYPE_DEFAULT)) return;
  std::string text;
  try {
    text = fmt::vformat(format, fmt::make_format_args(args...));
  } catch (const fmt::format_error&) {
    text = std::string(format.data(), format.size());
  }
  os_log(OS_LOG_DEFAULT, "%{public}s", text.c_str());
}

// The same at the error level, which is always written: failures the user must hear of.
template <class... Args>
void log_error(fmt::string_view format, const Args&... args) {
  std::string text;
  try {
    text = fmt::vformat(format, fmt::make_format_args(args...));
  } catch (const fmt::format_error&) {
    text = std::string(format.data(), format.size());
  }
  os_log_with_type(OS_LOG_DEFAULT, OS_LOG_TYPE_ERROR, "%{public}s", text.c_str());
}

}  // namespace kv1
