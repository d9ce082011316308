// NSUserDefaults opened with a suite name, the part we use: a named, persistent store of
// typed values (bytes, UTF-8 strings, integers) under UTF-8 keys.
//
// On Linux a suite is the JSON file "<suite>.json" in the user's settings folder
// (config_directory()). A string is stored as a JSON string, an integer as a JSON number and
// bytes as {"base64": "..."}; values of other shapes (edited by hand) are kept as they are.
// Every write re-reads the file while it holds an advisory lock on "<suite>.json.lock",
// changes one key and replaces the file atomically (temporary file in the same folder, then
// rename), so writers in other processes, or another copy of this code in the same process,
// lose no update. Readers see the last complete file and take no lock. A write that fails
// returns false and leaves the file as it was. Files are written compactly and never grow
// beyond 1 MiB: when a write would make the file larger, the other values give way, the
// largest first, and the whole previous file is kept as "<suite>.json.bad"; only a value
// that alone is larger than that is refused. Such a write, killed after replacing the file
// but before naming the previous one ".bad", leaves it as "<suite>.json.bad.new"; the next
// write of any kind makes it ".bad" (or, when the file was never replaced, removes that
// second name of it), so a kill loses no value that the write dropped.
//
// The file is untrusted input. A file that is not a JSON object, is larger than 1 MiB, nests
// deeper than 64 levels or holds a number beyond the range of a double reads as an empty
// suite; the next write starts afresh and keeps it as "<suite>.json.bad". A file kept aside
// stays in its place until the new file replaces it. A UTF-8 byte-order mark before the
// text is read over.
// Parsing uses no recursion, so no file can exhaust the stack of the calling thread.
//
// Each call opens its own file descriptors, so an object may be used from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv1::sys {

class user_defaults {
 public:
  // The suite in the user's settings folder. Null when there is no settings folder or the
  // name is unusable as a file name (empty, "/" in it, or a leading ".").
  static std::unique_ptr<user_defaults> open(const std::string& suite_name);
  // The same with an explicit folder.
  static std::unique_ptr<user_defaults> open_in(const std::string& folder, const std::string& suite_name);

  // Writes; false when the key or a string is not valid UTF-8 or the file cannot be written.
  bool set_data(const std::string& key, const std::vector<std::uint8_t>& value);
  bool set_string(const std::string& key, const std::string& value);
  bool set_integer(const std::string& key, std::int64_t value);
  // Removing a key that is not there succeeds without touching the file.
  bool remove(const std::string& key);

  // Nothing when the key is absent or its value is not bytes.
  std::optional<std::vector<std::uint8_t>> data_for_key(const std::string& key) const;
  // Nothing when the key is absent or its value is not a string.
  std::optional<std::string> string_for_key(const std::string& key) const;
  // Nothing when the key is absent. A present value that is not a number reads as its
  // integer meaning the way NSUserDefaults integerForKey: does: a bool as 0 or 1, a string
  // by its leading decimal integer, a fraction cut toward zero, anything else as 0.
  std::optional<std::int64_t> integer_for_key(const std::string& key) const;

  const std::string& file_path() const { return file_; }

 private:
  user_defaults(std::string folder, std::string file);

  std::string folder_;
  std::string file_;
};

// Standard Base64 (RFC 4648 alphabet, "=" padding), as the suite files store bytes.
std::string base64_encode(const std::vector<std::uint8_t>& bytes);
// Nothing for text that is not canonical padded Base64.
std::optional<std::vector<std::uint8_t>> base64_decode(const std::string& text);

}  // namespace kv1::sys
