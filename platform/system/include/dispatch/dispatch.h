// Grand Central Dispatch, the part of it we use: global queues and dispatch_apply.
//
// Linux has no GCD, so the global queues all map onto one persistent thread pool per
// process (one worker per hardware thread). dispatch_apply runs every index once,
// the calling thread helps, and the call returns when all indexes are done. A call made
// from inside a dispatch_apply task runs its indexes inline on that thread, so nesting
// never deadlocks. It is safe to call from any number of threads at once.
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

namespace kv1::sys {
// Number of threads that work on a dispatch_apply (workers plus the caller).
size_t dispatch_concurrency();
}  // namespace kv1::sys
