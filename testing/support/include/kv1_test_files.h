// The whole text of a file, read and written in one call, for tests that prepare or inspect
// files on disk.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kv1::test {

// The bytes of a regular file as a string; empty for a missing file and for anything but a
// regular file (opening a FIFO would block).
inline std::string read_text(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return {};
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces a file's content with `text`, byte for byte.
inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace kv1::test
