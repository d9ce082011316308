#include <gtest/gtest.h>
#include <kv1/image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace kv1 {
namespace {

// An owned image of a format with every byte set by a callback of (row, byte in row).
template <class F>
std::unique_ptr<image> make_image(std::uint32_t format, std::uint64_t w, std::uint64_t h, F fill) {
  auto img = std::make_unique<image>();
  img->format = format;
  img->width = w;
  img->height = h;
  img->row_bytes = w * bytes_per_pixel(format);
  img->pixels = new std::uint8_t[img->row_bytes * h];
  img->owns_pixels = true;
  for (std::uint64_t y = 0; y < h; ++y)
    for (std::uint64_t b = 0; b < img->row_bytes; ++b) img->pixels[y * img->row_bytes + b] = fill(y, b);
  return img;
}

std::unique_ptr<image> preview_of(const image& s, std::uint64_t w, std::uint64_t h, float sx, float sy) {
  auto d = std::make_unique<image>();
  image blank;
  blank.format = argb32f;
  blank.width = w;
  blank.height = h;
  blank.row_bytes = w * 16;
  std::vector<std::uint8_t> zeros(blank.row_bytes * h);
  blank.pixels = zeros.data();
  blank.bottom_up = s.bottom_up;
  *d = blank;  // an owned float image of the preview size
  for (std::uint64_t y = 0; y < h; ++y) downscale_row(*d, s, sx, sy, y);
  return d;
}

std::vector<float> pixel(const image& d, std::uint64_t x, std::uint64_t y) {
  std::vector<float> v(4);
  std::memcpy(v.data(), d.row(y) + 16 * x, 16);
  return v;
}

TEST(Image, CopyIntoEmptyImageMakesAnOwnedTightCopy) {
  auto s = make_image(argb32f, 3, 2, [](auto y, auto b) { return static_cast<std::uint8_t>(y * 7 + b); });
  s->row_bytes = 48;
  image d;
  d = *s;
  EXPECT_TRUE(d.owns_pixels);
  EXPECT_EQ(d.row_bytes, 48u);
  EXPECT_NE(d.pixels, s->pixels);
  EXPECT_EQ(std::memcmp(d.pixels, s->pixels, 96), 0);
}

TEST(Image, CopyReusesMatchingBufferAndReallocatesOtherwise) {
  auto s = make_image(rgba8, 4, 4, [](auto, auto b) { return static_cast<std::uint8_t>(b); });
  image d;
  d = *s;
  std::uint8_t* first = d.pixels;
  d = *s;
  EXPECT_EQ(d.pixels, first);
  auto t = make_image(rgba16, 4, 4, [](auto, auto) { return std::uint8_t{9}; });
  d = *t;
  EXPECT_EQ(d.format, static_cast<std::uint32_t>(rgba16));
  EXPECT_EQ(d.row_bytes, 32u);
  EXPECT_EQ(d.pixels[31], 9);
}

TEST(Image, CopyKeepsBottomUpStorage) {
  auto s = make_image(argb8, 2, 3, [](auto y, auto) { return static_cast<std::uint8_t>(y); });
  s->bottom_up = 1;
  image d;
  d = *s;
  EXPECT_EQ(d.bottom_up, 1u);
  EXPECT_EQ(std::memcmp(d.pixels, s->pixels, 24), 0);
}

TEST(Image, WrappedHostBufferIsNeverWrittenOrFreed) {
  std::vector<std::uint8_t> host(64, 0xAB);
  {
    image wrapped;
    wrapped.format = rgba8;
    wrapped.width = 4;
    wrapped.height = 4;
    wrapped.row_bytes = 16;
    wrapped.pixels = host.data();
    auto s = make_image(rgba8, 4, 4, [](auto, auto) { return std::uint8_t{1}; });
    wrapped = *s;
    EXPECT_NE(wrapped.pixels, host.data());
  }
  for (auto b : host) ASSERT_EQ(b, 0xAB);
}

TEST(Image, SelfAssignmentChangesNothing) {
  auto s = make_image(argb8, 2, 2, [](auto, auto b) { return static_cast<std::uint8_t>(b); });
  std::uint8_t* before = s->pixels;
  image& alias = *s;
  *s = alias;
  EXPECT_EQ(s->pixels, before);
  EXPECT_EQ(s->pixels[7], 7);
}

TEST(Image, UnknownFormatReleasesNothing) {
  std::vector<std::uint8_t> storage(16, 0x5A);
  image* odd = new image;
  odd->format = 9;
  odd->owns_pixels = true;
  odd->pixels = storage.data();
  delete odd;  // freeing the vector's storage here is caught by the address sanitizer
  for (auto b : storage) EXPECT_EQ(b, 0x5A);
}

TEST(Downscale, BoxAverageAndFormats) {
  auto red = make_image(argb8, 4, 4, [](auto, auto b) { return b % 4 <= 1 ? 255 : 0; });
  auto d = preview_of(*red, 2, 2, 2.0f, 2.0f);
  for (std::uint64_t y = 0; y < 2; ++y)
    for (std::uint64_t x = 0; x < 2; ++x) EXPECT_EQ(pixel(*d, x, y), (std::vector<float>{1, 1, 0, 0}));

  // rgba16: R = 65535, G = 32768, B = 0, A = 65535.
  auto s16 = make_image(rgba16, 1, 1, [](auto, auto b) {
    const std::uint16_t v[4] = {65535, 32768, 0, 65535};
    std::uint8_t bytes[8];
    std::memcpy(bytes, v, 8);
    return bytes[b];
  });
  auto d16 = preview_of(*s16, 1, 1, 1.0f, 1.0f);
  const auto p = pixel(*d16, 0, 0);
  EXPECT_EQ(p[0], 1.0f);
  EXPECT_EQ(p[1], 1.0f);
  EXPECT_NEAR(p[2], 0.5f, 1e-4f);
  EXPECT_EQ(p[3], 0.0f);

  // argb15: 32768 is above 1 after division by 32767 and is clamped.
  auto s15 = make_image(argb15, 1, 1, [](auto, auto b) { return b % 2 == 1 ? 0x80 : 0; });
  EXPECT_EQ(pixel(*preview_of(*s15, 1, 1, 1, 1), 0, 0), (std::vector<float>{1, 1, 1, 1}));

  // rgba32f reorders to A, R, G, B.
  const float rgba[4] = {0.1f, 0.2f, 0.3f, 1.0f};
  auto sf =
      make_image(rgba32f, 1, 1, [&](auto, auto b) { return reinterpret_cast<const std::uint8_t*>(rgba)[b]; });
  EXPECT_EQ(pixel(*preview_of(*sf, 1, 1, 1, 1), 0, 0), (std::vector<float>{1.0f, 0.1f, 0.2f, 0.3f}));
}

TEST(Downscale, BottomUpTopRowAveragesTopRows) {
  // Stored rows of a bottom-up 1 x 4 argb8 image: stored row 3 is the image's top row.
  auto s = make_image(argb8, 1, 4, [](auto y, auto) { return static_cast<std::uint8_t>(y >= 2 ? 255 : 0); });
  s->bottom_up = 1;
  auto d = preview_of(*s, 1, 2, 1.0f, 2.0f);
  EXPECT_EQ(pixel(*d, 0, 0)[1], 1.0f);  // image row 0 of the destination
  EXPECT_EQ(pixel(*d, 0, 1)[1], 0.0f);
}

TEST(Downscale, EmptyBoxAndNanGiveNoNan) {
  auto s = make_image(argb32f, 1, 1, [](auto, auto) { return std::uint8_t{0xFF}; });  // NaN floats
  auto d = preview_of(*s, 3, 3, 1.0f, 1.0f);  // boxes beyond the source are empty
  for (std::uint64_t y = 0; y < 3; ++y)
    for (std::uint64_t x = 0; x < 3; ++x)
      for (float v : pixel(*d, x, y)) EXPECT_FALSE(std::isnan(v));
}

// The preview size rule for any limit: the longer side is min(side, limit) exactly, the other
// follows the aspect, truncated (never more than one pixel short), and nothing is enlarged.
TEST(PreviewSize, LongerSideIsCappedAndTheOtherFollowsTheAspect) {
  std::uint64_t checked = 0;
  for (const std::uint64_t limit : {1ull, 7ull, 1600ull, 3840ull}) {
    for (std::uint64_t w = 1; w <= 4200; w += 37) {
      for (std::uint64_t h = 1; h <= 4200; h += 53) {
        const preview_size p = preview_size_for(w, h, limit);
        const bool wide = w > h;
        const std::uint64_t longer = wide ? p.width : p.height;
        const std::uint64_t other = wide ? p.height : p.width;
        const std::uint64_t source_longer = wide ? w : h;
        const std::uint64_t source_other = wide ? h : w;
        ASSERT_EQ(longer, std::min(source_longer, limit)) << w << "x" << h << " limit " << limit;
        const double exact = static_cast<double>(longer) * static_cast<double>(source_other) /
                             static_cast<double>(source_longer);
        ASSERT_GE(other, 1u) << w << "x" << h << " limit " << limit;
        ASSERT_LE(other, source_other) << w << "x" << h << " limit " << limit;
        ASSERT_LE(static_cast<double>(other), std::max(1.0, exact) + 1e-3) << w << "x" << h << " limit " << limit;
        ASSERT_GT(static_cast<double>(other), std::max(1.0, exact) - 1.0 - 1e-3)
            << w << "x" << h << " limit " << limit;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 10000u);
}

// Both editors' sizes come from this one rule, each with its own limit: 1600 for After
// Effects, 3840 for the OFX editor's full previews and smaller ones while a control is dragged.
TEST(PreviewSize, EachEditorsLimitsAndTheEdgeCases) {
  const struct {
    std::uint64_t w, h, limit;
    preview_size expected;
  } cases[] = {
      {1920, 1080, 1600, {1600, 900}}, {1080, 1920, 1600, {900, 1600}}, {4000, 4000, 1600, {1600, 1600}},
      {1000, 500, 1600, {1000, 500}},  {7680, 4320, 3840, {3840, 2160}}, {1000, 2000, 3840, {1000, 2000}},
      {4096, 2160, 3840, {3840, 2025}}, {2160, 4096, 3840, {2025, 3840}}, {3840, 3840, 3840, {3840, 3840}},
      {640, 480, 3840, {640, 480}},    {3840, 240, 1920, {1920, 120}},   {3840, 2160, 960, {960, 540}},
      // The other side is truncated from a float division: 3840 / (3840 / 200.f) is 199.99…
      {3840, 200, 3840, {3840, 199}},
      // A long, thin frame keeps at least one row.
      {100000, 1, 3840, {3840, 1}},
      // Nothing to show.
      {0, 480, 3840, {0, 0}}, {640, 0, 3840, {0, 0}}, {640, 0, 1600, {0, 0}}, {640, 480, 0, {0, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(preview_size_for(c.w, c.h, c.limit), c.expected) << c.w << "x" << c.h << " limit " << c.limit;
}

}  // namespace
}  // namespace kv1
