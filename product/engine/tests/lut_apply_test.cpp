#include <kv1/lut_apply.h>

#include "test_tables.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace kv1 {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

bool same_bits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

TEST(LutApply, IdentityKeepsColoursAndClampsOutOfRange) {
  const lut_grid id = test::identity_grid();
  struct row {
    argb_float in, expected;
  };
  const row rows[] = {
      {{0.5f, 0.25f, 0.5f, 0.75f}, {0.5f, 0.25f, 0.5f, 0.75f}},
      {{1.0f, 0.1f, 0.3f, 0.9f}, {1.0f, 0.1f, 0.3f, 0.9f}},
      {{2.5f, 1.5f, -0.2f, 7.0f}, {2.5f, 1.0f, 0.0f, 1.0f}},  // alpha passes unclamped
      {{1.0f, inf, -inf, 1.0f}, {1.0f, 1.0f, 0.0f, 1.0f}},
      {{nan, nan, 0.5f, nan}, {nan, 0.0f, 0.5f, 0.0f}},  // NaN colour channels count as 0
  };
  for (const row& r : rows) {
    argb_float out;
    apply_lut_pixel(id.nodes.data(), r.in, out);
    EXPECT_NEAR(out.r, r.expected.r, 1e-6f);
    EXPECT_NEAR(out.g, r.expected.g, 1e-6f);
    EXPECT_NEAR(out.b, r.expected.b, 1e-6f);
    EXPECT_TRUE(same_bits(out.a, r.in.a));
  }
}

TEST(LutApply, GridPointsReturnTheirNodeExactly) {
  const lut_grid t = test::distinct_grid();
  for (std::size_t r = 0; r < lut_edge; ++r)
    for (std::size_t g = 0; g < lut_edge; ++g)
      for (std::size_t b = 0; b < lut_edge; ++b) {
        argb_float out;
        apply_lut_pixel(t.nodes.data(), {1.0f, r / 16.0f, g / 16.0f, b / 16.0f}, out);
        const argb_float& n = t.nodes[lut_index(r, g, b)];
        ASSERT_EQ(out.r, n.r);
        ASSERT_EQ(out.g, n.g);
        ASSERT_EQ(out.b, n.b);
      }
}

TEST(LutApply, InterpolatesRedFirstThenGreenThenBlue) {
  // A table where only node (1, 0, 0) differs from 0 in red: the result along red is the
  // plain fraction, and the order of the axes shows in the last bits of a mixed position.
  const lut_grid t = test::distinct_grid(11);
  const argb_float in{1.0f, 0.03f, 0.51f, 0.97f};
  const float s[3] = {in.r * 16.0f, in.g * 16.0f, in.b * 16.0f};
  const std::size_t i[3] = {std::size_t(s[0]), std::size_t(s[1]), std::size_t(s[2])};
  const float f[3] = {s[0] - i[0], s[1] - i[1], s[2] - i[2]};
  auto n = [&](std::size_t dr, std::size_t dg, std::size_t db) {
    return t.nodes[lut_index(i[0] + dr, i[1] + dg, i[2] + db)];
  };
  auto l = [](float p, float q, float w) { return (q - p) * w + p; };
  const float e00 = l(n(0, 0, 0).g, n(1, 0, 0).g, f[0]);
  const float e10 = l(n(0, 1, 0).g, n(1, 1, 0).g, f[0]);
  const float e01 = l(n(0, 0, 1).g, n(1, 0, 1).g, f[0]);
  const float e11 = l(n(0, 1, 1).g, n(1, 1, 1).g, f[0]);
  const float expected = l(l(e00, e10, f[1]), l(e01, e11, f[1]), f[2]);
  argb_float out;
  apply_lut_pixel(t.nodes.data(), in, out);
  EXPECT_TRUE(same_bits(out.g, expected));
}

// Pixels that reach every path: random colours, grid points, values just off the grid,
// out of range, NaN and infinities.
std::vector<float> test_channels(std::size_t count, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-0.2f, 1.2f);
  std::vector<float> v;
  for (int k = 0; k <= 16; ++k) {
    v.push_back(k / 16.0f);
    v.push_back(std::nextafter(k / 16.0f, 2.0f));
    v.push_back(std::nextafter(k / 16.0f, -1.0f));
  }
  for (float x : {nan, inf, -inf, -0.0f, 1.0f, 1e30f, -1e30f}) v.push_back(x);
  while (v.size() < count) v.push_back(u(rng));
  return v;
}

class LutRowKernels : public ::testing::TestWithParam<lut_isa> {
 protected:
  void SetUp() override {
    kernels = lut_kernels_for(GetParam());
    if (kernels == nullptr) GTEST_SKIP() << "this CPU lacks the instruction set";
  }
  const lut_row_kernels* kernels = nullptr;
  const lut_grid table = test::distinct_grid(3);
};

TEST_P(LutRowKernels, FloatRowsMatchTheFormulaBitForBit) {
  const std::vector<float> ch = test_channels(4 * 4099, 5);  // odd count: tails run too
  const std::size_t n = ch.size() / 4;
  std::vector<argb_float> in(n), out(n);
  for (std::size_t x = 0; x < n; ++x) in[x] = {ch[4 * x], ch[4 * x + 1], ch[4 * x + 2], ch[4 * x + 3]};
  kernels->argb32f(table.nodes.data(), in.data(), out.data(), n);
  std::vector<float> rgba_out(ch.size());
  kernels->rgba32f(table.nodes.data(), ch.data(), rgba_out.data(), n);
  for (std::size_t x = 0; x < n; ++x) {
    argb_float ref;
    apply_lut_pixel(table.nodes.data(), in[x], ref);
    ASSERT_TRUE(same_bits(out[x].a, ref.a) && same_bits(out[x].r, ref.r) && same_bits(out[x].g, ref.g) &&
                same_bits(out[x].b, ref.b))
        << "argb pixel " << x;
    const argb_float c{rgba32f_input(ch[4 * x + 3]), rgba32f_input(ch[4 * x]), rgba32f_input(ch[4 * x + 1]),
                       rgba32f_input(ch[4 * x + 2])};
    apply_lut_pixel(table.nodes.data(), c, ref);
    ASSERT_TRUE(same_bits(rgba_out[4 * x], ref.r) && same_bits(rgba_out[4 * x + 1], ref.g) &&
                same_bits(rgba_out[4 * x + 2], ref.b) && same_bits(rgba_out[4 * x + 3], ref.a))
        << "rgba pixel " << x << " in " << ch[4 * x] << " " << ch[4 * x + 1] << " " << ch[4 * x + 2];
  }
}

template <class T>
void expect_integer_rows_match(const lut_row_kernels& k, const lut_grid& table,
                               void (*const lut_row_kernels::*row)(const argb_float*, const T*, T*,
                                                                   std::size_t),
                               float (*input)(T), T (*output)(float), std::uint32_t max) {
  std::mt19937 rng(9);
  std::vector<T> in;
  for (std::uint32_t v = 0; v <= max; ++v)  // every value in every channel
    for (int lane = 0; lane < 4; ++lane) in.push_back(static_cast<T>(v));
  in.push_back(static_cast<T>(max));
  while (in.size() % 4 != 0 || in.size() < 4 * 1001) in.push_back(static_cast<T>(rng() % (max + 1)));
  const std::size_t n = in.size() / 4;
  std::vector<T> out(in.size());
  (k.*row)(table.nodes.data(), in.data(), out.data(), n);
  for (std::size_t x = 0; x < n; ++x) {
    const T* p = &in[4 * x];
    argb_float ref;
    apply_lut_pixel(table.nodes.data(), {input(p[3]), input(p[0]), input(p[1]), input(p[2])}, ref);
    ASSERT_EQ(out[4 * x], output(ref.r)) << "pixel " << x;
    ASSERT_EQ(out[4 * x + 1], output(ref.g)) << "pixel " << x;
    ASSERT_EQ(out[4 * x + 2], output(ref.b)) << "pixel " << x;
    ASSERT_EQ(out[4 * x + 3], output(ref.a)) << "pixel " << x;
  }
}

TEST_P(LutRowKernels, EightAndSixteenBitRowsMatchTheFormula) {
  expect_integer_rows_match<std::uint8_t>(*kernels, table, &lut_row_kernels::rgba8, rgba8_input, rgba8_output,
                                          255);
  expect_integer_rows_match<std::uint16_t>(*kernels, table, &lut_row_kernels::rgba16, rgba16_input,
                                           rgba16_output, 65535);
}

TEST_P(LutRowKernels, AllGridPointsAndInPlaceRows) {
  std::vector<float> row;
  for (std::size_t r = 0; r < lut_edge; ++r)
    for (std::size_t g = 0; g < lut_edge; ++g)
      for (std::size_t b = 0; b < lut_edge; ++b)
        row.insert(row.end(), {r / 16.0f, g / 16.0f, b / 16.0f, 0.5f});
  std::vector<float> in_place = row;
  kernels->rgba32f(table.nodes.data(), in_place.data(), in_place.data(), lut_node_count);
  for (std::size_t n = 0; n < lut_node_count; ++n) {
    ASSERT_EQ(in_place[4 * n], table.nodes[n].r);
    ASSERT_EQ(in_place[4 * n + 1], table.nodes[n].g);
    ASSERT_EQ(in_place[4 * n + 2], table.nodes[n].b);
    ASSERT_EQ(in_place[4 * n + 3], 0.5f);
  }
}

TEST_P(LutRowKernels, EightBitAlphaAndExtremesRoundTrip) {
  const lut_grid id = test::identity_grid();
  std::vector<std::uint8_t> px;
  for (int v = 0; v < 256; ++v)
    px.insert(px.end(), {std::uint8_t(v), std::uint8_t(255 - v), std::uint8_t(v), std::uint8_t(v)});
  std::vector<std::uint8_t> out(px.size());
  kernels->rgba8(id.nodes.data(), px.data(), out.data(), 256);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(out[4 * v + 3], v);  // alpha passes through
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[4 * 255], 255);
}

INSTANTIATE_TEST_SUITE_P(Isa, LutRowKernels, ::testing::Values(lut_isa::scalar, lut_isa::sse2, lut_isa::avx2),
                         [](const auto& case_info) {
                           switch (case_info.param) {
                             case lut_isa::scalar:
                               return std::string("scalar");
                             case lut_isa::sse2:
                               return std::string("sse2");
                             default:
                               return std::string("avx2");
                           }
                         });

TEST(LutConversions, FollowTheRenderLoop) {
  EXPECT_EQ(rgba8_input(255), 1.0f);
  EXPECT_EQ(rgba8_input(128), 128.0f / 255.0f);
  EXPECT_EQ(rgba16_input(65535), 1.0f);
  EXPECT_EQ(rgba32f_input(1.5f), 1.0f);
  EXPECT_EQ(rgba32f_input(-0.2f), 0.0f);
  EXPECT_TRUE(std::isnan(rgba32f_input(nan)));
  EXPECT_EQ(rgba8_output(0.5f), 128);  // 127.5 rounds away from zero
  EXPECT_EQ(rgba16_output(1.0f), 65535);
  EXPECT_EQ(rgba8_output(-0.001f), 0);
}

}  // namespace
}  // namespace kv1
