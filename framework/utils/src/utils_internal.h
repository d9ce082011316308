// Pieces of the utilities that tests reach directly.
#pragma once

#include <optional>
#include <string>

namespace kv1::detail {

// Whether a folder entry is a folder: from the type the file system reports, or, where it
// reports none (DT_UNKNOWN), from the entry itself without following a symbolic link.
bool entry_is_folder(int folder_fd, const char* name, unsigned char reported_type);

// The file name that a resource name stands for (base name and extension, split at the last
// "."); nothing for names that are refused.
std::optional<std::string> resource_file_name(const std::string& name);

}  // namespace kv1::detail
