/*
 * Checks mix_lut_tables, which builds one grid from the identity, the loaded slot tables, the
 * built-in skin-tone tables and masks, under the values of mix_settings. The fixture gives each
 * slot a distinct grid and points a mix_tables at the slots and at the skin-tone data, and mix()
 * runs the mixer into a fresh grid. Most expectations are rebuilt in double as the identity node
 * plus weighted differences, clamped to [0, 1] with alpha 1, and compared within 2e-6. The boost
 * table builder and mix_settings::same_as are checked on their own.
 */
#include <kv1/lut_mix.h>
#include <kv1/skintone_data.h>

#include "test_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace kv1 {
namespace {

class LutMix : public ::testing::Test {
 protected:
  LutMix() {
    for (std::size_t i = 0; i < lut_slot_count; ++i) {
      // The seeds 100 + i give each slot different contents, so a wrong weight on any slot shows
      // in the result.
      slot[i] = test::distinct_grid(100 + static_cast<std::uint32_t>(i));
      // tables holds pointers into slot, so the two members must stay together in one fixture
      // object.
      tables.slots[i] = slot[i].nodes.data();
    }
    tables.sonnenbrand = skintone_lut_sonnenbrand_data.data();
    tables.gelbsucht = skintone_lut_gelbsucht_data.data();
    tables.select_skintones = lut_masks::select_skintones.data();
    tables.select_skintones_extreme = lut_masks::select_skintones_extreme.data();
  }
  lut_grid mix(const mix_settings& s) {
    lut_grid out;
    mix_lut_tables(tables, s, out.nodes.data());
    return out;
  }
  static float clamp01(float x) { return std::min(1.0f, std::max(0.0f, x)); }

  lut_grid slot[lut_slot_count];
  mix_tables tables;
};

// The colour channels need only come within tol, but alpha must be exactly 1 at every node.
void expect_near_grid(const lut_grid& got, const std::function<argb_float(std::size_t)>& want, float tol) {
  for (std::size_t n = 0; n < lut_node_count; ++n) {
    const argb_float w = want(n);
    ASSERT_NEAR(got.nodes[n].r, w.r, tol) << n;
    ASSERT_NEAR(got.nodes[n].g, w.g, tol) << n;
    ASSERT_NEAR(got.nodes[n].b, w.b, tol) << n;
    ASSERT_EQ(got.nodes[n].a, 1.0f) << n;
  }
}

TEST_F(LutMix, NothingLoadedGivesTheIdentityExactly) {
  const lut_grid id = test::identity_grid();
  mix_settings s;
  s.intensity.fill(100.0f);  // intensities alone do nothing without members
  // Compares the whole grid byte for byte, so even a zero-weight pass that rounds differently
  // would be caught.
  EXPECT_EQ(0, std::memcmp(mix(s).nodes.data(), id.nodes.data(), sizeof id.nodes));
}

TEST_F(LutMix, GroupsWeightsAndMasters) {
  struct row {
    const char* name;
    mix_settings s;
    // Each row lists only the members that should contribute; every other slot is expected to add
    // nothing.
    std::vector<std::pair<std::size_t, double>> weights;  // slot, expected weight
  };
  auto settings = [](std::initializer_list<std::tuple<std::size_t, mix_mode, float>> members, float avg,
                     float all) {
    mix_settings s;
    for (auto [i, mode, inten] : members) {
      s.member[i] = true;
      s.mix_mode[i] = mode;
      s.intensity[i] = inten;
    }
    s.master_average = avg;
    s.master_all = all;
    return s;
  };
  constexpr mix_mode avg_mode = mix_mode::average, sum_mode = mix_mode::sum;
  const row rows[] = {
      {"one average slot at 100", settings({{0, avg_mode, 100.0f}}, 100, 100), {{0, 1.0}}},
      {"one sum slot at 50", settings({{1, sum_mode, 50.0f}}, 100, 100), {{1, 0.5}}},
      {"average 100 and 50 share 2/3 and 1/3",
       settings({{0, avg_mode, 100.0f}, {2, avg_mode, 50.0f}}, 100, 100),
       {{0, 2.0 / 3.0}, {2, 1.0 / 3.0}}},
      {"average group at 0 adds nothing, sum still mixes",
       settings({{0, avg_mode, 0.0f}, {3, sum_mode, 40.0f}}, 100, 100),
       {{3, 0.4}}},
      {"negative intensity pushes away", settings({{4, avg_mode, -100.0f}}, 100, 100), {{4, -1.0}}},
      {"master average scales only the average group",
       settings({{0, avg_mode, 100.0f}, {1, sum_mode, 100.0f}}, 50, 100),
       {{0, 0.5}, {1, 1.0}}},
      {"master all scales both groups",
       settings({{0, avg_mode, 100.0f}, {1, sum_mode, 100.0f}}, 100, 50),
       {{0, 0.5}, {1, 0.5}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const lut_grid got = mix(r.s);
    expect_near_grid(
        got,
        [&](std::size_t n) {
          // Expected node: the identity plus each listed slot's difference from the identity times
          // its weight, summed in double and then clamped to [0, 1].
          argb_float id = identity_node(n);
          double v[3] = {id.r, id.g, id.b};
          for (auto [i, w] : r.weights) {
            v[0] += (slot[i].nodes[n].r - id.r) * w;
            v[1] += (slot[i].nodes[n].g - id.g) * w;
            v[2] += (slot[i].nodes[n].b - id.b) * w;
          }
          return argb_float{1.0f, clamp01(float(v[0])), clamp01(float(v[1])), clamp01(float(v[2]))};
        },
        2e-6f);
  }
}

TEST_F(LutMix, NonMembersContributeNothing) {
  mix_settings s;
  s.intensity.fill(100.0f);
  // mix_mode alone does not make a slot count: member stays false for all five.
  s.mix_mode = {mix_mode::average, mix_mode::sum, mix_mode::average, mix_mode::sum,
                mix_mode::average};  // members all off: loaded-but-disabled or unloaded
  const lut_grid id = test::identity_grid();
  EXPECT_EQ(0, std::memcmp(mix(s).nodes.data(), id.nodes.data(), sizeof id.nodes));
}

TEST(BoostTable, DocumentedNodeAndGreyScaling) {
  std::vector<argb_float> boost(lut_node_count);
  std::vector<float> no_weight(lut_node_count, 0.0f);
  make_boost_table(1.0f, no_weight.data(), boost.data());  // B = 100, E = 0
  const argb_float n = boost[lut_index(14, 10, 8)];
  EXPECT_EQ(n.a, 1.0f);
  EXPECT_EQ(n.r, 1.0f);
  EXPECT_NEAR(n.g, 149.332f / 255.0f, 1e-5f);               // about 0.586
  EXPECT_NEAR(n.b, 96.0f / 255.0f, 1e-5f);                  // about 0.376
  make_boost_table(0.01f, no_weight.data(), boost.data());  // k = 0: only the 256/255 scaling
  // With k = 0 only the 256/255 scaling remains, so the identity value 8/16 = 0.5 becomes 128/255.
  EXPECT_FLOAT_EQ(boost[lut_index(8, 8, 8)].g, 128.0f / 255.0f);
  // Zero scales to zero under any factor.
  EXPECT_EQ(boost[lut_index(0, 0, 0)].r, 0.0f);
}

TEST_F(LutMix, BoostThresholdAndPass) {
  const lut_grid id = test::identity_grid();
  mix_settings s;
  s.boost_skin = 0.05f;  // |b| below 0.001: no Boost pass
  EXPECT_EQ(0, std::memcmp(mix(s).nodes.data(), id.nodes.data(), sizeof id.nodes));
  s.boost_skin = 1.0f;  // k = 0, the pass still runs
  // Node (8, 8, 8) shows the pass ran: the identity's 0.5 became 128/255.
  EXPECT_FLOAT_EQ(mix(s).nodes[lut_index(8, 8, 8)].r, 128.0f / 255.0f);
}

TEST_F(LutMix, SkinToneHueUsesTheTargetWeightedByTheExtremeMask) {
  const float* e = lut_masks::select_skintones_extreme.data();
  for (float hue : {-50.0f, 50.0f}) {
    SCOPED_TRACE(hue);
    mix_settings s;
    s.skin_hue = hue;
    // A negative hue selects the sonnenbrand table and a positive one the gelbsucht table.
    const argb_float* target =
        hue < 0 ? skintone_lut_sonnenbrand_data.data() : skintone_lut_gelbsucht_data.data();
    expect_near_grid(
        mix(s),
        [&](std::size_t n) {
          const argb_float id = identity_node(n);
          // At a hue of magnitude 50 the test expects the target weighted by half of one minus the
          // extreme mask, so nodes where the mask is 1 stay at the identity.
          const double w = (1.0 - e[n]) * 0.5;
          return argb_float{1.0f, clamp01(float(id.r + (target[n].r - id.r) * w)),
                            clamp01(float(id.g + (target[n].g - id.g) * w)),
                            clamp01(float(id.b + (target[n].b - id.b) * w))};
        },
        2e-6f);
  }
}

TEST_F(LutMix, ProtectTakesTheLookOffSkinTones) {
  mix_settings s;
  s.member[0] = true;
  s.mix_mode[0] = mix_mode::average;
  s.intensity[0] = 100.0f;
  // The look alone, a single average slot at full weight, is the baseline that Protect is measured
  // against.
  const lut_grid look = mix(s);
  const float* soft = lut_masks::select_skintones.data();
  const float* extreme = lut_masks::select_skintones_extreme.data();
  s.protect_skin = 100.0f;
  const lut_grid full = mix(s);
  int untouched_skin = 0;
  for (std::size_t n = 0; n < lut_node_count; ++n) {
    const argb_float id = identity_node(n);
    // Where the extreme mask is 0, full protection must give the identity exactly; where it is 1,
    // the look is kept exactly.
    if (extreme[n] == 0.0f) {
      EXPECT_EQ(full.nodes[n].g, id.g) << n;  // the skin table: the identity here
      ++untouched_skin;
    }
    if (extreme[n] == 1.0f) {
      EXPECT_EQ(full.nodes[n].g, look.nodes[n].g) << n;
    }
  }
  // The number of nodes the extreme mask holds at exactly 0.
  EXPECT_EQ(untouched_skin, 643);
  s.protect_skin = 50.0f;  // the mask is S itself
  expect_near_grid(
      mix(s),
      [&](std::size_t n) {
        const argb_float id = identity_node(n);
        const double k = soft[n];
        // At 50 the result blends the look m towards the identity by 1 - k, so a soft-mask value
        // of 1 keeps the look and 0 gives the identity.
        auto f = [&](float skin, float m) { return float(m + (skin - m) * (1.0 - k)); };
        return argb_float{1.0f, f(id.r, look.nodes[n].r), f(id.g, look.nodes[n].g), f(id.b, look.nodes[n].b)};
      },
      2e-6f);
  s.protect_skin = 0.05f;  // p below 0.001: no Protect pass
  EXPECT_EQ(0, std::memcmp(mix(s).nodes.data(), look.nodes.data(), sizeof look.nodes));
}

// same_as compares every value exactly: one float off by an ulp, one flag or one sign of zero is
// enough to differ.
TEST(MixSettings, SameAsComparesEveryValueExactly) {
  mix_settings a, b;
  EXPECT_TRUE(a.same_as(b));
  b.intensity[3] = 100.00001f;
  EXPECT_FALSE(a.same_as(b));
  b = a;
  b.member[4] = true;
  EXPECT_FALSE(a.same_as(b));
  b = a;
  b.skin_hue = -0.0f;  // different bits
  EXPECT_FALSE(a.same_as(b));
}

}  // namespace
}  // namespace kv1
