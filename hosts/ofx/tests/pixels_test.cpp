/*
 * Tests the pixel helpers of the OFX host: reading one pixel of 8-, 16- or 32-bit depth into an
 * `argb_float` and writing one back, mapping OFX depth names to bit counts, finding what makes an
 * image view unusable, and running a component over one row. A view pairs a data pointer with
 * bounds, a signed row stride in bytes and a depth. The row tests lay out real buffers so the byte
 * offsets of each pixel can be checked.
 */
#include "ofx_pixels.h"

#include <kv1_test_inert_component.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace kv1 {
namespace {

std::vector<std::uint8_t> pixel8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return {r, g, b, a};
}
// The channels are copied in host byte order, which is how `ofx_read_pixel` is expected to read
// them.
std::vector<std::uint8_t> pixel16(std::uint16_t r, std::uint16_t g, std::uint16_t b, std::uint16_t a) {
  std::vector<std::uint8_t> p(8);
  const std::uint16_t c[4] = {r, g, b, a};
  std::memcpy(p.data(), c, 8);
  return p;
}
std::vector<std::uint8_t> pixel32(float r, float g, float b, float a) {
  std::vector<std::uint8_t> p(16);
  const float c[4] = {r, g, b, a};
  std::memcpy(p.data(), c, 16);
  return p;
}

struct read_case {
  const char* name;
  int depth;
  std::vector<std::uint8_t> bytes;
  argb_float expected;
};

TEST(OfxPixels, ReadsEachDepthIntoArgbInRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Expected values are listed alpha, red, green, blue, while the bytes are red, green, blue,
  // alpha. For example, 8-bit bytes (255, 128, 0, 255) give a=1, r=1, g=128/255, b=0. Out-of-range
  // floats are clamped to [0, 1] and NaN gives 0.
  const read_case cases[] = {
      {"8-bit", 8, pixel8(255, 128, 0, 255), {1.0f, 1.0f, 128.0f / 255.0f, 0.0f}},
      {"16-bit full", 16, pixel16(65535, 0, 32768, 1), {1.0f / 65535.0f, 1.0f, 0.0f, 32768.0f / 65535.0f}},
      {"float clamped", 32, pixel32(1.5f, -0.2f, 0.25f, 2.0f), {1.0f, 1.0f, 0.0f, 0.25f}},
      {"float NaN", 32, pixel32(nan, 0.5f, nan, nan), {0.0f, 0.0f, 0.5f, 0.0f}},
      {"float infinities",
       32,
       pixel32(std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 0, 1),
       {1.0f, 1.0f, 0.0f, 0.0f}},
  };
  for (const auto& c : cases) {
    const argb_float v = ofx_read_pixel(c.bytes.data(), c.depth);
    EXPECT_EQ(v, c.expected) << c.name << ": got a " << v.a << " r " << v.r << " g " << v.g << " b " << v.b;
  }
}

struct write_case {
  const char* name;
  int depth;
  argb_float value;
  std::vector<std::uint8_t> expected;
};

TEST(OfxPixels, WritesEachDepthRoundedAndClamped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Writing uses rounding to nearest with halves going up. Red 0.5 at 8 bits is 127.5, which gives
  // 128. Alpha 0.5 at 16 bits gives 32768, and blue 0.25 gives 16384. At 32 bits, values are
  // stored without clamping.
  const write_case cases[] = {
      {"8-bit half rounds up", 8, {1.0f, 0.5f, 0.0f, 1.0f}, pixel8(128, 0, 255, 255)},
      {"8-bit out of range and NaN", 8, {nan, 1.7f, -3.0f, 0.2f}, pixel8(255, 0, 51, 0)},
      {"16-bit", 16, {0.5f, 1.0f, 0.0f, 0.25f}, pixel16(65535, 0, 16384, 32768)},
      {"16-bit NaN", 16, {1.0f, nan, 2.0f, 0.0f}, pixel16(0, 65535, 0, 65535)},
      {"float as is", 32, {0.5f, 1.25f, -0.5f, 0.75f}, pixel32(1.25f, -0.5f, 0.75f, 0.5f)},
  };
  for (const auto& c : cases) {
    // Filling the buffer with `0xEE` makes any byte the writer skipped show up as a mismatch.
    std::vector<std::uint8_t> out(c.expected.size(), 0xEE);
    ofx_write_pixel(out.data(), c.depth, c.value);
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST(OfxPixels, DepthNames) {
  EXPECT_EQ(ofx_depth_bits("OfxBitDepthByte"), 8);
  EXPECT_EQ(ofx_depth_bits("OfxBitDepthShort"), 16);
  EXPECT_EQ(ofx_depth_bits("OfxBitDepthFloat"), 32);
  EXPECT_EQ(ofx_depth_bits("OfxBitDepthHalf"), 0);
  EXPECT_EQ(ofx_depth_bits(nullptr), 0);
}

TEST(OfxPixels, ImageProblems) {
  // Only the address of this byte is used, as a non-null data pointer.
  std::uint8_t byte = 0;
  // A 4-pixel row of floats needs 64 bytes, so a stride of 63 either way overlaps rows, while
  // 8-bit pixels need 16 bytes and fit in 20. Null data is a problem only when `needs_data` is
  // set.
  struct problem_case {
    const char* name;
    ofx_image_view view;
    bool needs_data;
    bool usable;
  } cases[] = {
      {"packed float", {&byte, {0, 0, 4, 2}, 64, 32}, true, true},
      {"bottom-up", {&byte, {0, 0, 4, 2}, -64, 32}, true, true},
      {"padded 8-bit", {&byte, {0, 0, 4, 2}, 20, 8}, true, true},
      {"half floats", {&byte, {0, 0, 4, 2}, 32, 16 + 1}, true, false},
      {"depth unknown", {&byte, {0, 0, 4, 2}, 32, 0}, true, false},
      {"rows overlap", {&byte, {0, 0, 4, 2}, 63, 32}, true, false},
      {"rows overlap backwards", {&byte, {0, 0, 4, 2}, -63, 32}, true, false},
      {"inverted bounds", {&byte, {4, 0, 0, 2}, 64, 32}, true, false},
      {"output without data", {nullptr, {0, 0, 4, 2}, 64, 32}, true, false},
      {"source without data", {nullptr, {0, 0, 4, 2}, 64, 32}, false, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ofx_image_problem(c.view, c.needs_data) == nullptr, c.usable) << c.name;
}

// A component that writes the coordinates it was called with into the pixel.
class coordinate_component : public test::inert_component {
 public:
  // Since `argb_float` lists alpha first, input red lands in alpha, x in red, y in green and 7 in
  // blue.
  void process_pixel(std::int64_t x, std::int64_t y, const argb_float& in, argb_float& out) override {
    out = {in.r, static_cast<float>(x), static_cast<float>(y), 7.0f};
  }
};

TEST(OfxPixels, RowAddressingFollowsRowBytesAndBounds) {
  // Output: 4 x 3 float pixels at (10, 20), stored bottom-up with 16 bytes of padding.
  const int out_row = 4 * 16 + 16;
  std::vector<std::uint8_t> out_storage(out_row * 3, 0);
  // The data pointer sits at the third row in memory. With a stride of -80, y=20 is at offset 160,
  // y=21 at 80 and y=22 at 0.
  ofx_image_view output{out_storage.data() + 2 * out_row, {10, 20, 14, 23}, -out_row, 32};
  // Source: 3 x 3 8-bit pixels at (11, 20), packed; red holds x.
  std::vector<std::uint8_t> src_storage(3 * 3 * 4, 0);
  ofx_image_view source{src_storage.data(), {11, 20, 14, 23}, 12, 8};
  for (int y = 20; y < 23; ++y)
    for (int x = 11; x < 14; ++x) source.pixel(x, y)[0] = static_cast<std::uint8_t>(x);

  coordinate_component c;
  // Row 21 is asked for from x=9 to 15, but only x=11 to 13 lie inside both the source and the
  // output bounds. So x=10, which lies only in the output, stays zero.
  ofx_process_row(c, source, output, 9, 15, 21);

  for (int y = 20; y < 23; ++y)
    for (int x = 10; x < 14; ++x) {
      float px[4];
      std::memcpy(px, output.pixel(x, y), sizeof px);
      const bool processed = y == 21 && x >= 11;
      if (processed) {
        EXPECT_EQ(px[0], static_cast<float>(x)) << x;
        EXPECT_EQ(px[1], static_cast<float>(y));
        // The source red byte holds x, and read as 8-bit it becomes x/255, which lands in alpha,
        // the fourth float.
        EXPECT_EQ(px[3], static_cast<float>(x) / 255.0f);
      } else {
        EXPECT_EQ(px[0], 0.0f) << "untouched " << x << "," << y;
        EXPECT_EQ(px[3], 0.0f);
      }
    }
  // Row 21 is the middle row in memory as well.
  float first[4];
  // Offset 80 is the y=21 row, and the extra 16 bytes skip the x=10 pixel, reaching x=11.
  std::memcpy(first, out_storage.data() + out_row + 16, sizeof first);
  EXPECT_EQ(first[0], 11.0f);
}

TEST(OfxPixels, SourceWithoutDataLeavesTheRowAlone) {
  std::vector<std::uint8_t> out_storage(4 * 4, 0xAB);
  ofx_image_view output{out_storage.data(), {0, 0, 4, 1}, 16, 8};
  ofx_image_view source{nullptr, {0, 0, 4, 1}, 16, 8};
  coordinate_component c;
  // The source has no data, so the row must be left alone: every byte keeps its `0xAB` fill.
  ofx_process_row(c, source, output, 0, 4, 0);
  EXPECT_EQ(out_storage, std::vector<std::uint8_t>(16, 0xAB));
}

}  // namespace
}  // namespace kv1
