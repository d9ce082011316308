// Shared pieces of the simulated-host tests.
#pragma once

#include <AE_EffectSuites.h>
#include <aex_sim/host.h>
#include <gtest/gtest.h>
#include <kv1_test_bytes.h>

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace aex_sim::testing {

using kv1::test::put_u32;
using kv1::test::u32_at;
using kv1::test::u64_at;
namespace sequence = kv1::test::aex_sequence;
namespace state_block = kv1::test::state_block;
namespace param_record = kv1::test::param_record;
namespace lut_block = kv1::test::lut_block;
namespace lut_record = kv1::test::lut_record;

// Where a field of a component parameter's record lies in sequence data.
constexpr std::size_t sequence_field(int parameter, std::size_t field) {
  return sequence::state + state_block::record(static_cast<std::size_t>(parameter)) + field;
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

// Test parameters: After Effects and Premiere Pro; and each with 8-bit and 16-bit frames
// (true: 16-bit).
inline auto both_hosts() { return ::testing::Values(host_mode::after_effects, host_mode::premiere); }
inline auto both_hosts_and_depths() { return ::testing::Combine(both_hosts(), ::testing::Bool()); }

// Names tests by their parameters: "<mode>", or "<mode>_byte" and "<mode>_deep".
struct host_param_name {
  std::string operator()(const ::testing::TestParamInfo<host_mode>& info) const { return mode_name(info.param); }
  std::string operator()(const ::testing::TestParamInfo<std::tuple<host_mode, bool>>& info) const {
    return std::string(mode_name(std::get<0>(info.param))) + (std::get<1>(info.param) ? "_deep" : "_byte");
  }
};

// Everything the host lent the effect for a command came back: render options, frame
// receipts, checked-out inputs, new worlds, effect references, parameter streams, AEGP worlds
// other than the colour grid, and suites, and the sequence handle is unlocked again.
void expect_context_released(host& h);

// Overwrites the instance's stored state (everything after the sequence header) with a
// filler, so that a test sees whether a command flattened it again; returns the spoiled bytes.
std::vector<std::uint8_t> spoil_sequence(host& h, int instance);

}  // namespace aex_sim::testing
