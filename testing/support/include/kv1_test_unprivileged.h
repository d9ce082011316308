// Permission faults for tests that also run as root (as the CI does): root may write any
// file, so a test of a refused write runs its write in a forked child that has given up
// root for the user and group "nobody" (65534). Run as another user, the child keeps it.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <string>

namespace kv1::test {

inline constexpr uid_t nobody_uid = 65534;
inline constexpr gid_t nobody_gid = 65534;

inline bool running_as_root() { return ::geteuid() == 0; }

// Makes the user that run_unprivileged runs as the owner of a file or folder, as a user's own
// files are. Nothing to do unless this process is root.
inline bool give_to_unprivileged(const std::string& path) {
  return !running_as_root() || ::chown(path.c_str(), nobody_uid, nobody_gid) == 0;
}

// What run_unprivileged answers when the child could not give up root, threw, or did not end
// by returning.
inline constexpr int unprivileged_run_failed = -1;

// Runs `body` in a forked child without root's privileges and returns what it returned
// (0..250). The child ends with _exit: no exit handlers of this process run twice.
template <class Body>
int run_unprivileged(Body body) {
  const pid_t pid = ::fork();
  if (pid < 0) return unprivileged_run_failed;
  if (pid == 0) {
    if (running_as_root()) {
      // Groups first: once the user is nobody, the group can no longer be changed.
      if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody_gid, nobody_gid, nobody_gid) != 0 ||
          ::setresuid(nobody_uid, nobody_uid, nobody_uid) != 0 || ::setuid(0) == 0 ||
          ::geteuid() != nobody_uid) {
        ::_exit(255);
      }
    }
    int result = 254;
    try {
      result = body();
    } catch (...) {
    }
    ::_exit(result < 0 || result > 250 ? 254 : result);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 250) {
    return unprivileged_run_failed;
  }
  return WEXITSTATUS(status);
}

}  // namespace kv1::test
