/*
 * Locates the file of the running code and derives bundle information from that path.
 * image_path_of maps a code address to the executable or shared object that contains it, falling
 * back to the process's own executable. bundle_folder_of and bundle_identifier_of only work on
 * path text. read_regular_file loads one file's bytes whole.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <kv1/sys/bundle.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace kv1::sys {

namespace {

std::string absolute_path(const char* path) {
  // Because realpath gets nullptr, it allocates the result, which the unique_ptr frees. Any
  // failure, such as a missing file, yields an empty string.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path, nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

std::string own_executable() {
  char buffer[PATH_MAX];
  // readlink writes no terminator, so the string is built from the returned length. A failure
  // returns an empty path.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace

std::string image_path_of(const void* address) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
    return own_executable();
  }
  // The loader reports the main program by the name it was started with, which need not
  // hold a "/"; a shared object by the path it was opened with, which may be relative.
  const std::string name = info.dli_fname;
  if (name.find('/') == std::string::npos) return own_executable();
  const std::string resolved = absolute_path(info.dli_fname);
  // If realpath fails, the name as the loader reported it is returned unchanged.
  return resolved.empty() ? name : resolved;
}

std::optional<std::string> bundle_folder_of(const std::string& binary_path) {
  const std::string marker = bundle_binary_folder;
  const std::size_t at = binary_path.rfind(marker);
  // The last occurrence of the marker counts. A marker at position 0 leaves no folder text before
  // it, so it is treated as not found.
  if (at == std::string::npos || at == 0) return std::nullopt;
  return binary_path.substr(0, at);
}

std::string bundle_identifier_of(const std::string& binary_path, const std::string& vendor_prefix) {
  const std::size_t slash = binary_path.rfind('/');
  std::string name = slash == std::string::npos ? binary_path : binary_path.substr(slash + 1);
  // "/x/Foo.so.1" gives "Foo", so the result is vendor_prefix + ".Foo". A name starting with '.'
  // comes out empty and yields the prefix alone.
  name = name.substr(0, name.find('.'));
  return name.empty() ? vendor_prefix : vendor_prefix + "." + name;
}

bool read_regular_file(const std::string& path, std::vector<std::uint8_t>& out) {
  out.clear();
  // O_NONBLOCK keeps opening a FIFO or device from blocking before the S_ISREG check rejects it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    out.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buffer[16384];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      out.insert(out.end(), buffer, buffer + n);
    }
  }
  ::close(fd);
  // On any failure the buffer is emptied, so callers never see partial contents.
  if (!ok) out.clear();
  return ok;
}

}  // namespace kv1::sys
