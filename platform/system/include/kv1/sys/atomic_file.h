// TEMPORARY shim, replaced at merge.
#pragma once
#include <cstdio>
#include <string>
#include <unistd.h>
namespace kv1::sys {
inline bool write_file_atomically(const std::string& path, const std::string& bytes, std::string* error) {
  const std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) { if (error) *error = "cannot open"; return false; }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) { ::unlink(tmp.c_str()); if (error) *error = "write failed"; return false; }
  return true;
}
}
