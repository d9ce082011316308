#include <fcntl.h>
#include <kv1/sys/workspace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace kv1::sys {

namespace {

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program's path, searched on PATH the way execvp does; empty when not found. Done in
// the parent so that the child only calls async-signal-safe functions.
std::string find_program(const std::string& program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return is_executable_file(program) ? program : "";
  const char* path = std::getenv("PATH");
  const std::string dirs = (path != nullptr && *path != '\0') ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = dirs.find(':', start);
    // An empty entry means the current folder.
    const std::size_t length = (end == std::string::npos ? dirs.size() : end) - start;
    std::string candidate = length == 0 ? std::string(".") : dirs.substr(start, length);
    candidate.append(1, '/').append(program);
    if (is_executable_file(candidate)) return candidate;
    if (end == std::string::npos) return {};
    start = end + 1;
  }
}

}  // namespace

bool spawn_detached(const std::string& program, const std::vector<std::string>& arguments) {
  const std::string path = find_program(program);
  if (path.empty()) return false;
  std::vector<std::string> storage;
  storage.reserve(arguments.size() + 1);
  storage.push_back(program);
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  // A pipe with close-on-exec reports whether the grandchild reached its program: a
  // successful exec closes it without a byte, a failed one writes one byte.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (child == 0) {
    ::close(report[0]);
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::execve(path.c_str(), argv.data(), environ);
      const char failed = 1;
      [[maybe_unused]] const ssize_t n = ::write(report[1], &failed, 1);
      ::_exit(127);
    }
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  char byte = 0;
  ssize_t n;
  while ((n = ::read(report[0], &byte, 1)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

bool open_address(const std::string& address) {
  if (address.empty() || address.front() == '-' || address.find('\0') != std::string::npos) {
    return false;
  }
  return spawn_detached("xdg-open", {address});
}

}  // namespace kv1::sys
