/*
 * Tests the tavrin component through its public surface: the registered parameters, interface
 * queries, the factory, the pixel and row entry points, and how loads, parameter changes and
 * events decide the mixed table. The set_* helpers change one parameter by name and render_setup
 * sends the frame set-up event, after which the tests expect changed values to be mixed into a new
 * table. Tables are compared bytewise against one read from the same fixture or against the
 * identity grid. The view tests install a fake-view factory in SetUp and clear it in TearDown, so
 * no other test sees a factory.
 */
#include <kv1/lut_apply.h>
#include <kv1/lut_reader.h>

#include "engine_test_support.h"
#include "test_tables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace kv1 {
namespace {

using test::component_with_host;
using test::lut_fixture;

// Compares the raw bytes of the node arrays, so two tables match only when every float has the
// same bits, which is stricter than comparing with ==.
bool same_table(const lut_grid& a, const lut_grid& b) {
  return std::memcmp(a.nodes.data(), b.nodes.data(), sizeof a.nodes) == 0;
}

// Reads the whole current param_value so that its type, min and max are kept, changes only the
// value member, and writes it back with the second argument true.
void set_float(tavrin& c, const char* name, float v) {
  auto p = c.get_parameter(std::string(name));
  param_value pv = p->get_param_value();
  pv.value.f = v;
  p->set_param_value(pv, true);
}
void set_bool(tavrin& c, const char* name, bool v) {
  auto p = c.get_parameter(std::string(name));
  param_value pv = p->get_param_value();
  pv.value.b = v;
  p->set_param_value(pv, true);
}
void set_int(tavrin& c, const char* name, int v) {
  auto p = c.get_parameter(std::string(name));
  param_value pv = p->get_param_value();
  pv.value.i = v;
  p->set_param_value(pv, true);
}
// A set-up event with no uid and empty payloads; the tests treat it as the point where pending
// parameter changes are mixed into a new table.
void render_setup(tavrin& c) { c.notify(event{event_render_setup, invalid_uid, {}, {}}); }

TEST(Tavrin, ParametersInRegisteredOrder) {
  component_with_host t;
  struct row {
    const char* name;
    std::uint32_t type;
    float min, max, def;
    std::uint32_t flags;
  };
  // Registration order, type, range, default and flags of every parameter; for boolean rows only
  // the default is checked. Only LUT 4 and LUT 5 intensities reach down to -150.
  const row rows[] = {
      {"Global Bypass", boolean, 0, 0, 0, 3},
      {"LUT 1 Intensity", continuous, 0, 150, 100, 0},
      {"LUT 1 Enabled", boolean, 0, 0, 1, 0},
      {"LUT 1 Mix Mode", integral, 0, 1, 0, 1},
      {"LUT 2 Intensity", continuous, 0, 150, 100, 0},
      {"LUT 2 Enabled", boolean, 0, 0, 1, 0},
      {"LUT 2 Mix Mode", integral, 0, 1, 0, 1},
      {"LUT 3 Intensity", continuous, 0, 150, 100, 0},
      {"LUT 3 Enabled", boolean, 0, 0, 1, 0},
      {"LUT 3 Mix Mode", integral, 0, 1, 0, 1},
      {"LUT 4 Intensity", continuous, -150, 150, 100, 0},
      {"LUT 4 Enabled", boolean, 0, 0, 1, 0},
      {"LUT 4 Mix Mode", integral, 0, 1, 0, 1},
      {"LUT 5 Intensity", continuous, -150, 150, 100, 0},
      {"LUT 5 Enabled", boolean, 0, 0, 1, 0},
      {"LUT 5 Mix Mode", integral, 0, 1, 0, 1},
      {"Solo Selector", integral, -1, 4, -1, 1},
      {"Saved Mute State", integral, 0, 31, 0, 1},
      {"Master Average", continuous, 0, 150, 100, 0},
      {"Master All", continuous, 0, 150, 100, 0},
      {"Protect Skin Tones", continuous, 0, 100, 0, 0},
      {"Boost Skin Tones", continuous, -100, 100, 0, 0},
      {"Skin Tone Hue", continuous, -100, 100, 0, 0},
  };
  ASSERT_EQ(t.component->get_parameter_count(), 23);
  for (int i = 0; i < 23; ++i) {
    const row& r = rows[i];
    SCOPED_TRACE(r.name);
    auto p = t.component->get_parameter(i);
    EXPECT_EQ(p->get_name(), r.name);
    EXPECT_EQ(p->get_flags(), r.flags);
    const param_value pv = p->get_param_value();
    ASSERT_EQ(pv.type, r.type);
    // Integral parameters store their range as ints, so each row's floats are converted first,
    // e.g. -1 for the Solo Selector minimum.
    if (r.type == continuous) {
      EXPECT_EQ(pv.min.f, r.min);
      EXPECT_EQ(pv.max.f, r.max);
      EXPECT_EQ(pv.value.f, r.def);
    } else if (r.type == integral) {
      EXPECT_EQ(pv.min.i, int(r.min));
      EXPECT_EQ(pv.max.i, int(r.max));
      EXPECT_EQ(pv.value.i, int(r.def));
    } else {
      EXPECT_EQ(pv.value.b, r.def != 0);
    }
  }
  EXPECT_TRUE(t.component->has_bypass());
}

TEST(Tavrin, QueryInterface) {
  component_with_host t;
  iobject* out = nullptr;
  EXPECT_TRUE(t.component->query_interface("lut_exporter", &out));
  // Each returned pointer must equal the one reached through that specific base, since with
  // several bases the base subobjects can lie at different addresses.
  EXPECT_EQ(out, static_cast<iobject*>(static_cast<lut_exporter*>(t.component.get())));
  EXPECT_TRUE(t.component->query_interface("ccomponent_v1", &out));
  EXPECT_EQ(out, static_cast<iobject*>(static_cast<ccomponent_v1*>(t.component.get())));
  EXPECT_FALSE(t.component->query_interface("chost_v1", &out));
  EXPECT_FALSE(t.component->query_interface("lut_exporter", nullptr));
}

TEST(Tavrin, FactoryMakesAProductComponent) {
  std::unique_ptr<ccomponent_v1> c(create_ccomponent());
  EXPECT_NE(dynamic_cast<tavrin*>(c.get()), nullptr);
}

TEST(Tavrin, FreshComponentAppliesTheIdentity) {
  component_with_host t;
  argb_float out;
  // Pixels are passed as a, r, g, b. The second pixel shows alpha passing through unclamped (2.0)
  // while colours are clamped into [0, 1] and NaN becomes 0.
  t.component->process_pixel(0, 0, {0.7f, 0.25f, 0.5f, 0.75f}, out);
  EXPECT_EQ(out.a, 0.7f);
  EXPECT_EQ(out.r, 0.25f);
  EXPECT_EQ(out.g, 0.5f);
  EXPECT_EQ(out.b, 0.75f);
  t.component->process_pixel(0, 0, {2.0f, 1.5f, -1.0f, std::nanf("")}, out);
  EXPECT_EQ(out.a, 2.0f);
  EXPECT_EQ(out.r, 1.0f);
  EXPECT_EQ(out.g, 0.0f);
  EXPECT_EQ(out.b, 0.0f);
}

TEST(Tavrin, LoadMixesAtOnceAndRenderSetupMixesOnlyAfterChanges) {
  component_with_host t;
  tavrin& c = *t.component;
  ASSERT_TRUE(c.load_lut(lut_fixture("two_point.cube"), 0));
  lut_grid slot;
  ASSERT_TRUE(read_lut_file(lut_fixture("two_point.cube"), slot));
  // One enabled sum-mode slot at intensity 100 mixes to exactly the slot's own table.
  EXPECT_TRUE(same_table(c.mixed_lut()->grid, slot)) << "one sum slot at 100 is the slot";
  EXPECT_TRUE(c.lut_loaded(0));
  EXPECT_EQ(c.lut_path(0), lut_fixture("two_point.cube"));

  const auto before = c.mixed_lut();
  set_int(c, "LUT 1 Mix Mode", 1);  // average group at 100: the same table, mixed again
  render_setup(c);
  const auto after_change = c.mixed_lut();
  // A parameter change followed by a set-up publishes a new table with a new generation; a second
  // set-up with nothing changed keeps it.
  EXPECT_NE(after_change->generation, before->generation);
  render_setup(c);
  EXPECT_EQ(c.mixed_lut()->generation, after_change->generation) << "second set-up mixed again";

  set_int(c, "LUT 1 Mix Mode", 0);  // the sum group at 50 moves halfway
  set_float(c, "LUT 1 Intensity", 50.0f);
  render_setup(c);
  const lut_grid id = test::identity_grid();
  // Node 4912 is the last of 17^3 nodes. A sum slot at 50 moves each node halfway from the
  // identity: identity g 0.4 and slot g 0.8 give 0.6.
  for (std::size_t n : {0ul, 1000ul, 4912ul})
    EXPECT_NEAR(c.mixed_lut()->grid.nodes[n].g, (slot.nodes[n].g - id.nodes[n].g) * 0.5f + id.nodes[n].g,
                1e-6f);
}

TEST(Tavrin, UnchangedSetupKeepsTheTableAndEqualsAFreshMix) {
  component_with_host t;
  tavrin& c = *t.component;
  ASSERT_TRUE(c.load_lut(lut_fixture("two_point.cube"), 1));
  set_float(c, "Boost Skin Tones", 40.0f);
  set_float(c, "Skin Tone Hue", -30.0f);
  set_float(c, "Protect Skin Tones", 70.0f);
  render_setup(c);
  const auto first = c.mixed_lut();
  // A host frame set-up: every value set again, unchanged.
  for (int i = 0; i < c.get_parameter_count(); ++i) {
    auto p = c.get_parameter(i);
    p->set_param_value(p->get_param_value(), true);
  }
  render_setup(c);
  EXPECT_EQ(c.mixed_lut()->generation, first->generation);
  c.mix_luts();  // forced: same bits
  EXPECT_TRUE(same_table(c.mixed_lut()->grid, first->grid));
}

// While bypassed, even a fresh load shows the identity; the loaded look appears once the bypass is
// switched off, and disappears again when it is switched back on.
TEST(Tavrin, GlobalBypassShowsTheIdentityAlsoForLoads) {
  component_with_host t;
  tavrin& c = *t.component;
  const lut_grid id = test::identity_grid();
  set_bool(c, "Global Bypass", true);
  render_setup(c);
  ASSERT_TRUE(c.load_lut(lut_fixture("two_point.cube"), 0));
  EXPECT_TRUE(same_table(c.mixed_lut()->grid, id));
  set_bool(c, "Global Bypass", false);
  render_setup(c);
  EXPECT_FALSE(same_table(c.mixed_lut()->grid, id));
  set_bool(c, "Global Bypass", true);
  render_setup(c);
  EXPECT_TRUE(same_table(c.mixed_lut()->grid, id));
}

TEST(Tavrin, DisabledSlotIsStoredButShowsOnlyWhenEnabled) {
  component_with_host t;
  tavrin& c = *t.component;
  set_bool(c, "LUT 3 Enabled", false);
  render_setup(c);
  ASSERT_TRUE(c.load_lut(lut_fixture("two_point.3dl"), 2));
  EXPECT_TRUE(same_table(c.mixed_lut()->grid, test::identity_grid()));
  set_bool(c, "LUT 3 Enabled", true);
  render_setup(c);
  EXPECT_TRUE(same_table(c.mixed_lut()->grid, *c.slot_lut(2)));
}

// A slot index past the five slots, a missing file and an unknown extension return false, while
// malformed contents throw lut_error; in every case the published mixed table, the slot table and
// the path stay the same objects.
TEST(Tavrin, FailedLoadsChangeNothing) {
  component_with_host t;
  tavrin& c = *t.component;
  ASSERT_TRUE(c.load_lut(lut_fixture("two_point.cube"), 0));
  const auto mixed = c.mixed_lut();
  const auto slot = c.slot_lut(0);
  EXPECT_FALSE(c.load_lut(lut_fixture("two_point.cube"), 5));
  EXPECT_FALSE(c.load_lut(lut_fixture("missing.cube"), 0));
  EXPECT_FALSE(c.load_lut(lut_fixture("two_point.txt"), 0));
  EXPECT_THROW(c.load_lut(lut_fixture("too_few.cube"), 0), lut_error);
  EXPECT_THROW(c.load_lut(lut_fixture("huge_values.3dl"), 0), lut_error);
  EXPECT_EQ(c.mixed_lut(), mixed);
  EXPECT_EQ(c.slot_lut(0), slot);
  EXPECT_EQ(c.lut_path(0), lut_fixture("two_point.cube"));
}

// The initialise event resets the slot and the mixed table to the identity, while lut_loaded and
// lut_path still report the earlier load.
TEST(Tavrin, InitialiseEventResetsTablesButKeepsNames) {
  component_with_host t;
  tavrin& c = *t.component;
  ASSERT_TRUE(c.load_lut(lut_fixture("two_point.cube"), 3));
  c.notify(event{event_initialize, invalid_uid, {}, {}});
  EXPECT_TRUE(same_table(*c.slot_lut(3), test::identity_grid()));
  EXPECT_TRUE(same_table(c.mixed_lut()->grid, test::identity_grid()));
  EXPECT_TRUE(c.lut_loaded(3));
  EXPECT_EQ(c.lut_path(3), lut_fixture("two_point.cube"));
}

TEST(Tavrin, GetLutHandsOutTheMixedTable) {
  component_with_host t;
  tavrin& c = *t.component;
  // A null output is refused before anything is copied.
  EXPECT_FALSE(c.get_lut(nullptr));
  ASSERT_TRUE(c.load_lut(lut_fixture("two_point.cube"), 0));
  lut_argb_variable out;
  // Stale edge and title are set beforehand to show that get_lut overwrites them: edge becomes 17
  // and the title empty.
  out.edge = 3;
  out.title = "old";
  ASSERT_TRUE(c.get_lut(&out));
  EXPECT_EQ(out.edge, 17u);
  EXPECT_EQ(out.title, "");
  ASSERT_EQ(out.nodes.size(), lut_node_count);
  EXPECT_EQ(0, std::memcmp(out.nodes.data(), c.mixed_lut()->grid.nodes.data(), sizeof(lut_grid::nodes)));
}

// The factory ignores the component it is given and returns a fresh fake view on each call.
std::shared_ptr<iview_v1> make_fake_view(std::weak_ptr<icomponent_v1>) {
  return std::make_shared<test::fake_view>();
}

class TavrinView : public ::testing::Test {
 protected:
  void SetUp() override { set_tavrin_view_factory(make_fake_view); }
  void TearDown() override { set_tavrin_view_factory(nullptr); }
};

TEST_F(TavrinView, EveryCreateViewMakesANewOneAndKeepsTheNewest) {
  component_with_host t;
  const auto first = t.component->create_view();
  const auto second = t.component->create_view();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(t.component->get_view(), second);
  // create_view needs the component to be owned by a shared_ptr; a tavrin on the stack throws
  // std::bad_weak_ptr instead.
  tavrin unowned;
  EXPECT_THROW(unowned.create_view(), std::bad_weak_ptr);
}

// Previews reach only an open view. The event was built from the shared pointer, yet after the
// reset it delivers nothing, so it holds the image without keeping it alive.
TEST_F(TavrinView, RenderEventHandsTheOutputToAnOpenEditor) {
  component_with_host t;
  auto view = std::static_pointer_cast<test::fake_view>(t.component->create_view());
  auto preview = std::make_shared<image>();
  event e{event_render, invalid_uid, {}, preview};
  t.component->notify(e);  // closed: nothing
  view->open_ = true;
  t.component->notify(e);
  ASSERT_EQ(view->previews.size(), 1u);
  EXPECT_EQ(view->previews[0], preview.get());
  preview.reset();
  t.component->notify(e);  // expired image: nothing
  EXPECT_EQ(view->previews.size(), 1u);
}

// No factory is installed in this test, so create_view returns null and a render event with a live
// image still has nowhere to go.
TEST(TavrinNoEditor, CreateViewWithoutFactoryIsEmptyAndRenderEventsAreIgnored) {
  component_with_host t;
  EXPECT_EQ(t.component->create_view(), nullptr);
  auto preview = std::make_shared<image>();
  t.component->notify(event{event_render, invalid_uid, {}, preview});  // no view: no crash
}

// Rows are laid out r, g, b, a while process_pixel takes a, r, g, b, hence the reordered
// arguments. Float inputs range over [-0.1, 1.1] so that clamping is exercised too.
TEST(Tavrin, RowEntryPointsMatchProcessPixel) {
  component_with_host t;
  tavrin& c = *t.component;
  ASSERT_TRUE(c.load_lut(lut_fixture("two_point.cube"), 0));
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> u(-0.1f, 1.1f);
  std::vector<float> row(4 * 257);
  for (auto& v : row) v = u(rng);
  std::vector<float> out(row.size());
  c.process_row_rgba32f(row.data(), out.data(), 257);
  std::vector<std::uint16_t> row16(row.size()), out16(row.size());
  // Each 16-bit input is the low 16 bits of a random number, so the full range of codes can occur.
  for (std::size_t i = 0; i < row.size(); ++i) row16[i] = static_cast<std::uint16_t>(rng());
  c.process_row_rgba16(row16.data(), out16.data(), 257);
  for (std::size_t x = 0; x < 257; ++x) {
    // Each row result must equal, bit for bit, what process_pixel gives for the same converted
    // input, at any pixel position x.
    const float* p = &row[4 * x];
    argb_float px;
    c.process_pixel(x, 0,
                    {rgba32f_input(p[3]), rgba32f_input(p[0]), rgba32f_input(p[1]), rgba32f_input(p[2])}, px);
    ASSERT_EQ(out[4 * x], px.r);
    ASSERT_EQ(out[4 * x + 1], px.g);
    ASSERT_EQ(out[4 * x + 2], px.b);
    ASSERT_EQ(out[4 * x + 3], px.a);
    const std::uint16_t* q = &row16[4 * x];
    c.process_pixel(x, 0, {rgba16_input(q[3]), rgba16_input(q[0]), rgba16_input(q[1]), rgba16_input(q[2])},
                    px);
    ASSERT_EQ(out16[4 * x], rgba16_output(px.r));
    ASSERT_EQ(out16[4 * x + 3], rgba16_output(px.a));
  }
}

}  // namespace
}  // namespace kv1
