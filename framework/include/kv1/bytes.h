// Fixed-layout fields in byte blocks (state blocks are little-endian, as this machine is).
// Callers check that the field lies inside the block before reading or writing it.
#pragma once

#include <kv1/types.h>

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

namespace kv1 {

template <class T>
T read_at(const std::vector<u8>& block, std::size_t offset) {
  static_assert(std::is_trivially_copyable_v<T>);
  T v;
  std::memcpy(&v, block.data() + offset, sizeof v);
  return v;
}

template <class T>
void write_at(std::vector<u8>& block, std::size_t offset, const T& v) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(block.data() + offset, &v, sizeof v);
}

}  // namespace kv1
