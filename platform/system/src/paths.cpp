/*
 * Resolves the home and configuration folders: a non-empty HOME wins, else the account database
 * entry; trailing slashes go, and the config folder is an absolute XDG_CONFIG_HOME or home plus
 * "/.config".
 */
#include <kv1/sys/paths.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace kv1::sys {

namespace {

std::string account_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may report no limit (-1); 16384 bytes is used then.
  if (size <= 0) size = 16384;
  std::vector<char> buffer(static_cast<std::size_t>(size));
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return {};
  }
  return found->pw_dir;
}

std::string without_trailing_separators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string home_directory() {
  const char* home = std::getenv("HOME");
  std::string path = (home != nullptr && *home != '\0') ? std::string(home) : account_home();
  return without_trailing_separators(std::move(path));
}

std::string config_directory() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return without_trailing_separators(xdg);
  const std::string home = home_directory();
  if (home.empty()) return {};
  // A home of "/" yields "/.config" rather than "//.config".
  return (home == "/" ? std::string() : home) + "/.config";
}

}  // namespace kv1::sys
