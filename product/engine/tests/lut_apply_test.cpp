/*
 * Checks the colour-table lookup two ways: the per-pixel formula apply_lut_pixel against
 * hand-built expectations, and then every row kernel against that formula bit for bit. The first
 * tests fix the formula itself: identity passthrough and clamping, exact results on grid points,
 * and the order of the axes in the trilinear blend. kernel_table builds the padded kernel copy of
 * a grid once, and tables() hands the kernels both copies together. Each parameterised test runs
 * the float, 16-bit and 8-bit row kernels for one instruction set on odd widths, unaligned starts
 * and in-place buffers, and checks guard elements past the row. The scalar conversion helpers the
 * kernels must match are pinned at the end.
 */
#include <kv1/lut_apply.h>

#include "test_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kv1 {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Compares bit patterns, so a NaN matches only the same NaN and -0.0 differs from +0.0, which ==
// cannot tell apart.
bool same_bits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// argb_float holds alpha first. In the third row r = 1.5 clamps to 1, g = -0.2 clamps to 0 and b =
// 7 clamps to 1, while alpha 2.5 is copied as it is.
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
    // Alpha is checked by bits against the input, so the NaN alpha of the last row must come back
    // as that same NaN.
    EXPECT_TRUE(same_bits(out.a, r.in.a));
  }
}

// Channel k/16 lands exactly on node k, so every fraction is 0 and ASSERT_EQ demands the stored
// node with no rounding at all.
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
  // Rebuilds the formula by hand. With r = 0.03, g = 0.51 and b = 0.97 the scaled positions are
  // 0.48, 8.16 and 15.52, so the base nodes are 0, 8 and 15 with fractions of about 0.48, 0.16 and
  // 0.52.
  const float s[3] = {in.r * 16.0f, in.g * 16.0f, in.b * 16.0f};
  const std::size_t i[3] = {std::size_t(s[0]), std::size_t(s[1]), std::size_t(s[2])};
  const float f[3] = {s[0] - i[0], s[1] - i[1], s[2] - i[2]};
  auto n = [&](std::size_t dr, std::size_t dg, std::size_t db) {
    return t.nodes[lut_index(i[0] + dr, i[1] + dg, i[2] + db)];
  };
  // The blend must be written as (q - p) * w + p, because another arrangement rounds differently
  // and the bit comparison below would fail.
  auto l = [](float p, float q, float w) { return (q - p) * w + p; };
  // The four edges are blended along red with f[0] first, then green with f[1], then blue with
  // f[2]. Doing the axes in another order changes the last bits.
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
// out of range, subnormal, NaN and infinities.
std::vector<float> test_channels(std::size_t count, std::uint32_t seed) {
  // The fixed values always come first: 17 grid points with their float neighbours on both sides,
  // then 17 special values, 68 in all. The uniform values in [-0.2, 1.2) only pad the vector up to
  // count.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-0.2f, 1.2f);
  std::vector<float> v;
  for (int k = 0; k <= 16; ++k) {
    v.push_back(k / 16.0f);
    // nextafter towards 2 gives the next float above k/16 and towards -1 the next below. At k = 0
    // this yields a tiny negative value and at k = 16 a value just above 1.
    v.push_back(std::nextafter(k / 16.0f, 2.0f));
    v.push_back(std::nextafter(k / 16.0f, -1.0f));
  }
  const float denorm = std::numeric_limits<float>::denorm_min();
  const float smallest = std::numeric_limits<float>::min();
  for (float x : {nan, -nan, inf, -inf, -0.0f, 1.0f, 1e30f, -1e30f, 16.0f, 1.0f / 32, denorm, -denorm,
                  smallest / 2, -smallest / 2, std::nextafter(smallest, 0.0f), 1.5f, -3.0f})
    v.push_back(x);
  while (v.size() < count) v.push_back(u(rng));
  return v;
}

// A table outside the range the mixer makes: nodes below 0 and above 1, negative zeros,
// subnormals, and huge values whose differences overflow to infinity.
lut_grid hard_grid() {
  // Every node is overwritten below, so only the grid's size and alpha handling come from
  // distinct_grid.
  lut_grid g = test::distinct_grid(17);
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> u(-2.0f, 3.0f);
  const float specials[] = {-0.0f, 0.0f, std::numeric_limits<float>::denorm_min(), -1e-40f, 3e38f, -3e38f};
  for (std::size_t n = 0; n < lut_node_count; ++n) {
    argb_float& node = g.nodes[n];
    node = {u(rng), u(rng), u(rng), u(rng)};
    // The 7th, 11th and 13th nodes take turns through the six specials, so zeros, subnormals and
    // ±3e38 land on different channels at different nodes.
    if (n % 7 == 0) node.r = specials[n % 6];
    if (n % 11 == 0) node.g = specials[(n / 11) % 6];
    if (n % 13 == 0) node.b = specials[(n / 13) % 6];
  }
  // The top planes (where the formula reads one node twice) in negative zero and overflow.
  for (std::size_t a = 0; a < lut_edge; ++a)
    for (std::size_t b = 0; b < lut_edge; ++b) {
      g.nodes[lut_index(16, a, b)].r = -0.0f;
      // A difference of 3e38 - (-3e38) = 6e38 is beyond the float maximum of about 3.4e38 and
      // overflows to infinity, so the kernels must handle an inf step exactly as the formula does.
      g.nodes[lut_index(a, 16, b)].g = (a + b) % 2 ? 3e38f : -0.0f;
      g.nodes[lut_index(a, b, 16)].b = (a + b) % 3 ? -3e38f : -0.0f;
    }
  return g;
}

// All four channels are compared by bits, alpha included.
bool same_pixel(const argb_float& x, const argb_float& y) {
  return same_bits(x.a, y.a) && same_bits(x.r, y.r) && same_bits(x.g, y.g) && same_bits(x.b, y.b);
}

// A table together with the kernels' copy of it.
struct kernel_table {
  // grid is declared before padded, so both members are built before the body runs and
  // make_kernel_grid can fill *padded from the copied grid.
  explicit kernel_table(const lut_grid& g) : grid(g) { make_kernel_grid(grid, *padded); }
  // The pointers point into this object, so the tables are valid only while it lives.
  lut_kernel_tables tables() const { return {grid.nodes.data(), padded.get()}; }
  lut_grid grid;
  std::unique_ptr<lut_kernel_grid> padded = std::make_unique<lut_kernel_grid>();
};

// The padded grid has kernel_grid_edge nodes per axis, with red slowest and blue fastest. Any
// index past 16 repeats node 16, and each node is stored as four lanes in r, g, b, a order.
TEST(LutKernelGrid, PadsEachAxisWithItsLastNodeInRgbaOrder) {
  const lut_grid g = test::distinct_grid(8);
  kernel_table t(g);
  for (std::size_t r = 0; r < kernel_grid_edge; ++r)
    for (std::size_t gi = 0; gi < kernel_grid_edge; ++gi)
      for (std::size_t b = 0; b < kernel_grid_edge; ++b) {
        const argb_float& n = g.nodes[lut_index(std::min<std::size_t>(r, 16), std::min<std::size_t>(gi, 16),
                                                std::min<std::size_t>(b, 16))];
        const float* lanes = &t.padded->lanes[4 * ((r * kernel_grid_edge + gi) * kernel_grid_edge + b)];
        ASSERT_TRUE(same_bits(lanes[0], n.r) && same_bits(lanes[1], n.g) && same_bits(lanes[2], n.b) &&
                    same_bits(lanes[3], n.a))
            << r << " " << gi << " " << b;
      }
}

class LutRowKernels : public ::testing::TestWithParam<lut_isa> {
 protected:
  // lut_kernels_for gives null when the CPU cannot run that instruction set, and the test is then
  // skipped instead of failed.
  void SetUp() override {
    kernels = lut_kernels_for(GetParam());
    if (kernels == nullptr) GTEST_SKIP() << "this CPU lacks the instruction set";
  }
  const lut_row_kernels* kernels = nullptr;
  const kernel_table table{test::distinct_grid(3)};
};

TEST_P(LutRowKernels, FloatRowsMatchTheFormulaBitForBit) {
  const std::vector<float> ch = test_channels(4 * 4099, 5);  // odd count: tails run too
  const std::size_t n = ch.size() / 4;
  std::vector<argb_float> in(n), out(n);
  for (std::size_t x = 0; x < n; ++x) in[x] = {ch[4 * x], ch[4 * x + 1], ch[4 * x + 2], ch[4 * x + 3]};
  // The argb kernel takes raw floats: its reference below feeds in[x] to the formula unconverted.
  kernels->argb32f(table.tables(), in.data(), out.data(), n);
  std::vector<float> rgba_out(ch.size());
  kernels->rgba32f(table.tables(), ch.data(), rgba_out.data(), n);
  const argb_float* nodes = table.grid.nodes.data();
  for (std::size_t x = 0; x < n; ++x) {
    argb_float ref;
    apply_lut_pixel(nodes, in[x], ref);
    ASSERT_TRUE(same_bits(out[x].a, ref.a) && same_bits(out[x].r, ref.r) && same_bits(out[x].g, ref.g) &&
                same_bits(out[x].b, ref.b))
        << "argb pixel " << x;
    // The rgba kernel's elements are r, g, b, a. Each one passes through rgba32f_input and is
    // reordered so that alpha comes first before the formula sees it.
    const argb_float c{rgba32f_input(ch[4 * x + 3]), rgba32f_input(ch[4 * x]), rgba32f_input(ch[4 * x + 1]),
                       rgba32f_input(ch[4 * x + 2])};
    apply_lut_pixel(nodes, c, ref);
    // Output is compared in rgba element order against the formula's unconverted float result.
    ASSERT_TRUE(same_bits(rgba_out[4 * x], ref.r) && same_bits(rgba_out[4 * x + 1], ref.g) &&
                same_bits(rgba_out[4 * x + 2], ref.b) && same_bits(rgba_out[4 * x + 3], ref.a))
        << "rgba pixel " << x << " in " << ch[4 * x] << " " << ch[4 * x + 1] << " " << ch[4 * x + 2];
  }
}

// row is a pointer to a member of lut_row_kernels that is itself a function pointer, so one helper
// can drive either the 8-bit or the 16-bit kernel.
template <class T>
void expect_integer_rows_match(const lut_row_kernels& k, const kernel_table& table,
                               void (*const lut_row_kernels::*row)(const lut_kernel_tables&, const T*, T*,
                                                                   std::size_t),
                               float (*input)(T), T (*output)(float), std::uint32_t max) {
  std::mt19937 rng(9);
  std::vector<T> in;
  // For 8-bit data this gives 1024 elements, the mixed block below gives 1024 more and the single
  // extra value 1 more, 2049 in all. Random padding then grows it to 4004, which is 1001 pixels.
  for (std::uint32_t v = 0; v <= max; ++v)  // every value in every channel
    for (int lane = 0; lane < 4; ++lane) in.push_back(static_cast<T>(v));
  for (std::uint32_t v = 0; v <= max; ++v)  // and beside other values
    in.insert(in.end(), {static_cast<T>(v), static_cast<T>(max - v), static_cast<T>(rng() % (max + 1)),
                         static_cast<T>(rng() % (max + 1))});
  // The extra value leaves the element count off a multiple of 4, so the padding loop below always
  // runs.
  in.push_back(static_cast<T>(max));
  while (in.size() % 4 != 0 || in.size() < 4 * 1001) in.push_back(static_cast<T>(rng() % (max + 1)));
  const std::size_t n = in.size() / 4;
  std::vector<T> out(in.size());
  (k.*row)(table.tables(), in.data(), out.data(), n);
  for (std::size_t x = 0; x < n; ++x) {
    const T* p = &in[4 * x];
    argb_float ref;
    // Each element goes through the format's input conversion and is reordered with alpha first.
    // Every output channel, alpha included, must equal the format's output conversion of the
    // formula's result.
    apply_lut_pixel(table.grid.nodes.data(), {input(p[3]), input(p[0]), input(p[1]), input(p[2])}, ref);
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

// Rows of every format at odd widths, at starts off any vector alignment (rows need only the
// alignment of their element type), in place and out of place, through a table with values
// outside [0, 1]: every pixel the formula's bits, and nothing written outside the row.
struct row_case {
  std::size_t width;
  std::size_t start;  // elements from a 64-byte boundary
  bool in_place;
};

std::string describe(const row_case& c) {
  return "width " + std::to_string(c.width) + " start " + std::to_string(c.start) +
         (c.in_place ? " in place" : " out of place");
}

template <class T>
struct row_format {
  void (*const lut_row_kernels::*row)(const lut_kernel_tables&, const T*, T*, std::size_t);
  // float_pixel, word_pixel and byte_pixel below fill this. Each converts the four rgba elements
  // with its format's input function and puts alpha first.
  argb_float (*to_pixel)(const T*);  // the kernel's input conversion, as the pixel the formula takes
  bool (*matches)(const T*, const argb_float&);  // the kernel's output equals the formula's result
};

argb_float float_pixel(const float* p) {
  return {rgba32f_input(p[3]), rgba32f_input(p[0]), rgba32f_input(p[1]), rgba32f_input(p[2])};
}
// Float output has no conversion: the raw output elements are reordered to argb and compared by
// bits.
bool float_matches(const float* p, const argb_float& v) { return same_pixel({p[3], p[0], p[1], p[2]}, v); }
argb_float word_pixel(const std::uint16_t* p) {
  return {rgba16_input(p[3]), rgba16_input(p[0]), rgba16_input(p[1]), rgba16_input(p[2])};
}
bool word_matches(const std::uint16_t* p, const argb_float& v) {
  return p[0] == rgba16_output(v.r) && p[1] == rgba16_output(v.g) && p[2] == rgba16_output(v.b) &&
         p[3] == rgba16_output(v.a);
}
argb_float byte_pixel(const std::uint8_t* p) {
  return {rgba8_input(p[3]), rgba8_input(p[0]), rgba8_input(p[1]), rgba8_input(p[2])};
}
bool byte_matches(const std::uint8_t* p, const argb_float& v) {
  return p[0] == rgba8_output(v.r) && p[1] == rgba8_output(v.g) && p[2] == rgba8_output(v.b) &&
         p[3] == rgba8_output(v.a);
}

template <class T>
void expect_rows(const lut_row_kernels& k, const kernel_table& table, const row_format<T>& f,
                 const std::vector<T>& source, const row_case& c) {
  // guard elements after the row are preset to 77 and must still hold 77 after the kernel runs.
  constexpr std::size_t guard = 64;
  const T fill = static_cast<T>(77);
  // Input and output in one buffer each, 64-byte aligned, the row at `start` elements.
  std::vector<T> in_buf(c.start + 4 * c.width + guard + 64 / sizeof(T), fill);
  std::vector<T> out_buf(in_buf.size(), fill);
  auto at = [&](std::vector<T>& b) {
    auto p = reinterpret_cast<std::uintptr_t>(b.data());
    // Moves forward to the 64-byte boundary and then start elements further. With float data at p
    // % 64 = 40, that is 24 bytes, or 6 elements.
    return b.data() + ((64 - p % 64) % 64) / sizeof(T) + c.start;
  };
  T* in = at(in_buf);
  T* out = c.in_place ? in : at(out_buf);
  std::copy(source.begin(), source.begin() + 4 * c.width, in);
  // The input is saved first because an in-place run overwrites it before the reference is
  // computed.
  const std::vector<T> before(in, in + 4 * c.width);
  (k.*f.row)(table.tables(), in, out, c.width);
  for (std::size_t x = 0; x < c.width; ++x) {
    argb_float ref;
    apply_lut_pixel(table.grid.nodes.data(), f.to_pixel(&before[4 * x]), ref);
    ASSERT_TRUE(f.matches(out + 4 * x, ref)) << describe(c) << ", pixel " << x;
  }
  for (std::size_t e = 0; e < guard; ++e)
    ASSERT_EQ(out[4 * c.width + e], fill) << describe(c) << " wrote past the row";
  // Only an out-of-place run with pixels can show a write into its input.
  if (!c.in_place && c.width > 0) {
    ASSERT_EQ(std::memcmp(before.data(), in, before.size() * sizeof(T)), 0)
        << describe(c) << " changed its input";
  }
}

TEST_P(LutRowKernels, RowsOfEveryWidthAndStartInAndOutOfPlace) {
  const kernel_table hard(hard_grid());
  const std::vector<float> floats = test_channels(4 * 400, 21);
  std::mt19937 rng(2);
  std::vector<std::uint16_t> words(4 * 400);
  std::vector<std::uint8_t> bytes(4 * 400);
  for (auto& w : words) w = static_cast<std::uint16_t>(rng());
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  // The argb rows as float elements: the same pixels, alpha first.
  std::vector<float> argb(floats.size());
  // Rotates each rgba pixel so that element 0 is alpha (l = 0 takes floats[3]), followed by r, g
  // and b.
  for (std::size_t x = 0; x < floats.size() / 4; ++x)
    for (int l = 0; l < 4; ++l) argb[4 * x + l] = floats[4 * x + (l + 3) % 4];
  const row_format<float> rgba32f{&lut_row_kernels::rgba32f, float_pixel, float_matches};
  const row_format<std::uint16_t> rgba16{&lut_row_kernels::rgba16, word_pixel, word_matches};
  const row_format<std::uint8_t> rgba8{&lut_row_kernels::rgba8, byte_pixel, byte_matches};
  for (const std::size_t width :
       {0, 1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 97, 255, 257, 400})
    for (const std::size_t start : {0, 1, 4, 5, 8, 13})
      for (const bool in_place : {false, true})
        for (const kernel_table* t : {&table, &hard}) {
          const row_case c{width, start, in_place};
          expect_rows(*kernels, *t, rgba32f, floats, c);
          expect_rows(*kernels, *t, rgba16, words, c);
          expect_rows(*kernels, *t, rgba8, bytes, c);
          // argb32f rows start at whole floats.
          constexpr std::size_t guard = 64;
          // These buffers are not moved to a 64-byte boundary, so the start offsets count whole
          // floats from wherever the vector's data lies.
          std::vector<float> in_buf(start + 4 * width + guard + 16, 5.0f), out_buf(in_buf.size(), 5.0f);
          float* in = in_buf.data() + start;
          float* out = in_place ? in : out_buf.data() + start;
          std::copy(argb.begin(), argb.begin() + 4 * width, in);
          const std::vector<float> before(in, in + 4 * width);
          kernels->argb32f(t->tables(), reinterpret_cast<const argb_float*>(in),
                           reinterpret_cast<argb_float*>(out), width);
          for (std::size_t x = 0; x < width; ++x) {
            argb_float ref;
            const float* p = &before[4 * x];
            // The argb kernel is checked against the formula on raw values, with p[0] as alpha and
            // no input conversion.
            apply_lut_pixel(t->grid.nodes.data(), {p[0], p[1], p[2], p[3]}, ref);
            const float* q = out + 4 * x;
            ASSERT_TRUE(same_pixel({q[0], q[1], q[2], q[3]}, ref))
                << "argb " << describe(c) << ", pixel " << x;
          }
          for (std::size_t e = 0; e < guard; ++e)
            ASSERT_EQ(out[4 * width + e], 5.0f) << "argb " << describe(c);
        }
}

TEST_P(LutRowKernels, AllGridPointsAndInPlaceRows) {
  std::vector<float> row;
  // The row walks red slowest and blue fastest, and the test holds pixel n to node n of the grid.
  for (std::size_t r = 0; r < lut_edge; ++r)
    for (std::size_t g = 0; g < lut_edge; ++g)
      for (std::size_t b = 0; b < lut_edge; ++b)
        row.insert(row.end(), {r / 16.0f, g / 16.0f, b / 16.0f, 0.5f});
  std::vector<float> in_place = row;
  // Runs in place over all lut_node_count pixels. Each must return its node exactly, and the alpha
  // of 0.5 must pass through.
  kernels->rgba32f(table.tables(), in_place.data(), in_place.data(), lut_node_count);
  for (std::size_t n = 0; n < lut_node_count; ++n) {
    ASSERT_EQ(in_place[4 * n], table.grid.nodes[n].r);
    ASSERT_EQ(in_place[4 * n + 1], table.grid.nodes[n].g);
    ASSERT_EQ(in_place[4 * n + 2], table.grid.nodes[n].b);
    ASSERT_EQ(in_place[4 * n + 3], 0.5f);
  }
}

TEST_P(LutRowKernels, EightBitAlphaAndExtremesRoundTrip) {
  const kernel_table id(test::identity_grid());
  std::vector<std::uint8_t> px;
  // Green runs opposite to red and blue, so pixel 0 is red 0 and pixel 255 is red 255 while every
  // alpha value is also covered.
  for (int v = 0; v < 256; ++v)
    px.insert(px.end(), {std::uint8_t(v), std::uint8_t(255 - v), std::uint8_t(v), std::uint8_t(v)});
  std::vector<std::uint8_t> out(px.size());
  kernels->rgba8(id.tables(), px.data(), out.data(), 256);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(out[4 * v + 3], v);  // alpha passes through
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[4 * 255], 255);
}

INSTANTIATE_TEST_SUITE_P(Isa, LutRowKernels,
                         ::testing::Values(lut_isa::scalar, lut_isa::sse2, lut_isa::avx2, lut_isa::avx512),
                         [](const auto& case_info) {
                           switch (case_info.param) {
                             case lut_isa::scalar:
                               return std::string("scalar");
                             case lut_isa::sse2:
                               return std::string("sse2");
                             case lut_isa::avx2:
                               return std::string("avx2");
                             default:
                               return std::string("avx512");
                           }
                         });

TEST(LutConversions, FollowTheRenderLoop) {
  EXPECT_EQ(rgba8_input(255), 1.0f);
  // 8-bit input divides by 255, so 128 maps to 128/255 exactly as that float division gives it.
  EXPECT_EQ(rgba8_input(128), 128.0f / 255.0f);
  EXPECT_EQ(rgba16_input(65535), 1.0f);
  // Float input clamps to [0, 1] but keeps NaN, which the formula later treats as 0 for colour
  // channels.
  EXPECT_EQ(rgba32f_input(1.5f), 1.0f);
  EXPECT_EQ(rgba32f_input(-0.2f), 0.0f);
  EXPECT_TRUE(std::isnan(rgba32f_input(nan)));
  EXPECT_EQ(rgba8_output(0.5f), 128);  // 127.5 rounds away from zero
  EXPECT_EQ(rgba16_output(1.0f), 65535);
  EXPECT_EQ(rgba8_output(-0.001f), 0);
}

}  // namespace
}  // namespace kv1
