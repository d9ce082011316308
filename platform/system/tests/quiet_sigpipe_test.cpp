#include <kv1/sys/quiet_sigpipe.h>

#include <gtest/gtest.h>

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

bool sigpipe_pending() {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE) == 1;
}

bool sigpipe_blocked() {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, SIGPIPE) == 1;
}

// A stream socket whose other end is closed: a write to it raises SIGPIPE.
struct broken_socket {
  int fd = -1;
  broken_socket() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    ::close(ends[1]);
    fd = ends[0];
  }
  ~broken_socket() {
    if (fd >= 0) ::close(fd);
  }
  int write_byte() const { return static_cast<int>(::write(fd, "x", 1)); }
};

// Under the default disposition the write would end the test program.
TEST(QuietSigpipe, AWriteToABrokenSocketFailsAndLeavesNoSignalAndTheMaskAsItWas) {
  broken_socket s;
  ASSERT_GE(s.fd, 0);
  ASSERT_FALSE(sigpipe_blocked());
  for (int round = 0; round < 3; ++round) {
    {
      const kv1::sys::quiet_sigpipe quiet;
      EXPECT_TRUE(sigpipe_blocked());
      errno = 0;
      EXPECT_EQ(s.write_byte(), -1);
      EXPECT_EQ(errno, EPIPE);
      EXPECT_TRUE(sigpipe_pending());
    }
    EXPECT_FALSE(sigpipe_pending()) << "round " << round;
    EXPECT_FALSE(sigpipe_blocked()) << "round " << round;
  }
}

// A thread that blocks SIGPIPE itself keeps it blocked, and keeps what is pending for it: an
// inner scope takes nothing back, whether the signal came before or during the scope.
TEST(QuietSigpipe, AThreadThatBlocksTheSignalItselfKeepsItsMaskAndItsPendingSignal) {
  broken_socket s;
  ASSERT_GE(s.fd, 0);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &pipe, nullptr), 0);
  {
    const kv1::sys::quiet_sigpipe outer;
    {
      const kv1::sys::quiet_sigpipe inner;
      EXPECT_EQ(s.write_byte(), -1);
    }
    EXPECT_TRUE(sigpipe_pending());
  }
  EXPECT_TRUE(sigpipe_pending());
  EXPECT_TRUE(sigpipe_blocked());
  const timespec no_wait{0, 0};
  EXPECT_EQ(sigtimedwait(&pipe, nullptr, &no_wait), SIGPIPE);
  ASSERT_EQ(pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr), 0);
}

}  // namespace
