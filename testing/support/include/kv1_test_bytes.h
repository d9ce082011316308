// Named offsets of the byte layouts that tests build and inspect, and typed access to their
// fields, so that a fixture says which field it reads or changes. The offsets are written
// down here from the layouts themselves, not taken from the code under test, so a change of
// layout in that code shows as a failing test. All fields are little-endian, as this machine
// is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace kv1::test {

// The field of type T at `at`; throws std::out_of_range when it does not lie inside the block,
// so a fixture with a wrong offset fails instead of reading past the end.
template <class T>
T field(const std::vector<std::uint8_t>& block, std::size_t at) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (at > block.size() || block.size() - at < sizeof(T)) {
    throw std::out_of_range("field at " + std::to_string(at) + " of a " + std::to_string(block.size()) +
                            "-byte block");
  }
  T v;
  std::memcpy(&v, block.data() + at, sizeof v);
  return v;
}

template <class T>
void set_field(std::vector<std::uint8_t>& block, std::size_t at, const T& v) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (at > block.size() || block.size() - at < sizeof(T)) {
    throw std::out_of_range("field at " + std::to_string(at) + " of a " + std::to_string(block.size()) +
                            "-byte block");
  }
  std::memcpy(block.data() + at, &v, sizeof v);
}

inline std::uint32_t u32_at(const std::vector<std::uint8_t>& block, std::size_t at) {
  return field<std::uint32_t>(block, at);
}
inline std::uint64_t u64_at(const std::vector<std::uint8_t>& block, std::size_t at) {
  return field<std::uint64_t>(block, at);
}
inline void put_u32(std::vector<std::uint8_t>& block, std::size_t at, std::uint32_t v) {
  set_field(block, at, v);
}

// The frame of a counted block: a four-byte magic, the record count (32 bits), then records
// of one size each.
namespace counted_block {
inline constexpr std::size_t magic = 0;
inline constexpr std::size_t count = 4;
inline constexpr std::size_t header_size = 8;
// The offset of record i, which is also the size of a block of i records.
constexpr std::size_t record(std::size_t record_size, std::size_t i) { return header_size + record_size * i; }
}  // namespace counted_block

// The component's parameter block (the start of every component state): the magic "s1vc",
// the record count (int32), then one record per parameter.
namespace state_block {
using counted_block::magic, counted_block::count, counted_block::header_size;
inline constexpr std::size_t record_size = 48;
constexpr std::size_t record(std::size_t i) { return counted_block::record(record_size, i); }
constexpr std::size_t size(std::size_t records) { return counted_block::record(record_size, records); }
}  // namespace state_block

// One record of the parameter block: the parameter's value record (type, value, default,
// minimum, maximum), then its uid. Values and defaults are 16-byte unions: a float, an int32,
// a bool byte, or a colour as four floats a, r, g, b.
namespace param_record {
inline constexpr std::size_t type = 0;
inline constexpr std::size_t value = 4;
inline constexpr std::size_t default_value = 20;
inline constexpr std::size_t min = 36;
inline constexpr std::size_t max = 40;
inline constexpr std::size_t uid = 44;
}  // namespace param_record

// After Effects sequence data: the magic "1xea", the state's size (uint32), the instance id
// (uint64), then the component state.
namespace aex_sequence {
inline constexpr std::size_t magic = 0;
inline constexpr std::size_t state_size = 4;
inline constexpr std::size_t id = 8;
inline constexpr std::size_t header_size = 16;
inline constexpr std::size_t state = header_size;
}  // namespace aex_sequence

// The product's LUT block, after its parameter block: the magic "1vvt", the slot count
// (uint32), then one record per slot.
namespace lut_block {
using counted_block::magic, counted_block::count, counted_block::header_size;
inline constexpr std::size_t record_size = 78876;
constexpr std::size_t record(std::size_t i) { return counted_block::record(record_size, i); }
}  // namespace lut_block

// One slot of the LUT block: the magic "1vil", the loaded flag (one byte of a uint32), the
// 17³ table as a, r, g, b floats, the path's length (uint32) and the path in 256 bytes.
namespace lut_record {
inline constexpr std::size_t magic = 0;
inline constexpr std::size_t loaded = 4;
inline constexpr std::size_t table = 8;
inline constexpr std::size_t node_size = 16;
inline constexpr std::size_t table_size = 17 * 17 * 17 * node_size;
inline constexpr std::size_t path_length = table + table_size;
inline constexpr std::size_t path = path_length + 4;
inline constexpr std::size_t path_capacity = 256;
static_assert(path + path_capacity == lut_block::record_size);
}  // namespace lut_record

}  // namespace kv1::test
