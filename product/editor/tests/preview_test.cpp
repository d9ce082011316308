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

#include <cmath>
#include <cstring>
#include <limits>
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

struct PreviewInFrame : ::testing::Test {
  static constexpr int width = 600, height = 400;
  std::shared_ptr<ccomponent_v1> component = std::make_shared<ccomponent_v1>();
  std::shared_ptr<profile_host> host = std::make_shared<profile_host>(component);
  HeadlessView native{width, height};
  CFrame* frame = new CFrame(CRect(0, 0, width, height), nullptr);
  CKVScrollView* scroll = new CKVScrollView(CRect(0, 0, width, height));
  CKVImagePreview<editor_stub>* preview =
      new CKVImagePreview<editor_stub>(CRect(0, 0, width, height), component);

  void SetUp() override {
    component->initialize(host);
    scroll->addView(preview);
    frame->addView(scroll);
    ASSERT_TRUE(frame->open(&native));
  }
  void TearDown() override {
    frame->close();
    component->terminate();
  }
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
  preview->setUseMonitorProfile(false);
  preview->setImage(a->img);
  scroll->setZoom(1.0);
  scroll->applyZoom();
  preview->updateBitmap();
  scroll->setPixelProbe(true);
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
