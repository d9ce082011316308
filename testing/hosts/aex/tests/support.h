// Shared pieces of the simulated-host tests.
#pragma once

#include <AE_EffectSuites.h>
#include <aex_sim/host.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace aex_sim::testing {

// Sequence data header.
inline constexpr std::size_t header_size = 16;
inline std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
inline std::uint64_t u64_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint64_t v;
  std::memcpy(&v, b.data() + at, 8);
  return v;
}
inline void put_u32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  std::memcpy(b.data() + at, &v, 4);
}

// A host with the bundle's global and parameter set-up done; global set-down at the end.
struct session {
  host h;
  session(const std::string& bundle, host_mode mode);
  ~session();
};

// Runs a program with arguments (no shell) and returns its exit status, or -1.
int run_program(const std::vector<std::string>& argv);
std::vector<std::uint8_t> read_bytes(const std::string& path);
// A fresh file name in the test's temporary folder.
std::string temp_path(const std::string& name);

const char* mode_name(host_mode mode);

}  // namespace aex_sim::testing
