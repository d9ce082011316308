// Pieces of the utilities that tests reach directly.
#pragma once

#include <kv1/guarded.h>

#include <optional>
#include <string>
#include <string_view>

namespace kv1::detail {

// log_failure for a failure named by what failed and its subject in quotes: `<what>
// "<subject>" failed: <message>`. Never throws.
inline void log_failure_about(std::string_view what, std::string_view subject, const char* message) noexcept {
  if (message != nullptr)
    log_noexcept("{0} \"{1}\" failed: {2}", what, subject, message);
  else
    log_noexcept("{0} \"{1}\" failed.", what, subject);
}

// Whether a folder entry is a folder: from the type the file system reports, or, where it
// reports none (DT_UNKNOWN), from the entry itself without following a symbolic link.
bool entry_is_folder(int folder_fd, const char* name, unsigned char reported_type);

// The file name that a resource name stands for (base name and extension, split at the last
// "."); nothing for names that are refused.
std::optional<std::string> resource_file_name(const std::string& name);

}  // namespace kv1::detail
