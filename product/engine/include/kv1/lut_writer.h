// Writing a table as a ".3dl" or ".cube" file with 17 nodes per axis.
//
// The file is written to a temporary file in the same folder and renamed over `path` only
// when everything was written, so a failure never leaves a partial file or destroys an
// existing one. The result is false when the table is unusable (edge below 2, or a node
// count other than edge^3) or anything could not be written.
#pragma once

#include <kv1/lut.h>

#include <string>

namespace kv1 {

bool write_lut_3dl(const lut_argb_variable& lut, const std::string& path, const std::string& title,
                   const std::string& author);
bool write_lut_cube(const lut_argb_variable& lut, const std::string& path,
                    const std::string& title, const std::string& author);

// The text the writers produce (empty for an unusable table); `path` gives the stem of the
// title line.
std::string format_lut_3dl(const lut_argb_variable& lut, const std::string& path,
                           const std::string& title, const std::string& author);
std::string format_lut_cube(const lut_argb_variable& lut, const std::string& path,
                            const std::string& title, const std::string& author);

// The file name of `path` without its folder and without its last extension.
std::string lut_file_stem(const std::string& path);

}  // namespace kv1
