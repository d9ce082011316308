// The editor's artwork fits the geometry the layout gives it: the slider handle's grip is
// centred in its bitmap (the handle travels over the slider's whole width, so its centre
// meets the track's ends), the legend's signs sit over the switch positions and crop cleanly
// to the layout's rectangles, and the preset menu's text reads on its body.
#include <kv1/widgets.h>

#include <vstgui/lib/cbitmap.h>
#include <vstgui/lib/ccolor.h>
#include <vstgui/lib/cdrawcontext.h>
#include <vstgui/lib/cframe.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace VSTGUI;

// The straight-alpha pixels of a bundle bitmap.
struct pixels {
  explicit pixels(const char* name) : bitmap(makeOwned<CBitmap>(CResourceDescription(name))) {
    if (bitmap->isLoaded()) access = bitmap->getPlatformBitmap()->lockPixels(false);
  }
  int width() const { return static_cast<int>(bitmap->getPlatformBitmap()->getSize().x); }
  int height() const { return static_cast<int>(bitmap->getPlatformBitmap()->getSize().y); }
  CColor at(int x, int y) const {
    const uint8_t* p = access->getAddress() + static_cast<std::size_t>(y) * access->getBytesPerRow() + x * 4;
    return CColor(p[2], p[1], p[0], p[3]);
  }
  // Alpha-weighted centre of the ink in columns [from, to) and rows [top, bottom).
  double ink_centre_x(int from, int to, int top, int bottom) const {
    double sum = 0, weight = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = from; x < to; ++x) {
        sum += (x + 0.5) * at(x, y).alpha;
        weight += at(x, y).alpha;
      }
    return weight > 0 ? sum / weight : -1;
  }
  bool ink_in_columns(int from, int to) const {
    for (int y = 0; y < height(); ++y)
      for (int x = from; x < to; ++x)
        if (at(x, y).alpha > 0) return true;
    return false;
  }
  SharedPointer<CBitmap> bitmap;
  SharedPointer<IPlatformBitmapPixelAccess> access;
};

double luminance(const CColor& c) {
  auto channel = [](uint8_t v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
}

double contrast(const CColor& a, const CColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct ArtworkTest : ::testing::Test {
  void SetUp() override { setResourceFolder(TAVRIN_ARTWORK_DIR); }
};

TEST_F(ArtworkTest, SliderHandleGripIsCentredInItsBitmap) {
  pixels handle("slider_handle.png");
  ASSERT_TRUE(handle.access);
  // The fancy slider's track runs 16 points in from either end; the handle travels from the
  // slider's left edge to its right edge minus the handle's width.
  EXPECT_EQ(handle.width(), 32);
  EXPECT_NEAR(handle.ink_centre_x(0, handle.width(), 0, handle.height()), 16, 0.05);
  // 24 high, drawn 13 below the slider's top: centred on the track (25 to 27 below the top
  // of a 50-point slider).
  EXPECT_EQ(handle.height(), 24);
}

TEST_F(ArtworkTest, LegendSignsSitOverTheSwitchPositionsAndCropCleanly) {
  pixels legend("average_sum.png");
  pixels knobs("switch.png");
  ASSERT_TRUE(legend.access && knobs.access);
  // The legend label is placed at 330 minus half the bitmap's width: a whole pixel.
  const double legend_left = 330 - legend.width() / 2.0;
  EXPECT_EQ(legend_left, std::floor(legend_left));
  EXPECT_EQ(legend.height(), 13);
  // The switch (307, 28, 353, 52): the knob of each frame, found by its opaque colour.
  auto knob_centre = [&](int frame) {
    double sum = 0, n = 0;
    for (int y = frame * 24; y < frame * 24 + 24; ++y)
      for (int x = 0; x < knobs.width(); ++x) {
        const CColor c = knobs.at(x, y);
        if (c.alpha == 255 && (c.red > 150 || c.green > 150)) {
          sum += x + 0.5;
          ++n;
        }
      }
    return 307 + sum / n;
  };
  const double average_sign = legend_left + legend.ink_centre_x(0, 13, 0, 13);
  const double sum_sign = legend_left + legend.ink_centre_x(30, 43, 0, 13);
  EXPECT_NEAR(average_sign, knob_centre(0), 0.75);
  EXPECT_NEAR(sum_sign, knob_centre(1), 0.75);
  // The 13 x 13 crop after "Master " holds the whole average sign and nothing else; the
  // 43-point crop over the switch drops nothing.
  EXPECT_FALSE(legend.ink_in_columns(13, 30));
  EXPECT_FALSE(legend.ink_in_columns(43, legend.width()));
}

TEST_F(ArtworkTest, PresetMenuTextReadsOnItsBody) {
  // The name field over the menu draws in (100, 100, 100).
  const CColor text{100, 100, 100, 255};
  for (const char* name : {"preset_menu.png", "preset_menu_clicked.png"}) {
    pixels menu(name);
    ASSERT_TRUE(menu.access) << name;
    for (int x : {10, 60, 120, 150}) EXPECT_GE(contrast(menu.at(x, 11), text), 4.5) << name << " at " << x;
  }
}

}  // namespace

namespace {

// The bytes of a platform bitmap, row by row without padding.
std::vector<uint8_t> bytes_of(IPlatformBitmap* bitmap) {
  std::vector<uint8_t> out;
  auto access = bitmap ? bitmap->lockPixels(false) : nullptr;
  if (!access) return out;
  const CPoint size = bitmap->getSize();
  for (int y = 0; y < size.y; ++y) {
    const uint8_t* row = access->getAddress() + static_cast<std::size_t>(y) * access->getBytesPerRow();
    out.insert(out.end(), row, row + static_cast<std::size_t>(size.x) * 4);
  }
  return out;
}

// Every image drawn at one pixel per point comes with a twin of twice the pixels, and a
// context of two pixels per point draws from it: at display scale 2 the panels, buttons
// and icons are as sharp as the toolbar's icons.
TEST_F(ArtworkTest, ScaleTwoDrawsFromTheDoubleResolutionImages) {
  for (const char* name : {"panel.png", "panel_first.png", "panel_top.png", "button.png", "button_lut.png",
                           "open.png", "auge.png", "star.png", "average_sum.png", "switch.png",
                           "slider_handle.png", "logo_small.png", "preset_menu.png", "step_back.png"}) {
    SCOPED_TRACE(name);
    auto bitmap = makeOwned<CBitmap>(CResourceDescription(name));
    ASSERT_TRUE(bitmap->isLoaded());
    IPlatformBitmap* one = bitmap->getPlatformBitmap();
    EXPECT_EQ(bitmap->getBestPlatformBitmapForScaleFactor(1.0), one);
    IPlatformBitmap* two = bitmap->getBestPlatformBitmapForScaleFactor(2.0);
    ASSERT_NE(two, one) << "a double-resolution image";
    EXPECT_EQ(two->getScaleFactor(), 2.0);
    EXPECT_EQ(two->getSize(), CPoint(one->getSize().x * 2, one->getSize().y * 2));
    EXPECT_EQ(bitmap->getSize(), CPoint(one->getSize().x, one->getSize().y)) << "the same points";

    // Drawn whole into a context of two pixels per point: the twin's pixels, unchanged.
    auto context = COffscreenContext::create(nullptr, bitmap->getWidth(), bitmap->getHeight(), 2.0);
    ASSERT_TRUE(context);
    context->beginDraw();
    bitmap->draw(context, CRect(0, 0, bitmap->getWidth(), bitmap->getHeight()));
    context->endDraw();
    EXPECT_EQ(bytes_of(context->getBitmap()->getPlatformBitmap()), bytes_of(two));
  }
}

// A panel rendered once for its size is drawn at display scale 2 as sharp as the nine-part
// bitmap drawn directly at that scale.
TEST_F(ArtworkTest, PanelsAtScaleTwoAreRenderedAtScaleTwo) {
  auto source = makeOwned<CNinePartTiledBitmap>(CResourceDescription("panel.png"),
                                                CNinePartTiledDescription(3, 3, 3, 3));
  auto panel = makeOwned<kv1::CCachedNinePartTiledBitmap>(source);
  auto frame = makeOwned<CFrame>(CRect(0, 0, 482, 120), nullptr);
  panel->prepare(frame, 482, 120);
  ASSERT_NE(panel->cached(482, 120), nullptr);
  const auto drawn = [](CBitmap* b) {
    auto context = COffscreenContext::create(nullptr, 482, 120, 2.0);
    context->beginDraw();
    b->draw(context, CRect(0, 0, 482, 120));
    context->endDraw();
    return bytes_of(context->getBitmap()->getPlatformBitmap());
  };
  EXPECT_EQ(drawn(panel), drawn(source));
}

}  // namespace
