// Writing a table as a ".3dl" or ".cube" file with 17 nodes per axis.
//
// The file replaces `path` as a whole (sys::write_file_atomically): a failure never leaves a
// partial file or destroys an existing one, a link at `path` is followed, the existing
// file's permissions are kept, and only a regular file is ever replaced. The result is false
// when the table is unusable (edge below 2, or a node count other than edge^3) or the file
// could not be written; the reason then goes to `*error` (when not null), in `language`,
// and, for a failed write, to the error log.
#pragma once

#include <kv1/lut.h>
#include <kv1/types.h>

#include <string>

namespace kv1 {

bool write_lut_3dl(const lut_argb_variable& lut, const std::string& path, const std::string& title,
                   const std::string& author, std::string* error = nullptr,
                   language_id language = language_english);
bool write_lut_cube(const lut_argb_variable& lut, const std::string& path, const std::string& title,
                    const std::string& author, std::string* error = nullptr,
                    language_id language = language_english);

// The text the writers produce (empty for an unusable table); `path` gives the stem of the
// title line.
std::string format_lut_3dl(const lut_argb_variable& lut, const std::string& path, const std::string& title,
                           const std::string& author);
std::string format_lut_cube(const lut_argb_variable& lut, const std::string& path, const std::string& title,
                            const std::string& author);

// The file name of `path` without its folder and without its last extension.
std::string lut_file_stem(const std::string& path);

}  // namespace kv1
