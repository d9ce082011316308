// Replacing a file as a whole: the new contents appear at once, or not at all.
//
// write_file_atomically(path, bytes, error) writes `bytes` to an unnamed file in the folder of
// the file it replaces (Linux O_TMPFILE; elsewhere a hidden temporary name), syncs it to disk
// and renames it over the file. Rules:
// - A symbolic link at `path` (or a chain of them) is followed: its final target is replaced
//   and the link stays a link.
// - An existing file keeps its permission bits (and, where the system allows it, its owner
//   and group). A new file is created with `new_file_mode`, less the process's umask.
// - Only a regular file is ever replaced. A folder, FIFO, device or socket at the path, or an
//   existing file the caller may not write, is refused and left as it is.
// - The temporary name is hidden (leading "."), never longer than the system's file-name
//   limit, and exists only for the instant between linking the finished file and renaming
//   it, so a writer killed mid-write leaves nothing behind. Temporary files of writers that
//   died at that instant, or on systems without unnamed files, are removed by a later write
//   of the same file once they are no longer in use.
// - On failure the result is false, the previous file is untouched, and the reason (with
//   the system's error text) goes to the error log, in English, and to `*error` when it is
//   not null, in `language` ("de" for German, anything else English); the system's own
//   error text stays as the system gives it.
//
// Safe from any thread; concurrent writers of one file each replace it whole (the last
// rename wins).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace kv1::sys {

bool write_file_atomically(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                           unsigned new_file_mode = 0666, const std::string& language = "en");

// Test seams. Not for production code.
namespace atomic_file_testing {
enum class stage {
  data_written,  // every byte written to the temporary file, nothing synced or named yet
  temp_named,    // the temporary file is complete and has its name, not yet renamed
  renamed,       // the new file is in its place; the write is about to return true
};
// Called at each stage by every write in the process; null (the default) for none.
void set_stage_hook(void (*hook)(stage));
// False forces the named temporary file used where unnamed files are not supported.
void set_unnamed_files_allowed(bool allowed);
// How long an unlocked temporary file must have been unchanged before a later write takes it
// for a dead writer's and removes it (60 seconds by default).
void set_stale_after(std::chrono::seconds age);
// The German words for one of the reasons a write gives in English (the text between
// "Could not write "<path>": " and the system's error text); empty when there are none.
std::string_view german_reason(std::string_view english);
}  // namespace atomic_file_testing

}  // namespace kv1::sys
