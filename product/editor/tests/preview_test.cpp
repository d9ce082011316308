// The image preview and its scroll view: byte rules of the display conversion, the first-image
// fit, zoom by wheel and keys, panning, centring and the pixel probe, all driven with
// synthetic events in the headless frame.
#include <kv1/component.h>
#include <kv1/host.h>
#include <kv1/kv_image_preview.h>
#include <kv1/kv_scroll_view.h>
#include <kv1/preview_convert.h>

#include <vstgui/lib/cdrawcontext.h>
#include <vstgui/lib/cframe.h>
#include <vstgui/lib/controls/cscrollbar.h>
#include <vstgui/lib/platform/headless.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace kv1 {
namespace {

using namespace VSTGUI;

// An image of one format with its pixels in a vector it does not own.
struct test_image {
  std::vector<std::uint8_t> bytes;
  image img;
  test_image(std::uint32_t format, std::uint64_t w, std::uint64_t h, std::uint64_t padding = 0) {
    img.format = format;
    img.width = w;
    img.height = h;
    img.row_bytes = w * bytes_per_pixel(format) + padding;
    bytes.assign(img.row_bytes * h, 0);
    img.pixels = bytes.data();
  }
  ~test_image() { img.pixels = nullptr; }
  template <class T>
  void set(std::uint64_t x, std::uint64_t y, std::array<T, 4> channels) {
    std::memcpy(bytes.data() + y * img.row_bytes + x * sizeof(T) * 4, channels.data(), sizeof(T) * 4);
  }
};

std::array<std::uint8_t, 4> converted(const image& img, std::uint64_t y, display_order order,
                                      std::uint64_t x = 0) {
  std::vector<std::uint8_t> row(img.width * 4, 0xAB);
  convert_display_row(img, y, row.data(), order);
  return {row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]};
}

TEST(PreviewConversion, ByteRulesOfEverySourceFormat) {
  struct byte_case {
    std::uint32_t format;
    double value;
    std::uint8_t byte;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const byte_case cases[] = {
      {argb8, 0, 0},
      {argb8, 200, 200},
      {argb8, 255, 255},
      {argb16, 65535, 255},
      {argb16, 256, 1},
      {argb16, 255, 0},
      {argb16, 32768, 128},
      {argb15, 32768, 255},
      {argb15, 16384, 127},
      {argb15, 65535, 255},
      {argb15, 129, 1},
      {argb32f, 1.0, 255},
      {argb32f, 0.999, 254},
      {argb32f, 0.5, 127},
      {argb32f, 0.0, 0},
      {argb32f, 7.5, 255},
      {argb32f, -0.5, 0},
      {argb32f, nan, 0},
      {argb32f, std::numeric_limits<double>::infinity(), 255},
  };
  for (const byte_case& c : cases) {
    test_image t(c.format, 1, 1);
    // Red carries the value, green a known neighbour, blue zero, alpha something transparent.
    switch (c.format) {
      case argb8:
        t.set<std::uint8_t>(0, 0, {7, static_cast<std::uint8_t>(c.value), 10, 0});
        break;
      case argb16:
      case argb15:
        t.set<std::uint16_t>(0, 0, {7, static_cast<std::uint16_t>(c.value), 0, 0});
        break;
      default:
        t.set<float>(0, 0, {0.f, static_cast<float>(c.value), 0.f, 0.f});
        break;
    }
    const std::array<std::uint8_t, 4> orders[] = {
        converted(t.img, 0, display_order::argb), converted(t.img, 0, display_order::rgba),
        converted(t.img, 0, display_order::abgr), converted(t.img, 0, display_order::bgra)};
    const std::uint8_t g = c.format == argb8 ? 10 : 0;
    EXPECT_EQ(orders[0], (std::array<std::uint8_t, 4>{255, c.byte, g, 0})) << c.format << " " << c.value;
    EXPECT_EQ(orders[1], (std::array<std::uint8_t, 4>{c.byte, g, 0, 255})) << c.format << " " << c.value;
    EXPECT_EQ(orders[2], (std::array<std::uint8_t, 4>{255, 0, g, c.byte})) << c.format << " " << c.value;
    EXPECT_EQ(orders[3], (std::array<std::uint8_t, 4>{0, g, c.byte, 255})) << c.format << " " << c.value;
  }
}

// The byte rule of one channel value, as the table of the display conversion gives it:
// the value times the format's factor in single precision, truncated, held to 0 .. 255.
std::uint8_t rule_byte(std::uint32_t format, const std::uint8_t* channel) {
  float scaled = 0;
  switch (format) {
    case argb8:
    case rgba8:
      return *channel;
    case argb16:
    case rgba16:
    case argb15: {
      std::uint16_t v;
      std::memcpy(&v, channel, 2);
      scaled = static_cast<float>(v) * (format == argb15 ? 0.007781982421875f : 1.0f / 256.0f);
      break;
    }
    default: {
      float v;
      std::memcpy(&v, channel, 4);
      scaled = v * 255.0f;
      break;
    }
  }
  if (std::isnan(scaled) || scaled <= 0) return 0;
  if (scaled >= 255) return 255;
  return static_cast<std::uint8_t>(std::trunc(scaled));
}

// The display bytes of pixel x of image row y by the rule, in a destination order.
std::array<std::uint8_t, 4> rule_pixel(const image& img, std::uint64_t y, std::uint64_t x,
                                       display_order order) {
  const std::size_t bpp = bytes_per_pixel(img.format), size = bpp / 4;
  const std::uint8_t* p = img.row(y) + x * bpp;
  const bool rgba_source = img.format >= rgba8;
  const std::uint8_t r = rule_byte(img.format, p + (rgba_source ? 0 : 1) * size);
  const std::uint8_t g = rule_byte(img.format, p + (rgba_source ? 1 : 2) * size);
  const std::uint8_t b = rule_byte(img.format, p + (rgba_source ? 2 : 3) * size);
  switch (order) {
    case display_order::argb:
      return {255, r, g, b};
    case display_order::rgba:
      return {r, g, b, 255};
    case display_order::abgr:
      return {255, b, g, r};
    case display_order::bgra:
      return {b, g, r, 255};
  }
  return {};
}

// Whole rows of every format, in every destination order and at widths around the
// converters' groups of pixels, from rows that start at odd addresses, with values drawn
// from the edges of the byte rule and at random: each byte is the rule's.
TEST(PreviewConversion, EveryPixelOfEveryRowFollowsTheByteRule) {
  std::mt19937 rng(7);
  const float specials[] = {0.f,
                            1.f,
                            0.999f,
                            0.5f,
                            -0.f,
                            -0.25f,
                            1.0001f,
                            254.5f / 255.f,
                            1.f / 255.f,
                            7.5f,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::denorm_min()};
  std::uniform_real_distribution<float> around(-0.2f, 1.2f);
  const display_order orders[] = {display_order::argb, display_order::rgba, display_order::abgr,
                                  display_order::bgra};
  for (std::uint32_t format = argb8; format <= rgba32f; ++format) {
    for (std::uint64_t width : {1u, 3u, 4u, 5u, 8u, 11u, 33u}) {
      const std::size_t bpp = bytes_per_pixel(format);
      // Two rows, bottom-up, one byte past an aligned start and with padding.
      std::vector<std::uint8_t> bytes(1 + 2 * (width * bpp + 3));
      image img;
      img.pixels = bytes.data() + 1;
      img.width = width;
      img.height = 2;
      img.row_bytes = width * bpp + 3;
      img.format = format;
      img.bottom_up = 1;
      for (std::uint64_t y = 0; y < 2; ++y) {
        std::uint8_t* row = img.pixels + y * img.row_bytes;
        for (std::uint64_t c = 0; c < width * 4; ++c) {
          std::uint8_t* channel = row + c * (bpp / 4);
          if (bpp == 16) {
            const float v = rng() % 3 == 0 ? specials[rng() % std::size(specials)] : around(rng);
            std::memcpy(channel, &v, 4);
          } else if (bpp == 8) {
            const std::uint16_t v =
                static_cast<std::uint16_t>(rng() % 2 ? rng() % 65536 : 32768 + rng() % 3 - 1);
            std::memcpy(channel, &v, 2);
          } else {
            *channel = static_cast<std::uint8_t>(rng());
          }
        }
      }
      for (const display_order order : orders) {
        for (std::uint64_t y = 0; y < 2; ++y) {
          std::vector<std::uint8_t> out(width * 4 + 4, 0xAB);
          convert_display_row(img, y, out.data(), order);
          for (std::uint64_t x = 0; x < width; ++x) {
            const std::array<std::uint8_t, 4> got{out[x * 4], out[x * 4 + 1], out[x * 4 + 2], out[x * 4 + 3]};
            ASSERT_EQ(got, rule_pixel(img, y, x, order))
                << "format " << format << ", width " << width << ", order " << static_cast<int>(order)
                << ", row " << y << ", pixel " << x;
          }
          // Nothing is written past the row.
          EXPECT_EQ(out[width * 4], 0xAB);
        }
      }
    }
  }
}

// Formats that never come from the adapters are read by their own layout, never as A, R, G, B.
TEST(PreviewConversion, RgbaFormatsUseTheirOwnLayout) {
  test_image a(rgba8, 2, 1);
  a.set<std::uint8_t>(1, 0, {10, 20, 30, 0});
  EXPECT_EQ(converted(a.img, 0, display_order::rgba, 1), (std::array<std::uint8_t, 4>{10, 20, 30, 255}));
  test_image b(rgba16, 2, 1);
  b.set<std::uint16_t>(1, 0, {65535, 256, 0, 0});
  EXPECT_EQ(converted(b.img, 0, display_order::rgba, 1), (std::array<std::uint8_t, 4>{255, 1, 0, 255}));
  test_image c(rgba32f, 2, 1);
  c.set<float>(1, 0, {0.5f, 1.f, 0.f, 0.f});
  EXPECT_EQ(converted(c.img, 0, display_order::rgba, 1), (std::array<std::uint8_t, 4>{127, 255, 0, 255}));
  test_image none(7, 1, 1);
  std::array<std::uint8_t, 4> untouched{1, 2, 3, 4};
  convert_display_row(none.img, 0, untouched.data(), display_order::rgba);
  EXPECT_EQ(untouched, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
}

TEST(PreviewConversion, BottomUpRowsAreShownTheRightWayUpAndPaddingIsSkipped) {
  test_image t(argb32f, 1, 3, 12);
  for (std::uint64_t y = 0; y < 3; ++y) t.set<float>(0, y, {1.f, 0.1f * static_cast<float>(y + 1), 0.f, 0.f});
  t.img.bottom_up = 1;
  EXPECT_EQ(converted(t.img, 0, display_order::rgba)[0], 76);  // stored row 2: 0.3 * 255 = 76.5
  EXPECT_EQ(converted(t.img, 2, display_order::rgba)[0], 25);  // stored row 0
}

TEST(PreviewConversion, FitScaleDecidesAlongTheLongerSide) {
  EXPECT_DOUBLE_EQ(fit_scale(1600, 900, 800, 800), 0.5);
  EXPECT_DOUBLE_EQ(fit_scale(1600, 900, 1600, 450), 0.5);
  EXPECT_DOUBLE_EQ(fit_scale(900, 1600, 800, 800), 0.5);
  EXPECT_DOUBLE_EQ(fit_scale(900, 1600, 450, 1600), 0.5);
}

// A host whose monitor profile inverts red, so that its use shows in the bitmap.
class profile_host : public chost_v1 {
 public:
  using chost_v1::chost_v1;
  bool has_working_color_profile() override { return true; }
  bool convert_to_monitor_color_profile(image& img) override {
    ++conversions;
    for (std::uint64_t y = 0; y < img.height; ++y) {
      auto* p = reinterpret_cast<float*>(img.row(y));
      for (std::uint64_t x = 0; x < img.width; ++x) p[x * 4 + 1] = 1.f - p[x * 4 + 1];
    }
    return true;
  }
  int conversions = 0;
};

struct editor_stub {};

// The pixels of a platform bitmap, row by row without padding; none without pixel access.
std::vector<std::uint8_t> pixel_bytes(IPlatformBitmap* platform) {
  std::vector<std::uint8_t> bytes;
  auto access = platform ? platform->lockPixels(true) : nullptr;
  if (!access) return bytes;
  const CPoint size = platform->getSize();
  for (int y = 0; y < size.y; ++y) {
    const std::uint8_t* row = access->getAddress() + static_cast<std::size_t>(y) * access->getBytesPerRow();
    bytes.insert(bytes.end(), row, row + static_cast<std::size_t>(size.x) * 4);
  }
  return bytes;
}

// The preview in its scroll view inside a headless frame.
struct preview_scene {
  static constexpr int width = 600, height = 400;
  std::shared_ptr<ccomponent_v1> component = std::make_shared<ccomponent_v1>();
  std::shared_ptr<profile_host> host = std::make_shared<profile_host>(component);
  HeadlessView native{width, height};
  CFrame* frame = new CFrame(CRect(0, 0, width, height), nullptr);
  CKVScrollView* scroll = new CKVScrollView(CRect(0, 0, width, height));
  CKVImagePreview<editor_stub>* preview =
      new CKVImagePreview<editor_stub>(CRect(0, 0, width, height), component);
  bool opened = false;

  preview_scene() {
    component->initialize(host);
    scroll->addView(preview);
    frame->addView(scroll);
    opened = frame->open(&native);
  }
  ~preview_scene() {
    frame->close();
    component->terminate();
  }
  preview_scene(const preview_scene&) = delete;
  preview_scene& operator=(const preview_scene&) = delete;

  // Everything the frame shows, drawn anew, as the bytes of its image.
  std::vector<std::uint8_t> screen() {
    native.renderAll();
    return pixel_bytes(native.getImage());
  }
};

struct PreviewInFrame : ::testing::Test, preview_scene {
  void SetUp() override { ASSERT_TRUE(opened); }
  // An argb32f image whose red rises left to right and whose green marks the rows.
  static std::unique_ptr<test_image> ramp(std::uint64_t w, std::uint64_t h, float green = 0.25f) {
    auto t = std::make_unique<test_image>(argb32f, w, h);
    for (std::uint64_t y = 0; y < h; ++y)
      for (std::uint64_t x = 0; x < w; ++x)
        t->set<float>(x, y, {0.f, static_cast<float>(x) / static_cast<float>(w), green, 0.5f});
    return t;
  }
  CColor shown(int x, int y) {
    native.renderAll();
    return native.pixel(x, y);
  }
  // Shows the image at zoom 1, as it is (no monitor profile), with the pixel probe on.
  void probeAtFullSize(test_image& t) {
    preview->setUseMonitorProfile(false);
    preview->setImage(t.img);
    scroll->setZoom(1.0);
    scroll->applyZoom();
    preview->updateBitmap();
    scroll->setPixelProbe(true);
  }
};

TEST_F(PreviewInFrame, NothingBeforeTheFirstImage) {
  EXPECT_EQ(preview->getContentSize(), CRect(0, 0, 0, 0));
  preview->updateBitmap();
  EXPECT_EQ(preview->getBackground(), nullptr);
  EXPECT_EQ(scroll->getZoom(), 0);
}

TEST_F(PreviewInFrame, FirstImageFitsLaterImagesKeepTheZoom) {
  auto first = ramp(1200, 400);
  preview->setImage(first->img);
  EXPECT_DOUBLE_EQ(scroll->getZoom(), 0.91 * 0.5);
  EXPECT_EQ(preview->getContentSize(), CRect(0, 0, 1200, 400));
  // Content smaller than the viewport is centred.
  const CRect r = preview->getViewSize();
  EXPECT_NEAR(r.getWidth(), 1200 * 0.455, 1e-9);
  EXPECT_NEAR(r.left, (width - r.getWidth()) / 2, 1e-9);
  EXPECT_NEAR(r.top, (height - r.getHeight()) / 2, 1e-9);
  auto second = ramp(300, 300);
  preview->setImage(second->img);
  EXPECT_DOUBLE_EQ(scroll->getZoom(), 0.91 * 0.5);
}

TEST_F(PreviewInFrame, OnlyTheLastImageBeforeAnIdlePassIsConverted) {
  auto a = ramp(64, 32, 0.0f);
  auto b = ramp(64, 32, 1.0f);
  preview->setImage(a->img);
  preview->setImage(b->img);
  preview->updateBitmap();
  EXPECT_EQ(host->conversions, 1);
  preview->updateBitmap();
  EXPECT_EQ(host->conversions, 1);
  const CColor c = shown(width / 2, height / 2);
  EXPECT_EQ(c.green, 255);
  EXPECT_EQ(c.alpha, 255);
}

TEST_F(PreviewInFrame, MonitorProfileSwitchTakesEffectWithTheNextImage) {
  auto a = ramp(64, 32);
  a->set<float>(0, 0, {0.f, 1.f, 1.f, 1.f});
  preview->setImage(a->img);
  preview->updateBitmap();
  EXPECT_EQ(host->conversions, 1);
  preview->setUseMonitorProfile(false);
  preview->updateBitmap();
  EXPECT_EQ(host->conversions, 1);  // the image on display is not converted again
  preview->setImage(a->img);
  preview->updateBitmap();
  EXPECT_EQ(host->conversions, 1);
  EXPECT_FALSE(preview->usesMonitorProfile());
}

TEST_F(PreviewInFrame, HiddenPreviewKeepsItsBitmapUntilTheNextImage) {
  auto a = ramp(64, 32);
  preview->setImage(a->img);
  preview->setVisible(false);
  preview->updateBitmap();
  EXPECT_EQ(preview->getBackground(), nullptr);
  preview->setVisible(true);
  preview->updateBitmap();
  EXPECT_EQ(preview->getBackground(), nullptr);
  preview->setImage(a->img);
  preview->updateBitmap();
  EXPECT_NE(preview->getBackground(), nullptr);
}

// The pixels of the bitmap on display, row by row without padding.
std::vector<std::uint8_t> bitmap_bytes(CBitmap* bitmap) {
  return pixel_bytes(bitmap ? bitmap->getPlatformBitmap() : nullptr);
}

// The bytes the bitmap must hold for an image by the byte rule, in the bitmap's order.
std::vector<std::uint8_t> rule_bytes(const image& img, CBitmap* bitmap) {
  auto access = bitmap->getPlatformBitmap()->lockPixels(true);
  const display_order order = static_cast<display_order>(access->getPixelFormat());
  std::vector<std::uint8_t> bytes;
  for (std::uint64_t y = 0; y < img.height; ++y)
    for (std::uint64_t x = 0; x < img.width; ++x) {
      const auto px = rule_pixel(img, y, x, order);
      bytes.insert(bytes.end(), px.begin(), px.end());
    }
  return bytes;
}

std::uint8_t* pixel_address(CBitmap* bitmap) {
  auto access = bitmap->getPlatformBitmap()->lockPixels(true);
  return access ? access->getAddress() : nullptr;
}

// A random argb32f image, some channels out of range.
std::unique_ptr<test_image> noise(std::uint64_t w, std::uint64_t h, unsigned seed) {
  auto t = std::make_unique<test_image>(argb32f, w, h);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-0.1f, 1.1f);
  for (std::uint64_t y = 0; y < h; ++y)
    for (std::uint64_t x = 0; x < w; ++x) t->set<float>(x, y, {d(rng), d(rng), d(rng), d(rng)});
  return t;
}

// A stream of frames: the second frame of the same size is converted into the bitmap on
// display (same bitmap, same pixel buffer) and shows its own pixels, none of the first
// one's, on screen exactly as a preview that never saw the first frame shows them; a frame
// of another size gets a bitmap of its size. The frames are large enough to be drawn
// through the scaled copy at the fit zoom.
TEST_F(PreviewInFrame, FramesOfOneSizeReuseTheBitmapAndShowTheirOwnPixels) {
  preview->setUseMonitorProfile(false);
  auto first = noise(1600, 1000, 1);
  auto second = noise(1600, 1000, 2);
  second->img.bottom_up = 1;
  preview->setImage(first->img);
  preview->updateBitmap();
  const std::vector<std::uint8_t> first_screen = screen();
  CBitmap* bitmap = preview->getBackground();
  ASSERT_NE(bitmap, nullptr);
  std::uint8_t* pixels = pixel_address(bitmap);
  EXPECT_EQ(bitmap_bytes(bitmap), rule_bytes(first->img, bitmap));

  preview->setImage(second->img);
  preview->updateBitmap();
  EXPECT_EQ(preview->getBackground(), bitmap);
  EXPECT_EQ(pixel_address(bitmap), pixels);
  EXPECT_EQ(bitmap_bytes(bitmap), rule_bytes(second->img, bitmap));
  const std::vector<std::uint8_t> second_screen = screen();
  EXPECT_NE(second_screen, first_screen);

  preview_scene fresh;
  ASSERT_TRUE(fresh.opened);
  fresh.preview->setUseMonitorProfile(false);
  fresh.preview->setImage(second->img);
  fresh.preview->updateBitmap();
  EXPECT_EQ(second_screen, fresh.screen());

  auto other = noise(1200, 700, 3);
  preview->setImage(other->img);
  preview->updateBitmap();
  CBitmap* resized = preview->getBackground();
  ASSERT_NE(resized, nullptr);
  EXPECT_EQ(resized->getPlatformBitmap()->getSize(), CPoint(1200, 700));
  EXPECT_EQ(bitmap_bytes(resized), rule_bytes(other->img, resized));
}

// A copy of the preview shares the bitmap on display as the toolkit's view copy does; the
// preview then converts its next frame into a bitmap of its own and leaves the copy's alone.
TEST_F(PreviewInFrame, ABitmapSharedWithACopyIsNotConvertedInto) {
  preview->setUseMonitorProfile(false);
  auto first = noise(64, 32, 4);
  auto second = noise(64, 32, 5);
  preview->setImage(first->img);
  preview->updateBitmap();
  std::unique_ptr<CView> copy(preview->newCopy());
  CBitmap* shared = copy->getBackground();
  ASSERT_EQ(shared, preview->getBackground());
  const std::vector<std::uint8_t> before = bitmap_bytes(shared);
  preview->setImage(second->img);
  preview->updateBitmap();
  EXPECT_NE(preview->getBackground(), shared);
  EXPECT_EQ(bitmap_bytes(shared), before);
  EXPECT_EQ(bitmap_bytes(preview->getBackground()), rule_bytes(second->img, preview->getBackground()));
  // Once the copy is gone, the preview's own bitmap is reused again.
  copy.reset();
  CBitmap* own = preview->getBackground();
  preview->setImage(first->img);
  preview->updateBitmap();
  EXPECT_EQ(preview->getBackground(), own);
  EXPECT_EQ(bitmap_bytes(own), rule_bytes(first->img, own));
}

TEST_F(PreviewInFrame, CopyOwnsItsOwnPixels) {
  auto a = ramp(16, 8);
  preview->setImage(a->img);
  std::unique_ptr<CView> copy(preview->newCopy());
  auto* p = dynamic_cast<preview_base*>(copy.get());
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p->currentImage().pixels, preview->currentImage().pixels);
  EXPECT_TRUE(p->currentImage().owns_pixels);
  EXPECT_EQ(0, std::memcmp(p->currentImage().pixels, preview->currentImage().pixels, 16 * 8 * 16));
}

TEST_F(PreviewInFrame, RefusesImagesWithoutPixels) {
  test_image none(9, 4, 4);
  preview->setImage(none.img);
  EXPECT_FALSE(preview->hasNewImage());
  EXPECT_EQ(preview->getContentSize(), CRect(0, 0, 0, 0));
}

TEST_F(PreviewInFrame, WheelZoomsWithinLimitsAndKeepsThePointUnderTheCursor) {
  auto a = ramp(2400, 1600);
  preview->setImage(a->img);
  preview->updateBitmap();
  scroll->setZoom(9.5);
  scroll->applyZoom();
  native.wheel(CPoint(300, 200), 1);
  EXPECT_DOUBLE_EQ(scroll->getZoom(), 10.0);
  const CRect atLimit = preview->getViewSize();
  native.wheel(CPoint(300, 200), 1);
  EXPECT_EQ(preview->getViewSize(), atLimit);
  scroll->setZoom(0.105);
  scroll->applyZoom();
  native.wheel(CPoint(300, 200), -1);
  EXPECT_DOUBLE_EQ(scroll->getZoom(), 0.1);

  scroll->setZoom(1.0);
  scroll->applyZoom();
  // The content point under the cursor stays about where it was.
  const CPoint cursor(200, 150);
  auto contentPointUnder = [&](const CPoint& p) {
    const CRect r = preview->getViewSize();
    return CPoint((p.x - r.left) / scroll->getZoom(), (p.y - r.top) / scroll->getZoom());
  };
  const CPoint before = contentPointUnder(cursor);
  native.wheel(cursor, 1);
  EXPECT_DOUBLE_EQ(scroll->getZoom(), 1.09);
  const CPoint after = contentPointUnder(cursor);
  EXPECT_NEAR(after.x, before.x, 20);
  EXPECT_NEAR(after.y, before.y, 20);
  native.wheel(cursor, 1, kShift);
  EXPECT_DOUBLE_EQ(scroll->getZoom(), 1.09 * 1.05);
}

// Where the picture is drawn: the first and last pixel along the middle row and column
// that differs from the empty view's colour (a pixel near the top left corner before any
// image), inside the one-pixel border that the scene's frame draws.
struct drawn_box {
  int left = -1, right = -1, top = -1, bottom = -1;
};

using pixel_bytes_t = std::array<std::uint8_t, 4>;

pixel_bytes_t pixel_of(const std::vector<std::uint8_t>& screen, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * preview_scene::width + static_cast<std::size_t>(x)) * 4;
  return {screen[at], screen[at + 1], screen[at + 2], screen[at + 3]};
}

drawn_box find_drawn_box(preview_scene& scene, const pixel_bytes_t& empty) {
  const std::vector<std::uint8_t> screen = scene.screen();
  drawn_box b;
  for (int x = 1; x < preview_scene::width - 1; ++x)
    if (pixel_of(screen, x, preview_scene::height / 2) != empty) {
      if (b.left < 0) b.left = x;
      b.right = x + 1;
    }
  for (int y = 1; y < preview_scene::height - 1; ++y)
    if (pixel_of(screen, preview_scene::width / 2, y) != empty) {
      if (b.top < 0) b.top = y;
      b.bottom = y + 1;
    }
  return b;
}

// A picture smaller than the viewport stays centred whatever the wheel does, wherever the
// cursor is, also after it was zoomed past the viewport and back.
TEST_F(PreviewInFrame, WheelKeepsAFittingPictureCentred) {
  const pixel_bytes_t empty = pixel_of(screen(), 5, 5);
  auto a = ramp(300, 200);
  preview->setImage(a->img);
  preview->updateBitmap();
  ASSERT_NEAR(scroll->getZoom(), 1.82, 1e-12);
  const auto expect_centred = [&](const char* what) {
    const drawn_box b = find_drawn_box(*this, empty);
    const double w = 300 * scroll->getZoom(), h = 200 * scroll->getZoom();
    ASSERT_LT(w, width) << what;
    EXPECT_NEAR(b.left, (width - w) / 2, 1.5) << what << " zoom " << scroll->getZoom();
    EXPECT_NEAR(b.right, (width + w) / 2, 1.5) << what << " zoom " << scroll->getZoom();
    EXPECT_NEAR(b.top, (height - h) / 2, 1.5) << what << " zoom " << scroll->getZoom();
    EXPECT_NEAR(b.bottom, (height + h) / 2, 1.5) << what << " zoom " << scroll->getZoom();
  };
  expect_centred("fitted");
  const CPoint cursors[] = {{300, 200}, {40, 30}, {550, 380}};
  for (const CPoint& cursor : cursors) {
    native.wheel(cursor, -1);
    expect_centred("one step out");
    native.wheel(cursor, 1);
    expect_centred("back in");
    native.wheel(cursor, 1, kShift);
    expect_centred("a fine step in");
    native.wheel(cursor, -1, kShift);
  }
  // Past the viewport and back: the picture fits again and is centred again.
  for (int i = 0; i < 3; ++i) native.wheel(CPoint(100, 100), 1);
  EXPECT_GT(300 * scroll->getZoom(), width);
  for (int i = 0; i < 4; ++i) native.wheel(CPoint(100, 100), -1);
  expect_centred("zoomed past the viewport and back out");
}

// Wheel and shortcuts before the first image change nothing: the first image is fitted.
TEST(PreviewZoom, FirstImageIsFittedWhateverWasDoneBeforeIt) {
  const auto key = [](preview_scene& scene, int32_t character, uint8_t modifier) {
    VstKeyCode code;
    code.character = character;
    code.modifier = modifier;
    scene.native.keyDown(code);
  };
  struct action {
    const char* name;
    std::function<void(preview_scene&)> run;
  };
  const action actions[] = {
      {"wheel in", [](preview_scene& s) { s.native.wheel(CPoint(300, 200), 1); }},
      {"wheel out", [](preview_scene& s) { s.native.wheel(CPoint(300, 200), -1); }},
      {"ctrl -", [&](preview_scene& s) { key(s, '-', MODIFIER_CONTROL); }},
      {"ctrl +", [&](preview_scene& s) { key(s, '+', MODIFIER_CONTROL); }},
      {"ctrl 0", [&](preview_scene& s) { key(s, '0', MODIFIER_CONTROL); }},
      {"ctrl alt 0", [&](preview_scene& s) { key(s, '0', MODIFIER_CONTROL | MODIFIER_ALTERNATE); }},
  };
  for (const action& a : actions) {
    SCOPED_TRACE(a.name);
    preview_scene scene;
    ASSERT_TRUE(scene.opened);
    const pixel_bytes_t empty = pixel_of(scene.screen(), 5, 5);
    a.run(scene);
    a.run(scene);
    EXPECT_EQ(scene.scroll->getZoom(), 0);
    auto picture = PreviewInFrame::ramp(300, 200);
    scene.preview->setImage(picture->img);
    scene.preview->updateBitmap();
    EXPECT_NEAR(scene.scroll->getZoom(), 1.82, 1e-12);
    const drawn_box b = find_drawn_box(scene, empty);
    EXPECT_NEAR(b.left, (600 - 546) / 2, 1.5);
    EXPECT_NEAR(b.top, (400 - 364) / 2, 1.5);
    EXPECT_NEAR(b.right - b.left, 546, 2);
    EXPECT_NEAR(b.bottom - b.top, 364, 2);
  }
}

TEST_F(PreviewInFrame, KeyboardShortcuts) {
  auto a = ramp(1200, 400);
  preview->setImage(a->img);
  struct key_case {
    int32_t character;
    uint8_t modifier;
    double start, zoom;
    bool handled;
  };
  const double fit = 0.91 * 0.5;
  const key_case cases[] = {
      {'+', MODIFIER_CONTROL, 2.0, 2.2, true},
      {'+', MODIFIER_CONTROL | MODIFIER_SHIFT, 2.0, 2.02, true},
      {'-', MODIFIER_CONTROL, 2.2, 2.0, true},
      {'-', MODIFIER_CONTROL | MODIFIER_SHIFT, 2.02, 2.0, true},
      {'+', MODIFIER_CONTROL, 9.5, 10.0, true},
      {'-', MODIFIER_CONTROL, 0.105, 0.1, true},
      {'0', MODIFIER_CONTROL | MODIFIER_ALTERNATE, 3.0, 1.0, true},
      {'0', MODIFIER_CONTROL, 3.0, fit, true},
      {'=', MODIFIER_CONTROL, 2.0, 2.0, false},
      {'+', 0, 2.0, 2.0, false},
  };
  for (const key_case& k : cases) {
    scroll->setZoom(k.start);
    VstKeyCode code;
    code.character = k.character;
    code.modifier = k.modifier;
    EXPECT_EQ(scroll->onKeyDown(code, frame), k.handled ? 1 : -1) << static_cast<char>(k.character);
    EXPECT_NEAR(scroll->getZoom(), k.zoom, 1e-12) << static_cast<char>(k.character);
  }
  // Through the frame, whichever view has the focus.
  scroll->setZoom(2.0);
  VstKeyCode plus;
  plus.character = '+';
  plus.modifier = MODIFIER_CONTROL;
  EXPECT_TRUE(native.keyDown(plus));
  EXPECT_NEAR(scroll->getZoom(), 2.2, 1e-12);
}

TEST_F(PreviewInFrame, LeftDragPansScrollbarsAndOtherPressesDoNot) {
  auto a = ramp(2400, 1600);
  preview->setImage(a->img);
  scroll->setZoom(1.0);
  scroll->applyZoom();
  CScrollbar* hsb = scroll->getHorizontalScrollbar();
  CScrollbar* vsb = scroll->getVerticalScrollbar();
  ASSERT_TRUE(hsb->isVisible());
  ASSERT_TRUE(vsb->isVisible());
  const float h0 = hsb->getValue();
  const float v0 = vsb->getValue();
  const CRect before = preview->getViewSize();

  // Dragging right and down moves the image with the mouse.
  native.drag(CPoint(300, 200), CPoint(340, 230));
  EXPECT_LT(hsb->getValue(), h0);
  EXPECT_LT(vsb->getValue(), v0);
  EXPECT_NEAR(preview->getViewSize().left - before.left, 40, 1.0);
  EXPECT_NEAR(preview->getViewSize().top - before.top, 30, 1.0);

  // The right button never pans; a press on a scrollbar moves only that scrollbar.
  const CRect panned = preview->getViewSize();
  const float v1 = vsb->getValue();
  native.drag(CPoint(300, 200), CPoint(200, 100), 4, kRButton);
  EXPECT_EQ(preview->getViewSize(), panned);
  const CRect thumb = hsb->getScrollerRect();
  const CPoint onThumb(thumb.getCenter().x, height - 6);
  native.drag(onThumb, CPoint(onThumb.x + 50, height - 6 - 120));
  EXPECT_EQ(vsb->getValue(), v1);
  EXPECT_GT(preview->getViewSize().left, panned.left - 1000);
  EXPECT_LT(preview->getViewSize().left, panned.left);
  EXPECT_EQ(preview->getViewSize().top, panned.top);
}

TEST_F(PreviewInFrame, ProbePositionAndReadout) {
  scroll->setProbePosition(CPoint(100, 100));
  scroll->setProbePosition(CPoint(100, 100));
  EXPECT_EQ(scroll->getProbePosition(), CPoint(100, 100));
  scroll->setProbePosition(CPoint(-1, -1));
  EXPECT_EQ(scroll->getProbePosition(), CPoint(-1, -1));

  // A uniform image: the readout box takes its colour, the swatches too.
  auto a = std::make_unique<test_image>(argb32f, 600, 400);
  for (std::uint64_t y = 0; y < 400; ++y)
    for (std::uint64_t x = 0; x < 600; ++x) a->set<float>(x, y, {1.f, 0.2f, 0.6f, 0.4f});
  probeAtFullSize(*a);
  EXPECT_EQ(native.getCursor(), kCursorCopy);
  scroll->setProbePosition(CPoint(100, 100));
  native.renderAll();
  const CColor probe = scroll->getProbeColor();
  EXPECT_EQ(probe.red, 51);
  EXPECT_EQ(probe.green, 153);
  EXPECT_EQ(probe.blue, 102);
  // Box from (120, 120) to (194, 194): its black stroke at the edges, swatches inside.
  EXPECT_EQ(native.pixel(157, 120).red, 0);
  EXPECT_EQ(native.pixel(135, 135).green, 153);
  EXPECT_EQ(native.pixel(110, 157).green, 153);  // outside the box: the image
  scroll->setProbePosition(CPoint(-1, -1));
  scroll->setProbePosition(CPoint(560, 100));
  native.renderAll();
  EXPECT_EQ(native.pixel(523, 120).red, 0);  // flipped left: (486, 120) to (560, 194)
  scroll->setPixelProbe(false);
  EXPECT_EQ(native.getCursor(), kCursorDefault);
}

// Near the left and top edges the probe's points beyond the view read the nearest pixel on
// the edge, as the swatches then show.
TEST_F(PreviewInFrame, ProbeSwatchesAtTheEdgesShowTheNearestPixel) {
  auto a = std::make_unique<test_image>(argb32f, 2400, 1600);
  for (std::uint64_t y = 0; y < 1600; ++y)
    for (std::uint64_t x = 0; x < 2400; ++x)
      a->set<float>(
          x, y,
          {1.f, static_cast<float>((x * 8) % 256) / 255.f, static_cast<float>((y * 4) % 256) / 255.f, 0.5f});
  probeAtFullSize(*a);
  const struct {
    CPoint probe;
    CPoint swatch;   // a point inside the swatch
    CPoint nearest;  // the pixel it must show
  } cases[] = {
      // Probe (1, 50): box from (21, 70); swatch (row 0, column 0) samples (-1, 48).
      {CPoint(1, 50), CPoint(36, 85), CPoint(0, 48)},
      {CPoint(1, 50), CPoint(36, 107), CPoint(0, 50)},
      // Probe (50, 1): box from (70, 21); swatches (row 0, columns 0 and 1) sample y = -1.
      {CPoint(50, 1), CPoint(85, 36), CPoint(48, 0)},
      {CPoint(50, 1), CPoint(96, 36), CPoint(49, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "probe " << c.probe.x << "," << c.probe.y << " swatch " << c.swatch.x
                                    << "," << c.swatch.y);
    scroll->setProbePosition(CPoint(-1, -1));
    scroll->setProbePosition(c.probe);
    native.renderAll();
    const CColor expected = native.pixel(static_cast<int>(c.nearest.x), static_cast<int>(c.nearest.y));
    const CColor swatch = native.pixel(static_cast<int>(c.swatch.x), static_cast<int>(c.swatch.y));
    EXPECT_EQ(swatch.red, expected.red);
    EXPECT_EQ(swatch.green, expected.green);
    EXPECT_EQ(swatch.blue, expected.blue);
  }
  scroll->setPixelProbe(false);
}

TEST_F(PreviewInFrame, PicturesAtTwoZooms) {
  auto a = ramp(1600, 900);
  for (std::uint64_t y = 0; y < 900; y += 100)
    for (std::uint64_t x = 0; x < 1600; ++x) a->set<float>(x, y, {1.f, 1.f, 1.f, 1.f});
  preview->setUseMonitorProfile(false);  // the test host's profile would invert red
  preview->setImage(a->img);
  preview->updateBitmap();
  native.renderAll();
  // Red rises from left to right; green and blue stay as painted.
  const CColor left = native.pixel(40, 200), right = native.pixel(560, 200);
  EXPECT_LT(left.red, 30);
  EXPECT_GT(right.red, 225);
  EXPECT_NEAR(left.green, 63, 2);
  EXPECT_NEAR(left.blue, 127, 2);
  EXPECT_TRUE(native.writePNG(std::string(PREVIEW_PNG_DIR) + "/preview_fit.png"));
  scroll->setZoom(1.0);
  scroll->applyZoom();
  native.renderAll();
  EXPECT_TRUE(native.writePNG(std::string(PREVIEW_PNG_DIR) + "/preview_zoom_1.png"));
}

}  // namespace
}  // namespace kv1
