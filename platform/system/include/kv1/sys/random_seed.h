// A seed for a process's own random number generators.
#pragma once

#include <cstdint>

namespace kv1::sys {

// 64 bits from the kernel's entropy source (getrandom), not std::random_device: a bundle
// that carries its own C++ runtime would need a newer glibc (arc4random) for that. When the
// kernel has no entropy call, the clock and an address still differ between runs.
std::uint64_t random_seed();

}  // namespace kv1::sys
