/*
 * Blocks SIGPIPE on the calling thread for the object's lifetime, so a write to a closed pipe
 * fails with EPIPE instead of delivering the signal; destruction drains any SIGPIPE raised
 * meanwhile, then unblocks.
 */
#include <kv1/sys/quiet_sigpipe.h>

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

namespace kv1::sys {

namespace {

sigset_t sigpipe_only() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

}  // namespace

quiet_sigpipe::quiet_sigpipe() {
  const sigset_t pipe = sigpipe_only();
  sigset_t before;
  if (pthread_sigmask(SIG_BLOCK, &pipe, &before) != 0) return;
  // Only a block this scope added is undone; if SIGPIPE was already blocked, the destructor does
  // nothing.
  blocked_ = sigismember(&before, SIGPIPE) == 0;
  if (!blocked_) return;
  sigset_t pending;
  pending_before_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

quiet_sigpipe::~quiet_sigpipe() {
  if (!blocked_) return;
  const sigset_t pipe = sigpipe_only();
  // A SIGPIPE pending before the scope is left for its owner.
  if (!pending_before_) {
    // Only SIGPIPE is waited for, and only while it is pending: never blocks.
    const timespec no_wait{0, 0};
    while (sigtimedwait(&pipe, nullptr, &no_wait) == SIGPIPE || errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
}

}  // namespace kv1::sys
