// Sequence data through the test bundle: the header, instance ids, flatten and re-set-up,
// set-down, and damaged or foreign data from a project.
#include <kv1_test_component.h>
#include <kv1_test_env.h>

#include <gtest/gtest.h>

#include "support.h"

namespace {

using aex_sim::host_mode;
using kv1::test::test_component;
using namespace aex_sim::testing;

constexpr std::uint32_t aex1 = 0x61657831;
constexpr std::uint32_t state_magic = 0x63763173;  // the component state block
constexpr std::size_t params = test_component::parameter_count;
// Byte size of a state block holding a record for every component parameter; a complete sequence
// handle is header_size plus this.
constexpr std::size_t state_size = state_block::size(params);
constexpr std::size_t header_size = sequence::header_size;
constexpr int gain_index = test_component::gain + 1;  // host index of "Gain"

// Each test gets its own session in After Effects mode; h binds to s.h, so s must stay declared
// first for the reference to be initialised after the host exists.
struct SequenceData : ::testing::Test {
  session s{AEX_TEST_BUNDLE, host_mode::after_effects};
  aex_sim::host& h = s.h;

  // Reads the Gain record's value field as a float; every caller passes bytes taken after a
  // flatten.
  float stored_gain(const std::vector<std::uint8_t>& bytes) {
    return kv1::test::field<float>(bytes, sequence_field(test_component::gain, param_record::value));
  }
  // The user sets the instance's gain, and the instance is flattened: its stored bytes.
  void flatten_with_gain(int instance, double gain, std::vector<std::uint8_t>& bytes) {
    // An ASSERT failure here only returns from this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to end the test as well.
    ASSERT_EQ(h.user_change(instance, gain_index, gain), PF_Err_NONE);
    ASSERT_EQ(h.flatten(instance), PF_Err_NONE);
    bytes = h.sequence_bytes(instance);
  }
  // Sets down every instance in slots 0 to 15 that still has a sequence handle; instances whose
  // data was dropped are skipped, and an out_of_range from sequence_handle is taken as the end of
  // the instances.
  void teardown_all() {
    for (int i = 0; i < 16; ++i) {
      try {
        if (h.sequence_handle(i) != nullptr) h.setdown(i);
      } catch (const std::out_of_range&) {
        break;
      }
    }
  }
  // Runs before the session is destroyed, so its global set-down and leak checks see every
  // instance already set down.
  void TearDown() override { teardown_all(); }
};

TEST_F(SequenceData, SetupWritesHeaderAndInitialState) {
  const int i = h.new_instance();
  const std::vector<std::uint8_t> fresh = h.sequence_bytes(i);
  ASSERT_EQ(fresh.size(), header_size + state_size);
  EXPECT_EQ(std::memcmp(fresh.data() + sequence::magic, "1xea", 4), 0);
  EXPECT_EQ(u32_at(fresh, sequence::state_size), state_size);
  // A zero id would never count as a fresh instance's id.
  EXPECT_NE(u64_at(fresh, sequence::id), 0u);
  EXPECT_EQ(u32_at(fresh, sequence::state + state_block::magic), state_magic)
      << "the initial state is stored at set-up";
  EXPECT_EQ(u32_at(fresh, sequence::state + state_block::count), params);

  ASSERT_EQ(h.flatten(i), PF_Err_NONE);
  // Flattening an unchanged instance must reproduce the set-up bytes exactly.
  EXPECT_EQ(h.sequence_bytes(i), fresh) << "nothing changed since set-up";
}

TEST_F(SequenceData, InstancesGetDistinctIds) {
  std::set<std::uint64_t> ids;
  // A set keeps only distinct ids, so eight entries means no two of the eight instances share one.
  for (int n = 0; n < 8; ++n) ids.insert(u64_at(h.sequence_bytes(h.new_instance()), sequence::id));
  EXPECT_EQ(ids.size(), 8u);
}

TEST_F(SequenceData, ResetupBeforeAnyFlattenRestoresTheInitialState) {
  const int i = h.new_instance();
  // Re-set-up straight after set-up must leave a state the render can use.
  EXPECT_EQ(h.resetup(i), PF_Err_NONE);
  aex_sim::world in(3, 2, false), out(3, 2, false);
  EXPECT_EQ(h.render(i, in, out), PF_Err_NONE);
}

TEST_F(SequenceData, FlattenStoresChangedValues) {
  const int i = h.new_instance();
  ASSERT_EQ(h.user_change(i, gain_index, 0.5), PF_Err_NONE);
  ASSERT_EQ(h.flatten(i), PF_Err_NONE);
  EXPECT_EQ(stored_gain(h.sequence_bytes(i)), 0.5f);
}

TEST_F(SequenceData, CopiedDataSharesTheRegisteredComponent) {
  const int a = h.new_instance();
  ASSERT_EQ(h.flatten(a), PF_Err_NONE);
  std::vector<std::uint8_t> copy = h.sequence_bytes(a);
  copy[0] = 'X';  // a registered id is trusted whatever the magic says
  PF_Err err = PF_Err_NONE;
  const int b = h.open_instance(copy, &err);
  ASSERT_EQ(err, PF_Err_NONE);

  // The edit goes to a but the flatten is of b, so b only stores 0.25 if both are bound to the
  // same component.
  ASSERT_EQ(h.user_change(a, gain_index, 0.25), PF_Err_NONE);
  ASSERT_EQ(h.flatten(b), PF_Err_NONE);
  EXPECT_EQ(stored_gain(h.sequence_bytes(b)), 0.25f) << "b sees a's change";
}

TEST_F(SequenceData, SetdownKeepsTheComponentForALaterResetup) {
  const int a = h.new_instance();
  std::vector<std::uint8_t> saved;
  ASSERT_NO_FATAL_FAILURE(flatten_with_gain(a, 0.75, saved));
  const std::size_t handles = h.live_handles();
  // Set-down frees exactly one host handle and clears a's sequence handle.
  ASSERT_EQ(h.setdown(a), PF_Err_NONE);
  EXPECT_EQ(h.live_handles(), handles - 1);
  EXPECT_EQ(h.sequence_handle(a), nullptr);

  PF_Err err = PF_Err_NONE;
  const int b = h.open_instance(saved, &err);
  ASSERT_EQ(err, PF_Err_NONE);
  ASSERT_EQ(h.flatten(b), PF_Err_NONE);
  // Opening the saved bytes and flattening them must give the same bytes back, gain 0.75 included.
  EXPECT_EQ(h.sequence_bytes(b), saved);
}

// A restored state holds values the host already has: none of them is written back.
TEST_F(SequenceData, RestoredValuesAreNotWrittenBackToTheHost) {
  const int a = h.new_instance();
  std::vector<std::uint8_t> bytes;
  ASSERT_NO_FATAL_FAILURE(flatten_with_gain(a, 0.4, bytes));
  bytes[sequence::id + 4] ^= 0x21;  // a fresh process: no component is registered for this id

  PF_Err err = PF_Err_NONE;
  const int b = h.open_instance(bytes, &err);
  ASSERT_EQ(err, PF_Err_NONE);
  // Clears earlier records so stream_writes lists only writes made by the edit below.
  h.clear_records();
  ASSERT_EQ(h.user_change(b, test_component::bypass + 1, 0.0), PF_Err_NONE);  // any edit runs the write-back
  EXPECT_TRUE(h.stream_writes().empty());
  // No stream write and no change flag on Gain: the restored 0.4 is not pushed back to the host.
  EXPECT_EQ(h.param(b, gain_index).uu.change_flags, 0);
  ASSERT_EQ(h.flatten(b), PF_Err_NONE);
  EXPECT_EQ(stored_gain(h.sequence_bytes(b)), 0.4f) << "the state itself was restored";
}

TEST_F(SequenceData, OtherParameterCountIsRestoredAndTheHandleResized) {
  const int a = h.new_instance();
  std::vector<std::uint8_t> bytes;
  ASSERT_NO_FATAL_FAILURE(flatten_with_gain(a, 0.4, bytes));
  // A state of an older version that had only the first three parameters, under a new id.
  const std::size_t old_state = state_block::size(3);
  // Cuts the data to a three-record state and patches its size and count to match, so the data is
  // consistent, only shorter.
  bytes.resize(header_size + old_state);
  put_u32(bytes, sequence::state_size, old_state);
  put_u32(bytes, sequence::state + state_block::count, 3);
  // A fresh id, so the state has to come from these bytes rather than from a registered component.
  bytes[sequence::id + 7] ^= 0x5A;

  PF_Err err = PF_Err_NONE;
  const int b = h.open_instance(bytes, &err);
  ASSERT_EQ(err, PF_Err_NONE);
  const std::vector<std::uint8_t> resized = h.sequence_bytes(b);
  // The handle is grown to the full current size with the header rewritten, so a later flatten
  // fits it.
  ASSERT_EQ(resized.size(), header_size + state_size);
  EXPECT_EQ(u32_at(resized, sequence::magic), aex1);
  EXPECT_EQ(u32_at(resized, sequence::state_size), state_size);
  EXPECT_EQ(u64_at(resized, sequence::id), u64_at(bytes, sequence::id)) << "the id stays";
  EXPECT_EQ(stored_gain(resized), 0.4f);
  EXPECT_EQ(h.flatten(b), PF_Err_NONE) << "the new size is consistent for flatten";
}

TEST_F(SequenceData, UnknownParameterIsReportedToTheUser) {
  const int a = h.new_instance();
  std::vector<std::uint8_t> bytes = h.sequence_bytes(a);
  // "Mode" gets a foreign uid, under an id nobody has.
  put_u32(bytes, sequence_field(test_component::mode, param_record::uid), 0xDEADBEEF);
  // Flipping a bit of id byte 6 keeps every open in the loop away from a's registered id.
  bytes[sequence::id + 6] ^= 0x33;

  for (const auto& [locale, start] :
       {std::pair{"de_DE.UTF-8", "Die Einstellungen der alten Tavrin Version"},
        std::pair{"en_US.UTF-8", "Parameters from Tavrin can't be converted."}}) {
    const kv1::test::scoped_env lc_all("LC_ALL", locale);
    // Byte 5 is flipped in the first pass and flipped back in the second, so the two passes open
    // different ids, each still unregistered.
    bytes[sequence::id + 5] ^= 0x11;
    PF_Err err = PF_Err_NONE;
    h.open_instance(bytes, &err);
    EXPECT_EQ(err, PF_Err_NONE);
    EXPECT_NE(h.last_out().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
    const std::string message(h.last_out().return_msg);
    // rfind(start, 0) == 0 holds only when the message begins with start.
    EXPECT_EQ(message.rfind(start, 0), 0u) << message;
    // The reported message must stay within 255 bytes.
    EXPECT_LE(message.size(), 255u);
  }
}

// Sequence data a project may carry, each refused with 512 and nothing read past its end.
TEST_F(SequenceData, DamagedDataIsRefused) {
  const int a = h.new_instance();
  ASSERT_EQ(h.flatten(a), PF_Err_NONE);
  const std::vector<std::uint8_t> good = h.sequence_bytes(a);
  // Flips a bit of id byte 1 only when the bytes hold a full header, so the short case is never
  // written out of range.
  auto with_new_id = [&](std::vector<std::uint8_t> b) {
    if (b.size() >= header_size) b[sequence::id + 1] ^= 0x77;
    return b;
  };
  auto edit = [&](auto f) {
    std::vector<std::uint8_t> b = with_new_id(good);
    f(b);
    return b;
  };
  // registered: the header was sound, so a component was made for the id before its state
  // was refused (it stays registered, with its defaults).
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool registered;
  } cases[] = {
      {"shorter than a header", {good.begin(), good.begin() + 12}, false},
      {"state size beyond the block", edit([](auto& b) { put_u32(b, sequence::state_size, 5000); }), false},
      {"state cut short", with_new_id({good.begin(), good.end() - 20}), false},
      {"unknown id, wrong magic", edit([](auto& b) { b[sequence::magic] = 'Z'; }), false},
      {"state size negative", edit([](auto& b) { put_u32(b, sequence::state_size, 0x80000000u); }), true},
      {"state size zero", edit([](auto& b) { put_u32(b, sequence::state_size, 0); }), true},
      {"damaged state block", edit([](auto& b) { b[sequence::state + state_block::magic] = 0; }), true},
      {"state record count beyond the state",
       edit([](auto& b) { put_u32(b, sequence::state + state_block::count, 100000); }), true},
  };
  for (const auto& c : cases) {
    PF_Err err = PF_Err_NONE;
    const int b = h.open_instance(c.bytes, &err);
    EXPECT_EQ(err, PF_Err_INTERNAL_STRUCT_DAMAGED) << c.what;
    // Data too short for a header skips the render check.
    if (c.bytes.size() < header_size) continue;
    aex_sim::world in(2, 2, false), out(2, 2, false);
    // Registered cases render with the component's defaults; the others fail to render with the
    // same error as the open.
    EXPECT_EQ(h.render(b, in, out), c.registered ? PF_Err_NONE : PF_Err_INTERNAL_STRUCT_DAMAGED) << c.what;
  }
}

TEST_F(SequenceData, HandleWithoutBytesIsAFreshSetup) {
  PF_Err err = PF_Err_NONE;
  // An empty handle is treated as a fresh set-up and gets a full header and state.
  const int i = h.open_instance({}, &err);
  EXPECT_EQ(err, PF_Err_NONE);
  const std::vector<std::uint8_t> bytes = h.sequence_bytes(i);
  ASSERT_EQ(bytes.size(), header_size + state_size);
  EXPECT_EQ(u32_at(bytes, sequence::magic), aex1);
}

TEST_F(SequenceData, MissingDataFailsEveryInstanceCommand) {
  const int i = h.new_instance();
  // With the sequence handle gone, every instance command, and each per-frame call recorded in
  // last_frame, fails with the damaged error, and no pixel is processed.
  h.drop_sequence(i);
  EXPECT_EQ(h.resetup(i), PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(h.flatten(i), PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(h.setdown(i), PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(h.do_dialog(i), PF_Err_INTERNAL_STRUCT_DAMAGED);
  aex_sim::world in(2, 2, false), out(2, 2, false);
  EXPECT_EQ(h.render(i, in, out), PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(h.last_frame().render, PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(h.last_frame().setdown, PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(h.pixels_processed(), 0u);
}

// Without sequence data there is nothing to restore: 512, before any suite is needed.
TEST_F(SequenceData, ResetupWithoutDataFailsEvenWithoutTheHandleSuite) {
  const int i = h.new_instance();
  h.drop_sequence(i);
  // With the handle suite withheld, the damaged error shows the missing data is detected before
  // any suite is acquired.
  h.withhold_suite(kPFHandleSuite, kPFHandleSuiteVersion2);
  EXPECT_EQ(h.resetup(i), PF_Err_INTERNAL_STRUCT_DAMAGED);
  h.offer_all_suites();
}

TEST_F(SequenceData, SetdownOfUnregisteredDataKeepsTheHandle) {
  const int a = h.new_instance();
  std::vector<std::uint8_t> bytes = h.sequence_bytes(a);
  // Changing the id in place leaves data no component is registered under.
  bytes[sequence::id + 2] ^= 0x42;
  h.replace_sequence(a, bytes);
  const std::size_t handles = h.live_handles();
  EXPECT_EQ(h.setdown(a), PF_Err_INTERNAL_STRUCT_DAMAGED);
  // The refused set-down frees no handle.
  EXPECT_EQ(h.live_handles(), handles);
  // Dropped so that TearDown skips this instance instead of setting it down again.
  h.drop_sequence(a);
}

TEST_F(SequenceData, FlattenWithMismatchedSizeWritesNothing) {
  const int a = h.new_instance();
  std::vector<std::uint8_t> bytes = h.sequence_bytes(a);
  // Declares a state one record smaller than the block really is, so flatten must refuse even
  // after Gain changed, leaving the stored bytes as they were.
  put_u32(bytes, sequence::state_size, state_size - state_block::record_size);
  h.replace_sequence(a, bytes);
  ASSERT_EQ(h.user_change(a, gain_index, 0.1), PF_Err_NONE);
  EXPECT_EQ(h.flatten(a), PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(h.sequence_bytes(a), bytes);
}

}  // namespace
