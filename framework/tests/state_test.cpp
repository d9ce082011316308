/*
 * Checks the component's state block and its undo ring. The first group of tests compares the
 * serialised state byte for byte with a hand-built default block. It also covers round trips
 * between two fixtures, malformed headers, truncation, mutated bytes, which stored fields
 * set_state ignores or normalises, unknown uids and the size for many parameters. The second group
 * drives the undo ring through ring_fixture, which attaches an open fake view and brackets each
 * edit with save_state(true) and save_state(false). Every test builds fresh fixtures, so each
 * starts at the defaults with no recorded events.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_support.h"

#include <kv1_test_bytes.h>

namespace kv1 {
namespace {

using test::fixture;

// Reads two hex digits per byte with std::stoi in base 16. The i + 1 < size bound drops an odd
// trailing digit, so "abc" gives the single byte 0xab. A pair that is not hex makes stoi throw.
std::vector<u8> from_hex(const std::string& hex) {
  std::vector<u8> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<u8>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The state of the test component at its defaults, written byte by byte from the block
// layout: magic "s1vc", count 8, then per parameter the 44-byte value record (type, value,
// default, minimum, maximum) and its uid.
const std::vector<u8> default_block = from_hex(
    "73317663"
    "08000000"
    // Bypass: boolean off
    "02000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000"
    "00000000"
    "cd0d5434"
    // Gain: continuous 1 in 0..2
    "00000000"
    "0000803f000000000000000000000000"
    "0000803f000000000000000000000000"
    "00000000"
    "00000040"
    "1e73809b"
    // Invert: boolean off
    "02000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000"
    "00000000"
    "c182fa79"
    // Mode: integral -1 in -1..4
    "01000000"
    "ffffffff000000000000000000000000"
    "ffffffff000000000000000000000000"
    "ffffffff"
    "04000000"
    "32774e53"
    // Steps: integral 0 in 0..31
    "01000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000"
    "1f000000"
    "d48b6bd4"
    // Tint: colour a 1, r 0.5, g 0.25, b 0
    "03000000"
    "0000803f0000003f0000803e00000000"
    "0000803f0000003f0000803e00000000"
    "00000000"
    "00000000"
    "ac93dcde"
    // Secret Level: continuous 0 in -1..1
    "00000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "000080bf"
    "0000803f"
    "b37b1a96"
    // Secret Color: colour a 1, r 0, g 0, b 0
    "03000000"
    "0000803f000000000000000000000000"
    "0000803f000000000000000000000000"
    "00000000"
    "00000000"
    "42bd2005");

using test::test_component;

// Where a field of a parameter's record lies in a state block.
constexpr std::size_t at(int parameter, std::size_t field) {
  // record(parameter) is the offset of that parameter's record in the block, and field is an
  // offset inside that record, so the sum addresses a single field.
  return test::state_block::record(static_cast<std::size_t>(parameter)) + field;
}

// The default state must equal default_block exactly, and get_state_size must report the same
// length that get_state produces.
TEST(StateBlock, MatchesTheByteLayout) {
  fixture f;
  EXPECT_EQ(f.component->get_state(), default_block);
  EXPECT_EQ(f.component->get_state_size(), default_block.size());
}

// Four parameters of four different types get non-default values. Because the target's
// re-serialised block equals the loaded one, every stored field of every record was restored
// exactly.
TEST(StateBlock, RoundTripIsExact) {
  fixture source;
  source.param<cparameter_continuous_v1>("Gain")->set_value(0.123456f, false);
  source.param<cparameter_integral_v1>("Mode")->set_value(3, false);
  source.param<cparameter_boolean_v1>("Invert")->set_value(true, false);
  source.param<cparameter_color_v1>("Tint")->set_value({0.1f, 0.2f, 0.3f, 0.4f}, false);
  auto block = source.component->get_state();

  fixture target;
  ASSERT_TRUE(target.component->set_state(block, true));
  EXPECT_EQ(target.component->get_state(), block);
  // Every record sends event 2 when restored from the host.
  EXPECT_EQ(target.host->types(), std::vector<std::uint32_t>(test_component::parameter_count, 2));
}

// A bare ccomponent_v1 has no parameters, so get_state yields nothing. get_state_size still
// reports 8, the magic plus the count of the header. A block with eight records is refused.
TEST(StateBlock, ComponentWithoutParametersHasEmptyStateAndRefusesBlocks) {
  auto c = std::make_shared<ccomponent_v1>();
  c->initialize(std::make_shared<chost_v1>(c));
  EXPECT_TRUE(c->get_state().empty());
  EXPECT_EQ(c->get_state_size(), 8u);
  auto block = default_block;
  EXPECT_FALSE(c->set_state(block, true));
}

// Each case runs on a fresh fixture. Whether the block is accepted or not, no parameter may change
// and no event may be sent. A bare 8-byte header is refused, but the same header with one more
// byte and count 0 is accepted. A negative count is accepted like zero, while a count far larger
// than the bytes present is refused.
TEST(StateBlock, HeaderCases) {
  struct header_case {
    const char* what;
    std::vector<u8> block;
    bool accepted;
  };
  const header_case cases[] = {
      {"empty", {}, false},
      {"bare header", from_hex("7331766300000000"), false},
      {"header and one byte, count 0", from_hex("733176630000000000"), true},
      {"negative count", from_hex("73317663ffffffff00"), true},
      {"big-endian magic", from_hex("637631730400000000"), false},
      {"count beyond the bytes", from_hex("73317663ffffff7f00"), false},
  };
  for (const auto& c : cases) {
    fixture f;
    auto block = c.block;
    EXPECT_EQ(f.component->set_state(block, true), c.accepted) << c.what;
    EXPECT_EQ(f.component->get_state(), default_block) << c.what;
    EXPECT_TRUE(f.host->events.empty()) << c.what;
  }
}

// Every prefix of a valid block, from 0 bytes up to one byte short of the full block, must be
// refused and must leave the defaults in place. A partial block therefore never applies part of
// its records.
TEST(StateBlock, EveryTruncationIsRefusedWithoutChange) {
  fixture source;
  source.param<cparameter_integral_v1>("Mode")->set_value(2, false);
  const auto full = source.component->get_state();
  for (std::size_t n = 0; n < full.size(); ++n) {
    fixture f;
    std::vector<u8> cut(full.begin(), full.begin() + static_cast<long>(n));
    cut.shrink_to_fit();  // so that a read past the end is caught by the address sanitizer
    EXPECT_FALSE(f.component->set_state(cut, true)) << n;
    EXPECT_EQ(f.component->get_state(), default_block) << n;
  }
}

// The local at shadows the function at. Each byte position is set to each of four values, and the
// test does not care whether set_state accepts the result. The component must still write a block
// of the default size whose first 8 bytes, the magic and the count, are unchanged.
TEST(StateBlock, MutatedBytesNeverReadOutsideOrBreakTheComponent) {
  for (std::size_t at = 0; at < default_block.size(); ++at) {
    for (u8 v : {u8{0x00}, u8{0x02}, u8{0x7F}, u8{0xFF}}) {
      fixture f;
      auto block = default_block;
      block[at] = v;
      block.shrink_to_fit();
      f.component->set_state(block, true);
      // Whatever was accepted, the component still writes a well-formed block.
      const auto after = f.component->get_state();
      ASSERT_EQ(after.size(), default_block.size());
      EXPECT_EQ(std::memcmp(after.data(), default_block.data(), 8), 0);
    }
  }
}

// The block stores value 50, default 7 and range 0..100 for Gain. After loading, the value is
// clamped to the component's own maximum of 2, and the maximum and the default stay as the
// component defines them.
TEST(StateBlock, StoredRangeAndDefaultAreIgnored) {
  fixture f;
  auto block = default_block;
  namespace param_record = test::param_record;
  test::set_field(block, at(test_component::gain, param_record::value), 50.0f);
  test::set_field(block, at(test_component::gain, param_record::default_value), 7.0f);
  test::set_field(block, at(test_component::gain, param_record::min), 0.0f);
  test::set_field(block, at(test_component::gain, param_record::max), 100.0f);
  ASSERT_TRUE(f.component->set_state(block, false));
  const param_value pv = f.component->get_parameter("Gain")->get_param_value();
  EXPECT_EQ(pv.value.f, 2.0f);
  EXPECT_EQ(pv.max.f, 2.0f);
  EXPECT_EQ(pv.default_value.f, 1.0f);
}

// A stored boolean byte of 2 loads as true. The next get_state writes that byte as 1, so saved
// blocks carry only 0 or 1.
TEST(StateBlock, BooleanByteTwoIsReadAsTrue) {
  fixture f;
  ASSERT_FALSE(f.param<cparameter_boolean_v1>("Invert")->get_value());
  auto block = default_block;
  const std::size_t value = at(test_component::invert, test::param_record::value);
  block[value] = 2;
  ASSERT_TRUE(f.component->set_state(block, false));
  EXPECT_TRUE(f.param<cparameter_boolean_v1>("Invert")->get_value());
  EXPECT_EQ(f.component->get_state()[value], 1);
}

// Record 1 gets the uid of a name the component does not have, yet set_state still accepts the
// block. One event per record is sent, and record 1's event is event_unknown_parameter carrying
// the foreign uid. Afterwards the host reports legacy parameters.
TEST(StateBlock, UnknownUidSendsTenAndSetsLegacy) {
  fixture f;
  auto block = default_block;
  test::put_u32(block, at(1, test::param_record::uid), uid("Retired Knob").value());
  ASSERT_TRUE(f.component->set_state(block, true));
  ASSERT_EQ(f.host->events.size(), static_cast<std::size_t>(test_component::parameter_count));
  EXPECT_EQ(f.host->events[1].type, event_unknown_parameter);
  EXPECT_EQ(f.host->events[1].id, uid("Retired Knob"));
  EXPECT_TRUE(f.host->has_legacy_parameters());
}

// Each parameter adds a 44-byte value record and a 4-byte uid after the 8-byte header, so 23
// parameters give 8 + 23 × 48 = 1112 bytes.
TEST(StateBlock, TwentyThreeParametersMake1112Bytes) {
  class many : public ccomponent_v1 {
    void init_component() override {
      for (int i = 0; i < 23; ++i)
        parameters.push_back(
            std::make_shared<cparameter_integral_v1>(weak_from_this(), "P" + std::to_string(i), 0, 100, i));
    }
  };
  auto c = std::make_shared<many>();
  c->initialize(std::make_shared<chost_v1>(c));
  EXPECT_EQ(c->get_state().size(), 1112u);
  EXPECT_EQ(c->get_state_size(), 1112u);
}

// --- undo ring ------------------------------------------------------------------------------

struct ring_fixture : fixture {
  // The view must be open for save_state to record anything, as SaveWhileViewClosedStoresNothing
  // shows.
  std::shared_ptr<test::fake_view> view = std::make_shared<test::fake_view>();
  // Calling save_cancel_state and then flush_state_stack leaves the ring at position 0, the
  // starting point every undo test counts from.
  ring_fixture() {
    view->opened = true;
    component->attach_view(view);
    component->save_cancel_state();
    component->flush_state_stack();
  }
  float gain() { return param<cparameter_continuous_v1>("Gain")->get_value(); }
  // One control edit, bracketed as the view does it.
  void edit(float v) {
    component->save_state(true);
    param<cparameter_continuous_v1>("Gain")->set_value(v, false);
    component->save_state(false);
  }
  // Edit k sets Gain to k / 100, for example 0.05 for k = 5. Each edit value differs from the
  // default of 1.0, so a restored value shows which edit it came from.
  static float value_of_edit(int k) { return static_cast<float>(k) / 100.0f; }
};

// Each undo steps back exactly one edit, and the tenth reaches the default 1.0. An eleventh undo
// changes nothing. Ten redos return to 0.10, and an eleventh redo changes nothing.
TEST(UndoRing, TenEditsUndoneAndRedoneStepByStep) {
  ring_fixture r;
  for (int k = 1; k <= 10; ++k) r.edit(ring_fixture::value_of_edit(k));
  for (int k = 10; k >= 1; --k) {
    r.component->undo();
    EXPECT_EQ(r.gain(), k == 1 ? 1.0f : ring_fixture::value_of_edit(k - 1)) << k;
  }
  r.component->undo();
  EXPECT_EQ(r.gain(), 1.0f);
  for (int k = 1; k <= 10; ++k) r.component->redo();
  EXPECT_EQ(r.gain(), ring_fixture::value_of_edit(10));
  r.component->redo();
  EXPECT_EQ(r.gain(), ring_fixture::value_of_edit(10));
}

// Forty undo calls move the ring only 31 times: 40 − 31 = 9. Gain then shows edit 9, because the
// wrap overwrote the older states.
TEST(UndoRing, AfterFortyEditsOnlyThirtyOneUndosTakeEffect) {
  ring_fixture r;
  for (int k = 1; k <= 40; ++k) r.edit(ring_fixture::value_of_edit(k));
  for (int i = 0; i < 40; ++i) r.component->undo();
  EXPECT_EQ(r.component->ring_pos(), 9);
  EXPECT_EQ(r.gain(), ring_fixture::value_of_edit(9));  // the state before the tenth edit
}

// After the wrap and 31 undos the ring sits at the oldest held state, edit 9. A new edit follows,
// and five further undos reach only edit 9. The next redo brings back 0.99, never a slot the wrap
// overwrote.
TEST(UndoRing, NewEditAfterWrapNeverReachesOverwrittenSlots) {
  ring_fixture r;
  for (int k = 1; k <= 40; ++k) r.edit(ring_fixture::value_of_edit(k));
  for (int i = 0; i < 31; ++i) r.component->undo();
  r.edit(0.99f);
  for (int i = 0; i < 5; ++i) r.component->undo();
  EXPECT_EQ(r.gain(), ring_fixture::value_of_edit(9));
  r.component->redo();
  EXPECT_EQ(r.gain(), 0.99f);
}

// Two undos followed by a new edit drop the two redo steps. Redo then stays at 0.77, and ring_top
// equals ring_pos.
TEST(UndoRing, NewEditDiscardsRedoSteps) {
  ring_fixture r;
  for (int k = 1; k <= 4; ++k) r.edit(ring_fixture::value_of_edit(k));
  r.component->undo();
  r.component->undo();
  r.edit(0.77f);
  r.component->redo();
  EXPECT_EQ(r.gain(), 0.77f);
  EXPECT_EQ(r.component->ring_top(), r.component->ring_pos());
}

// After save_cancel_state and flush_state_stack, undoing the unfinished edit returns to edit 5's
// value. Redo must bring back neither 0.66 nor any state from before the reopening.
TEST(UndoRing, RedoNeverRestoresAnEarlierEditorSession) {
  ring_fixture r;
  for (int k = 1; k <= 5; ++k) r.edit(ring_fixture::value_of_edit(k));
  // The editor closes and opens again.
  r.component->save_cancel_state();
  r.component->flush_state_stack();
  // An edit begins but never stores its result (the view closed in the middle of a drag).
  r.component->save_state(true);
  r.param<cparameter_continuous_v1>("Gain")->set_value(0.66f, false);
  r.component->undo();
  EXPECT_EQ(r.gain(), ring_fixture::value_of_edit(5));
  r.component->redo();
  EXPECT_EQ(r.gain(), ring_fixture::value_of_edit(5));
}

// With the view closed, save_state returns 0 and the ring stays at position 0.
TEST(UndoRing, SaveWhileViewClosedStoresNothing) {
  ring_fixture r;
  r.view->opened = false;
  EXPECT_EQ(r.component->save_state(true), 0);
  EXPECT_EQ(r.component->ring_pos(), 0);
}

// jump_undo_stack restores any position up to ring_top, and a position beyond the top is ignored.
// ring_top stays 6 because a jump does not push a new state.
TEST(UndoRing, JumpGoesToAnyHeldPosition) {
  ring_fixture r;
  for (int k = 1; k <= 6; ++k) r.edit(ring_fixture::value_of_edit(k));
  r.component->jump_undo_stack(2);
  EXPECT_EQ(r.gain(), ring_fixture::value_of_edit(2));
  r.component->jump_undo_stack(5);
  EXPECT_EQ(r.gain(), ring_fixture::value_of_edit(5));
  r.component->jump_undo_stack(50);  // beyond top: nothing
  EXPECT_EQ(r.component->ring_pos(), 5);
  // Restores do not record themselves.
  EXPECT_EQ(r.component->ring_top(), 6);
}

}  // namespace
}  // namespace kv1
