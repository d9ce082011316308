#include <kv1/lut_apply.h>
#include <kv1/lut_mix.h>
#include <kv1/skintone_data.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace kv1 {
namespace {

constexpr float top = 1023.0f / 1024.0f;  // 0.999023

TEST(SkinToneMasks, StatedRows) {
  struct row {
    std::size_t r, g, b;
    float s, e;
  };
  const row rows[] = {
      {14, 10, 8, 0, 0},
      {12, 8, 6, 0, 0},
      {10, 7, 5, 0, 0},
      {4, 8, 14, 1, 1},
      {0, 0, 0, 0.8902f, 0.9412f},
      {8, 8, 8, 0.8745f, 0.7843f},
      {16, 0, 0, 0.5176f, 0.5412f},
      {16, 16, 16, 0.9765f, 0.9843f},
  };
  for (const row& w : rows) {
    const std::size_t n = lut_index(w.r, w.g, w.b);
    EXPECT_NEAR(lut_masks::select_skintones[n], w.s, 0.0000501f) << w.r << " " << w.g << " " << w.b;
    EXPECT_NEAR(lut_masks::select_skintones_extreme[n], w.e, 0.0000501f) << w.r << " " << w.g << " " << w.b;
  }
}

TEST(SkinToneMasks, StatedProperties) {
  int zeros = 0, s_ones = 0, e_ones = 0, e_at_or_below = 0;
  std::size_t lo[3] = {99, 99, 99}, hi[3] = {0, 0, 0};
  for (std::size_t n = 0; n < lut_node_count; ++n) {
    const float s = lut_masks::select_skintones[n], e = lut_masks::select_skintones_extreme[n];
    for (float v : {s, e}) {
      ASSERT_GE(v, 0.0f);
      ASSERT_LE(v, 1.0f);
      ASSERT_EQ(v, std::round(v * 255.0f) / 255.0f) << n;  // a multiple of 1/255
    }
    ASSERT_EQ(s == 0.0f, e == 0.0f) << n;
    if (s == 0.0f) {
      ++zeros;
      const std::size_t c[3] = {n / 289, n / 17 % 17, n % 17};
      for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
    }
    s_ones += s == 1.0f;
    e_ones += e == 1.0f;
    e_at_or_below += e <= s;
  }
  EXPECT_EQ(zeros, 643);
  EXPECT_EQ(lo[0], 3u);
  EXPECT_EQ(hi[0], 16u);
  EXPECT_EQ(lo[1], 0u);
  EXPECT_EQ(hi[1], 14u);
  EXPECT_EQ(lo[2], 0u);
  EXPECT_EQ(hi[2], 13u);
  EXPECT_EQ(s_ones, 2087);
  EXPECT_EQ(e_ones, 2038);
  EXPECT_EQ(e_at_or_below, 4794);
}

// Both masks are smooth fields: no node differs much from its neighbours along an axis.
// The reference rows and a neutral axis that stays high make the masks steep in places: black
// (0.89 in S) is four steps from the nearest skin node, a mean of 0.22 per step, and greys
// held at 0.87 lie three steps from skin nodes near black and near white, 0.29 per step. The
// bound leaves about a tenth above that; a lone spike (a reference value forced in among
// other values) steps by far more, up to 0.9.
TEST(SkinToneMasks, NeighbouringNodesDifferLittle) {
  constexpr float largest_step = 0.32f;
  for (const auto* mask : {&lut_masks::select_skintones, &lut_masks::select_skintones_extreme}) {
    SCOPED_TRACE(mask == &lut_masks::select_skintones ? "S" : "E");
    float largest = 0;
    std::size_t from = 0, to = 0;
    for (std::size_t r = 0; r < lut_edge; ++r)
      for (std::size_t g = 0; g < lut_edge; ++g)
        for (std::size_t b = 0; b < lut_edge; ++b) {
          const std::size_t n = lut_index(r, g, b);
          const std::size_t next[3] = {r + 1 < lut_edge ? lut_index(r + 1, g, b) : n,
                                       g + 1 < lut_edge ? lut_index(r, g + 1, b) : n,
                                       b + 1 < lut_edge ? lut_index(r, g, b + 1) : n};
          for (std::size_t m : next) {
            const float step = std::fabs((*mask)[n] - (*mask)[m]);
            if (step > largest) largest = step, from = n, to = m;
          }
        }
    EXPECT_LE(largest, largest_step) << "between nodes " << from << " and " << to;
    EXPECT_GT(largest, 0.0f);
  }
}

// Greys are far from skin tones: no node of the neutral axis is nearer to them than
// mid-grey, a reference row (S 0.8745, E 0.7843).
TEST(SkinToneMasks, NeutralAxisStaysFarFromSkin) {
  const std::size_t mid = lut_index(8, 8, 8);
  for (std::size_t k = 0; k < lut_edge; ++k) {
    const std::size_t n = lut_index(k, k, k);
    const auto& s = lut_masks::select_skintones;
    const auto& e = lut_masks::select_skintones_extreme;
    EXPECT_GE(s[n], s[mid]) << k;
    EXPECT_GE(e[n], e[mid]) << k;
  }
}

// "Protect Skin Tones" on a grey ramp: a look that moves every grey (contrast and a warm
// cast) must mostly survive, at every protection level, on every grey between the nodes
// too (the apply interpolates between the neutral axis and the nodes around it).
TEST(SkinToneProtect, GreyRampKeepsMostOfTheLook) {
  lut_grid look;
  for (std::size_t n = 0; n < lut_node_count; ++n) {
    const argb_float id = identity_node(n);
    auto contrast = [](float v) { return std::clamp((v - 0.5f) * 1.25f + 0.5f, 0.0f, 1.0f); };
    look.nodes[n] = {1.0f, std::min(contrast(id.r) + 0.06f, 1.0f), contrast(id.g),
                     std::max(contrast(id.b) - 0.06f, 0.0f)};
  }
  mix_tables tables;
  tables.slots[0] = look.nodes.data();
  tables.sonnenbrand = skintone_lut_sonnenbrand_data.data();
  tables.gelbsucht = skintone_lut_gelbsucht_data.data();
  tables.select_skintones = lut_masks::select_skintones.data();
  tables.select_skintones_extreme = lut_masks::select_skintones_extreme.data();
  mix_settings settings;
  settings.member[0] = true;
  settings.mix_mode[0] = mix_mode::average;
  settings.intensity[0] = 100.0f;
  lut_grid unprotected;
  mix_lut_tables(tables, settings, unprotected.nodes.data());

  struct row {
    float protect;
    double least_kept;  // of the look's change, on every grey of the ramp
    double mean_kept;
  };
  const row rows[] = {{25.0f, 0.85, 0.9}, {50.0f, 0.75, 0.8}, {75.0f, 0.7, 0.75}, {100.0f, 0.65, 0.7}};
  for (const row& w : rows) {
    SCOPED_TRACE(testing::Message() << "Protect Skin Tones " << w.protect);
    settings.protect_skin = w.protect;
    lut_grid protected_look;
    mix_lut_tables(tables, settings, protected_look.nodes.data());
    double sum = 0, least = 1;
    float least_at = 0;
    constexpr int steps = 256;
    for (int i = 0; i < steps; ++i) {
      const float v = static_cast<float>(i) / (steps - 1);
      const argb_float grey{1.0f, v, v, v};
      argb_float full, kept;
      apply_lut_pixel(unprotected.nodes.data(), grey, full);
      apply_lut_pixel(protected_look.nodes.data(), grey, kept);
      // The part of the look's change that survives, measured along that change.
      const double dr = full.r - v, dg = full.g - v, db = full.b - v;
      const double length2 = dr * dr + dg * dg + db * db;
      ASSERT_GT(length2, 0.03 * 0.03) << v;  // the look moves every grey
      const double fraction = ((kept.r - v) * dr + (kept.g - v) * dg + (kept.b - v) * db) / length2;
      sum += fraction;
      if (fraction < least) least = fraction, least_at = v;
    }
    EXPECT_GE(least, w.least_kept) << "grey " << least_at;
    EXPECT_GE(sum / steps, w.mean_kept);
  }
}

TEST(SkinToneTargets, StatedRows) {
  struct row {
    const std::array<argb_float, lut_node_count>* table;
    std::size_t r, g, b;
    argb_float want;
  };
  const auto* gelb = &skintone_lut_gelbsucht_data;
  const auto* sonn = &skintone_lut_sonnenbrand_data;
  const row rows[] = {
      {gelb, 0, 0, 0, {1, 0, 0.0664f, 0}},
      {gelb, 8, 8, 8, {1, 0.5f, 0.6289f, 0.5f}},
      {gelb, 14, 10, 8, {1, 0.875f, 0.7812f, 0.5f}},
      {gelb, 16, 11, 9, {1, top, 0.8516f, 0.5625f}},
      {gelb, 16, 16, 16, {1, top, top, top}},
      {sonn, 0, 0, 0, {1, 0, 0, 0}},
      {sonn, 8, 8, 8, {1, 0.5f, 0.4219f, 0.5f}},
      {sonn, 14, 10, 8, {1, 0.875f, 0.5312f, 0.5f}},
      {sonn, 14, 11, 9, {1, 0.875f, 0.5898f, 0.5625f}},
      {sonn, 16, 16, 16, {1, top, 0.9258f, top}},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(testing::Message() << (w.table == gelb ? "gelbsucht " : "sonnenbrand ") << w.r << " " << w.g
                                    << " " << w.b);
    const argb_float& n = (*w.table)[lut_index(w.r, w.g, w.b)];
    EXPECT_EQ(n.a, 1.0f);
    // The rows are given to four decimals: half a unit of the last decimal, plus float error.
    EXPECT_NEAR(n.r, w.want.r, 0.0000501f);
    EXPECT_NEAR(n.g, w.want.g, 0.0000501f);
    EXPECT_NEAR(n.b, w.want.b, 0.0000501f);
  }
}

TEST(SkinToneTargets, GreenMovesOffItsPlaneWithOneLargestChange) {
  struct target {
    const std::array<argb_float, lut_node_count>* table;
    int sign;
    std::size_t flat_plane;
    std::size_t peak;
    float largest;
  };
  const target targets[] = {
      {&skintone_lut_gelbsucht_data, 1, 16, lut_index(16, 11, 9), 0.1641f},
      {&skintone_lut_sonnenbrand_data, -1, 0, lut_index(14, 11, 9), 0.0977f},
  };
  for (const target& t : targets) {
    float largest = 0;
    std::size_t at = 0;
    for (std::size_t n = 0; n < lut_node_count; ++n) {
      const argb_float id = identity_node(n);
      const argb_float& v = (*t.table)[n];
      const std::size_t r = n / 289, g = n / 17 % 17, b = n % 17;
      EXPECT_EQ(v.a, 1.0f);
      EXPECT_EQ(v.r, r == 16 ? top : id.r);
      EXPECT_EQ(v.b, b == 16 ? top : id.b);
      if (g == t.flat_plane) continue;
      ASSERT_EQ(v.g * 256.0f, std::round(v.g * 256.0f)) << n;  // multiples of 1/256
      const float change = t.sign * (v.g - id.g);
      ASSERT_GT(change, 0.0f) << n;
      ASSERT_GE(v.g, 0.0f);
      ASSERT_LT(v.g, 1.0f);
      if (change > largest) largest = change, at = n;
    }
    EXPECT_EQ(at, t.peak);
    EXPECT_NEAR(largest, t.largest, 0.0000501f);
  }
}

}  // namespace
}  // namespace kv1
