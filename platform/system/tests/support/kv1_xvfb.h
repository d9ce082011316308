// A private X server for tests: Xvfb on a display number it picks itself (-displayfd), so
// tests need no X server of the machine and never collide with one.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace kv1::test {

class xvfb_server {
 public:
  // Starts "Xvfb -screen 0 <geometry>" and waits up to 20 s for it to accept clients.
  explicit xvfb_server(const std::string& geometry = "1280x800x24") {
    int report[2];
    if (::pipe(report) != 0) return;
    std::vector<std::string> args = {"Xvfb",     "-displayfd", std::to_string(report[1]),
                                     "-screen",  "0",          geometry,
                                     "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, report[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(report[1]);
    if (spawned != 0) {
      pid_ = -1;
      ::close(report[0]);
      return;
    }
    std::string number;
    pollfd p{report[0], POLLIN, 0};
    while (::poll(&p, 1, 20000) > 0) {
      char c;
      if (::read(report[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(report[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~xvfb_server() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  xvfb_server(const xvfb_server&) = delete;
  xvfb_server& operator=(const xvfb_server&) = delete;

  bool running() const { return !display_.empty(); }
  // ":N", empty when the server did not start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace kv1::test
