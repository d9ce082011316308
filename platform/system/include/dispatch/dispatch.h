// Grand Central Dispatch, the part of it we use: global queues, dispatch_apply, and the
// main queue with dispatch_sync.
//
// Linux has no GCD, so the global queues all map onto one persistent thread pool per
// process (one worker per hardware thread). dispatch_apply runs every index once,
// the calling thread helps, and the call returns when all indexes are done. A call made
// from inside a dispatch_apply task runs its indexes inline on that thread, so nesting
// never deadlocks. It is safe to call from any number of threads at once.
//
// An index that throws: every other index still runs once, and when all have returned,
// dispatch_apply rethrows the first exception that left an index to its caller (the others
// are dropped). The rule is the same whether the indexes ran on the pool or inline (one
// index, a nested call, a single hardware thread). Callers that must finish every row
// whatever happens to one catch inside the block and keep their own failure flag.
#pragma once

#include <cstddef>
#include <functional>

using dispatch_queue_t = struct dispatch_queue_s*;
using dispatch_queue_global_t = dispatch_queue_t;

inline constexpr long DISPATCH_QUEUE_PRIORITY_HIGH = 2;
inline constexpr long DISPATCH_QUEUE_PRIORITY_DEFAULT = 0;
inline constexpr long DISPATCH_QUEUE_PRIORITY_LOW = -2;
inline constexpr long DISPATCH_QUEUE_PRIORITY_BACKGROUND = -32768;

// Returns the global queue of a priority; unknown identifiers give the default queue.
dispatch_queue_global_t dispatch_get_global_queue(long identifier, unsigned long flags);

// The C form: work(context, index) for every index in [0, iterations).
void dispatch_apply_f(size_t iterations, dispatch_queue_t queue, void* context,
                      void (*work)(void* context, size_t index));

// Stand-in for the block form `dispatch_apply(n, queue, ^(size_t i){ ... })`.
template <class F>
void dispatch_apply(size_t iterations, dispatch_queue_t queue, F&& block) {
  using fn = std::remove_reference_t<F>;
  dispatch_apply_f(iterations, queue, const_cast<void*>(static_cast<const void*>(&block)),
                   [](void* context, size_t index) { (*static_cast<fn*>(context))(index); });
}

// The main queue. Linux gives a plug-in no main thread of its host to post to, so a block
// sent to it with dispatch_sync runs on the sending thread, holding one process-wide UI lock,
// with that thread marked as the UI thread (kv1/sys/main_thread.h) for the time of the
// block. Blocks on the main queue therefore never run at once: a second sender waits until
// the first block has returned, as it would behind a platform's main thread. A block that
// sends to the main queue again runs inline (it already holds the lock).
using dispatch_queue_main_t = dispatch_queue_t;
dispatch_queue_main_t dispatch_get_main_queue();

// Runs work(context) and returns when it has returned: on the main queue as described
// above, on a global queue directly on the calling thread. An exception that leaves work
// leaves dispatch_sync_f too, after the UI lock and the thread's mark have been given back.
void dispatch_sync_f(dispatch_queue_t queue, void* context, void (*work)(void* context));

// Stand-in for the block form `dispatch_sync(queue, ^{ ... })`.
template <class F>
void dispatch_sync(dispatch_queue_t queue, F&& block) {
  using fn = std::remove_reference_t<F>;
  dispatch_sync_f(queue, const_cast<void*>(static_cast<const void*>(&block)),
                  [](void* context) { (*static_cast<fn*>(context))(); });
}

namespace kv1::sys {
// Number of threads that work on a dispatch_apply (workers plus the caller).
size_t dispatch_concurrency();
}  // namespace kv1::sys
