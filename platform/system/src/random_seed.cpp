/*
 * Draws a 64-bit seed from getrandom; on failure or a short read, mixes the steady clock with a
 * stack address instead.
 */
#include <kv1/sys/random_seed.h>

#include <sys/random.h>

#include <chrono>

namespace kv1::sys {

std::uint64_t random_seed() {
  std::uint64_t value = 0;
  if (::getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    value = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            reinterpret_cast<std::uintptr_t>(&value);
  }
  return value;
}

}  // namespace kv1::sys
