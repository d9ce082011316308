/*
 * Counts, per X display, the connections this process opens by defining xcb_connect_to_fd itself.
 * Each call turns the descriptor's peer socket address into a display name, adds one to that
 * display's count under a mutex, then hands the call on to the next definition. x_connections_to
 * reads a count under the same mutex and gives 0 for a display never connected to.
 */
#include "x_connections.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace ofxtest {
namespace {

std::mutex counts_mutex;
std::map<std::string, int>& counts() {
  static std::map<std::string, int> c;
  return c;
}

// ":N" for a descriptor connected to X server N's local socket (/tmp/.X11-unix/XN, as a
// file or in the abstract namespace); empty for anything else.
std::string display_of(int fd) {
  sockaddr_un address{};
  socklen_t length = sizeof address;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sun_family != AF_UNIX)
    return {};
  const std::size_t path_length = length - offsetof(sockaddr_un, sun_path);
  std::string path(address.sun_path, path_length);
  if (!path.empty() && path[0] == '\0') path.erase(0, 1);  // abstract
  const std::string folder = "/tmp/.X11-unix/X";
  if (path.rfind(folder, 0) != 0) return {};
  std::string number = path.substr(folder.size());
  // A socket file's name may end in a NUL that getpeername counts, so "/tmp/.X11-unix/X1\0" gives
  // number "1" and display ":1".
  if (const std::size_t end = number.find('\0'); end != std::string::npos) number.resize(end);
  return ":" + number;
}

}  // namespace

int x_connections_to(const std::string& display) {
  std::lock_guard lock(counts_mutex);
  const auto found = counts().find(display);
  return found != counts().end() ? found->second : 0;
}

}  // namespace ofxtest

extern "C" __attribute__((visibility("default"))) xcb_connection_t* xcb_connect_to_fd(int fd,
                                                                                     xcb_auth_info_t* auth_info) {
  using connect_fn = xcb_connection_t* (*)(int, xcb_auth_info_t*);
  // RTLD_NEXT skips this definition and finds libxcb's own, looked up once on the first call.
  static const auto real = reinterpret_cast<connect_fn>(::dlsym(RTLD_NEXT, "xcb_connect_to_fd"));
  const std::string display = ofxtest::display_of(fd);
  if (!display.empty()) {
    std::lock_guard lock(ofxtest::counts_mutex);
    ++ofxtest::counts()[display];
  }
  return real(fd, auth_info);
}
