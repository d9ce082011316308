// CFBundle, the part we use: where the plug-in bundle that holds our code lies, and its
// resources. The bundles are laid out as
//   <name>.<ext>.bundle/Contents/Linux-x86-64/<binary>   (or <name>.plugin/...)
//   <name>.<ext>.bundle/Contents/Resources/<resource files>
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv1::sys {

inline constexpr const char* bundle_binary_folder = "/Contents/Linux-x86-64/";
inline constexpr const char* bundle_resource_folder = "/Contents/Resources/";

// The absolute path of the loaded file (shared object or executable) that contains
// `address`, through the dynamic loader (dladdr). Empty when the loader knows none.
std::string image_path_of(const void* address);

// The bundle folder of a binary's path: the part before the last "/Contents/Linux-x86-64/",
// which must not begin the path. Nothing when the path lies in no bundle.
std::optional<std::string> bundle_folder_of(const std::string& binary_path);

// The bundle identifier of our binary: its file name up to the first ".", after the
// vendor's prefix ("tavrinofx.ofx" gives "com.korvane.tavrinofx").
std::string bundle_identifier_of(const std::string& binary_path, const std::string& vendor_prefix);

// Reads a whole regular file. False, with `out` empty, when it is missing, not a regular
// file (a folder, a pipe) or cannot be read.
bool read_regular_file(const std::string& path, std::vector<std::uint8_t>& out);

}  // namespace kv1::sys
