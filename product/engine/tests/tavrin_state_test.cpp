/*
 * Checks that a component's saved state round-trips its LUT slots: a parameter block of 23 records
 * is followed by a LUT block whose header holds a magic and a record count, then five slot
 * records, each with a magic, a loaded flag, the raw table and a length-prefixed path field. Most
 * tests save from one component_with_host, edit the bytes in place through the offset helpers
 * below, then restore into another and check slots, paths, parameters and scheduled renders.
 * is_state_rejected is expected to agree with set_state, and a refused block must leave the
 * component untouched.
 */
#include "engine_test_support.h"
#include "test_tables.h"

#include <kv1_test_bytes.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace kv1 {
namespace {

using test::component_with_host;
using test::lut_fixture;

using test::put_u32;
using test::u32_at;
namespace state_block = test::state_block;
namespace lut_block = test::lut_block;
namespace lut_record = test::lut_record;

// The LUT block follows the 23 parameter records.
constexpr std::size_t param_block = state_block::size(23);  // 1112
// Offsets into the whole state: the size of a 23-record parameter block plus the record's offset
// inside the LUT block, so they hold only for states written with 23 parameter records.
constexpr std::size_t record_at(std::size_t i) { return param_block + lut_block::record(i); }
constexpr std::size_t path_length_at(std::size_t i) { return record_at(i) + lut_record::path_length; }
constexpr std::size_t path_at(std::size_t i) { return record_at(i) + lut_record::path; }

// Byte comparison of the whole node array, so the tables must be exact copies, not merely close.
bool same_table(const lut_grid& a, const lut_grid& b) {
  return std::memcmp(a.nodes.data(), b.nodes.data(), sizeof a.nodes) == 0;
}

TEST(TavrinState, FreshStateHasFiveEmptyRecords) {
  component_with_host t;
  const std::vector<u8> s = t.component->get_state();
  // A fresh state already has its full size, since all five records are written even when empty.
  ASSERT_EQ(s.size(), 395500u);
  EXPECT_EQ(t.component->get_state_size(), 395500u);
  EXPECT_EQ(0, std::memcmp(s.data() + param_block + lut_block::magic, "1vvt", 4));
  EXPECT_EQ(u32_at(s, param_block + lut_block::count), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(0, std::memcmp(s.data() + record_at(i) + lut_record::magic, "1vil", 4));
    // Every byte from the loaded flag to the end of an empty record is zero: not loaded, a zero
    // path length and an all-zero table area.
    for (std::size_t b = lut_record::loaded; b < lut_block::record_size; ++b)
      ASSERT_EQ(s[record_at(i) + b], 0) << i << " " << b;
  }
}

TEST(TavrinState, LoadedSlotTravelsWithTheStateWithoutTheFile) {
  component_with_host a;
  const std::string path = lut_fixture("two_point.cube");
  ASSERT_TRUE(a.component->load_lut(path, 2));
  std::vector<u8> s = a.component->get_state();
  // The state carries the slot's table bytes verbatim and the path with its length, followed by a
  // NUL.
  EXPECT_EQ(s[record_at(2) + lut_record::loaded], 1);
  EXPECT_EQ(0, std::memcmp(s.data() + record_at(2) + lut_record::table,
                           a.component->slot_lut(2)->nodes.data(), lut_record::table_size));
  EXPECT_EQ(u32_at(s, path_length_at(2)), path.size());
  EXPECT_EQ(0, std::memcmp(s.data() + path_at(2), path.data(), path.size()));
  EXPECT_EQ(s[path_at(2) + path.size()], 0);

  component_with_host b;
  ASSERT_TRUE(b.component->set_state(s, true));
  EXPECT_TRUE(b.component->lut_loaded(2));
  EXPECT_EQ(b.component->lut_path(2), path);
  EXPECT_TRUE(same_table(*b.component->slot_lut(2), *a.component->slot_lut(2)));
  // Restoring a LUT block schedules exactly one render; a block with no LUT part schedules none.
  EXPECT_EQ(b.host->count(event_schedule_render), 1);
  // The mixed table is compared only after a render-setup event has been delivered.
  b.component->notify(event{event_render_setup, invalid_uid, {}, {}});
  EXPECT_TRUE(same_table(b.component->mixed_lut()->grid, a.component->mixed_lut()->grid));
}

TEST(TavrinState, RestoringAnEarlierStateBringsBackTheSlot) {
  component_with_host t;
  ASSERT_TRUE(t.component->load_lut(lut_fixture("two_point.3dl"), 0));
  std::vector<u8> before = t.component->get_state();
  // Holds the earlier slot table so it can still be compared after the next load replaces it.
  const auto old_table = t.component->slot_lut(0);
  ASSERT_TRUE(t.component->load_lut(lut_fixture("two_point.cube"), 0));
  ASSERT_TRUE(t.component->set_state(before, false));
  EXPECT_EQ(t.component->lut_path(0), lut_fixture("two_point.3dl"));
  EXPECT_TRUE(same_table(*t.component->slot_lut(0), *old_table));
}

TEST(TavrinState, UnloadedSlotsComeBackAsTheIdentity) {
  component_with_host t;
  ASSERT_TRUE(t.component->load_lut(lut_fixture("two_point.cube"), 1));
  component_with_host fresh;
  std::vector<u8> empty = fresh.component->get_state();
  // The fresh state's zeroed records clear slot 1: not loaded, empty path, identity table.
  ASSERT_TRUE(t.component->set_state(empty, false));
  EXPECT_FALSE(t.component->lut_loaded(1));
  EXPECT_EQ(t.component->lut_path(1), "");
  EXPECT_TRUE(same_table(*t.component->slot_lut(1), test::identity_grid()));
}

TEST(TavrinState, BlockWithoutLutPartRestoresParametersOnly) {
  component_with_host a;
  a.component->get_parameter(std::string("Master All"))
      ->set_param_value(
          [&] {
            auto pv = a.component->get_parameter(std::string("Master All"))->get_param_value();
            pv.value.f = 42.0f;
            return pv;
          }(),
          false);
  std::vector<u8> s = a.component->get_state();
  // Keeping only the parameter block is still accepted: the parameter applies, slot 4 keeps its
  // table and no render is scheduled.
  s.resize(param_block);
  component_with_host b;
  ASSERT_TRUE(b.component->load_lut(lut_fixture("two_point.cube"), 4));
  ASSERT_TRUE(b.component->set_state(s, true));
  EXPECT_EQ(b.component->get_parameter(std::string("Master All"))->get_param_value().value.f, 42.0f);
  EXPECT_TRUE(b.component->lut_loaded(4));
  EXPECT_EQ(b.host->count(event_schedule_render), 0);
}

TEST(TavrinState, RecordCountLimitsWhatIsRestored) {
  component_with_host source;
  for (std::size_t i = 0; i < 5; ++i)
    ASSERT_TRUE(source.component->load_lut(lut_fixture("two_point.3dl"), i));
  std::vector<u8> s = source.component->get_state();
  // With a count of 2 only records 0 and 1 are applied; slot 3 keeps its own .cube and slot 2
  // stays empty.
  put_u32(s, param_block + lut_block::count, 2);
  component_with_host t;
  ASSERT_TRUE(t.component->load_lut(lut_fixture("two_point.cube"), 3));
  ASSERT_TRUE(t.component->set_state(s, false));
  EXPECT_EQ(t.component->lut_path(1), lut_fixture("two_point.3dl"));
  EXPECT_EQ(t.component->lut_path(3), lut_fixture("two_point.cube"));
  EXPECT_FALSE(t.component->lut_loaded(2));
  // A count above the five slots is capped at five, so record 4 is applied too.
  put_u32(s, param_block + lut_block::count, 9);  // read as 5
  ASSERT_TRUE(t.component->set_state(s, false));
  EXPECT_EQ(t.component->lut_path(4), lut_fixture("two_point.3dl"));
}

TEST(TavrinState, LutBlockIsFoundAfterTheBlocksOwnParameterRecords) {
  component_with_host a;
  ASSERT_TRUE(a.component->load_lut(lut_fixture("two_point.cube"), 0));
  std::vector<u8> s = a.component->get_state();
  // As written by a component with 22 parameters: the last record is gone.
  s.erase(s.begin() + param_block - state_block::record_size, s.begin() + param_block);
  put_u32(s, state_block::count, 22);
  component_with_host b;
  ASSERT_TRUE(b.component->set_state(s, false));
  EXPECT_TRUE(b.component->lut_loaded(0));
  EXPECT_TRUE(same_table(*b.component->slot_lut(0), *a.component->slot_lut(0)));
}

TEST(TavrinState, LongPathsStayInsideTheirRecord) {
  namespace fs = std::filesystem;
  // A directory path of over 300 characters, longer than the 256-byte path field.
  const fs::path dir = fs::temp_directory_path() / ("kv1_" + std::string(200, 'd')) / std::string(100, 'e');
  fs::create_directories(dir);
  const fs::path file = dir / "two_point.cube";
  fs::copy_file(lut_fixture("two_point.cube"), file, fs::copy_options::overwrite_existing);
  component_with_host t;
  ASSERT_TRUE(t.component->load_lut(file.string(), 3));
  ASSERT_TRUE(t.component->load_lut(lut_fixture("two_point.3dl"), 4));
  // The file is gone before saving; the state still holds the table and the path already loaded.
  fs::remove_all(dir.parent_path());
  std::vector<u8> s = t.component->get_state();
  // The 256-byte field keeps the first 255 characters and a NUL; the overlong path does not spill
  // into record 4.
  EXPECT_EQ(u32_at(s, path_length_at(3)), 255u);  // cut to the field, NUL kept
  EXPECT_EQ(0, std::memcmp(s.data() + path_at(3), file.string().data(), 255));
  EXPECT_EQ(s[path_at(3) + 255], 0);
  EXPECT_EQ(0, std::memcmp(s.data() + record_at(4) + lut_record::magic, "1vil", 4));
  EXPECT_EQ(s[record_at(4) + lut_record::loaded], 1);

  // A length of exactly 256 with no NUL reads all 256 characters; 257 is refused below.
  put_u32(s, path_length_at(3), 256);  // a full field without NUL is still read in bounds
  std::memset(s.data() + path_at(3), 'p', lut_record::path_capacity);
  component_with_host b;
  ASSERT_TRUE(b.component->set_state(s, false));
  EXPECT_EQ(b.component->lut_path(3), std::string(256, 'p'));
  EXPECT_EQ(b.component->lut_path(4), lut_fixture("two_point.3dl"));
}

TEST(TavrinState, RefusedBlocksChangeNothing) {
  component_with_host source;
  ASSERT_TRUE(source.component->load_lut(lut_fixture("two_point.3dl"), 0));
  auto p = source.component->get_parameter(std::string("Master All"));
  auto pv = p->get_param_value();
  pv.value.f = 10.0f;
  p->set_param_value(pv, false);
  const std::vector<u8> good = source.component->get_state();
  struct bad {
    const char* name;
    std::function<void(std::vector<u8>&)> damage;
  };
  // Each case damages its own copy of the good state; the source sets Master All to 10 so any
  // partly applied restore would show in the target, whose value is 100.
  const bad cases[] = {
      {"block magic", [](auto& s) { s[param_block + lut_block::magic] = 'x'; }},
      {"record magic of the last record", [](auto& s) { s[record_at(4) + lut_record::magic] = 'x'; }},
      {"path length above the field", [](auto& s) { put_u32(s, path_length_at(0), 257); }},
      {"huge path length", [](auto& s) { put_u32(s, path_length_at(0), 0xFFFFFFFFu); }},
      {"block cut inside its header", [](auto& s) { s.resize(param_block + 5); }},
      {"record cut short", [](auto& s) { s.resize(record_at(4) + 100); }},
      {"parameter count beyond the block", [](auto& s) { put_u32(s, state_block::count, 100000); }},
      {"parameter magic", [](auto& s) { s[state_block::magic] = 0; }},
  };
  {
    // The check a caller makes before it changes anything else accepts the undamaged block.
    std::vector<u8> s = good;
    // Starts non-empty to show the check clears the reason when it accepts.
    std::string reason = "stale";
    EXPECT_FALSE(source.component->is_state_rejected(s, false, reason));
    EXPECT_EQ(reason, "");
  }
  for (const bad& c : cases) {
    SCOPED_TRACE(c.name);
    component_with_host t;
    ASSERT_TRUE(t.component->load_lut(lut_fixture("two_point.cube"), 0));
    const auto before_table = t.component->slot_lut(0);
    std::vector<u8> s = good;
    c.damage(s);
    // Refused by the check beforehand, with a reason, as by set_state itself.
    std::string reason;
    EXPECT_TRUE(t.component->is_state_rejected(s, false, reason));
    EXPECT_NE(reason, "");
    EXPECT_FALSE(t.component->set_state(s, false));
    // The same table object, not an equal copy, so the slot was not replaced at all.
    EXPECT_EQ(t.component->slot_lut(0), before_table);
    EXPECT_EQ(t.component->lut_path(0), lut_fixture("two_point.cube"));
    EXPECT_EQ(t.component->get_parameter(std::string("Master All"))->get_param_value().value.f, 100.0f);
    EXPECT_EQ(t.host->count(event_schedule_render), 0);
  }
}

// Hands back a fake view whatever component it is made for, so tests can read what the editor was
// told.
std::shared_ptr<iview_v1> make_fake_view(std::weak_ptr<icomponent_v1>) {
  return std::make_shared<test::fake_view>();
}

TEST(TavrinState, OpenEditorIsToldOfEveryRestoredSlot) {
  // Installed only around create_view and reset right after, so later components get no fake view.
  set_tavrin_view_factory(make_fake_view);
  component_with_host source;
  ASSERT_TRUE(source.component->load_lut(lut_fixture("two_point.cube"), 1));
  std::vector<u8> s = source.component->get_state();
  // Three records are restored, so an open editor should see three syncs, slot 1 carrying the
  // .cube path.
  put_u32(s, param_block + lut_block::count, 3);
  component_with_host t;
  auto view = std::static_pointer_cast<test::fake_view>(t.component->create_view());
  set_tavrin_view_factory(nullptr);
  ASSERT_TRUE(t.component->set_state(s, false));
  // A closed editor is told nothing; once open_ is set the same restore syncs each restored slot
  // in order with its index and path.
  EXPECT_TRUE(view->synced.empty()) << "closed editor";
  view->open_ = true;
  ASSERT_TRUE(t.component->set_state(s, false));
  ASSERT_EQ(view->synced.size(), 3u);
  EXPECT_EQ(view->synced[1].first, 1u);
  EXPECT_EQ(view->synced[1].second, lut_fixture("two_point.cube"));
}

}  // namespace
}  // namespace kv1
