// Bitmaps drawn at scales other than one: nine-part bitmaps without seams between their
// parts, and large bitmaps shrunk with their pixels averaged.
#include <vstgui/lib/cbitmap.h>
#include <vstgui/lib/cdrawcontext.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "bitmap_test_support.h"

namespace VSTGUI {
namespace {

using test::fill;
using test::Pixels;

bool near(const CColor& a, const CColor& b, int tolerance = 1) {
  return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
         std::abs(a.blue - b.blue) <= tolerance && a.alpha == b.alpha;
}

std::string text(const CColor& c) {
  return "(" + std::to_string(c.red) + ", " + std::to_string(c.green) + ", " + std::to_string(c.blue) + ", " +
         std::to_string(c.alpha) + ")";
}

// A nine-part bitmap of 30 × 24 points with margins of 10 and 8 points, at a pixel scale.
SharedPointer<CNinePartTiledBitmap> ninePart(double bitmapScale,
                                             const std::function<CColor(int, int)>& colorAt) {
  const int w = static_cast<int>(30 * bitmapScale), h = static_cast<int>(24 * bitmapScale);
  auto pixels = SharedPointer<IPlatformBitmap>(new IPlatformBitmap(w, h), false);
  fill(pixels, colorAt);
  pixels->setScaleFactor(bitmapScale);
  return makeOwned<CNinePartTiledBitmap>(pixels, CNinePartTiledDescription(10, 8, 10, 8));
}

struct ScaleCase {
  double deviceScale;
  double bitmapScale;
  CPoint origin;
};

const ScaleCase kScales[] = {{1.5, 1, {0, 0}},      {2, 1, {0, 0}},    {1.5, 2, {0, 0}},    {2, 2, {3, 2}},
                             {1.5, 1, {3.5, 2.25}}, {1.25, 1, {1, 1}}, {1.75, 2, {0.5, 0}}, {1, 1, {2, 3}}};

// Every device pixel inside the drawn rectangle (its edges on whole device pixels) has the
// bitmap's one colour, fully opaque; outside nothing is drawn.
TEST(NinePartBitmap, ShowsNoSeamsAtFractionalAndDoubleScales) {
  const CColor colour(200, 120, 40, 255);
  for (const ScaleCase& c : kScales) {
    auto nine = ninePart(c.bitmapScale, [&](int, int) { return colour; });
    auto context = COffscreenContext::create(nullptr, 120, 80, c.deviceScale);
    ASSERT_TRUE(context);
    const CRect dest(c.origin.x, c.origin.y, c.origin.x + 101, c.origin.y + 63);
    context->beginDraw();
    nine->draw(context, dest);
    context->endDraw();
    const Pixels px(context->getBitmap()->getPlatformBitmap());
    const int left = static_cast<int>(std::round(dest.left * c.deviceScale));
    const int right = static_cast<int>(std::round(dest.right * c.deviceScale));
    const int top = static_cast<int>(std::round(dest.top * c.deviceScale));
    const int bottom = static_cast<int>(std::round(dest.bottom * c.deviceScale));
    int wrong = 0;
    std::string first;
    for (int y = 0; y < px.size.y; ++y)
      for (int x = 0; x < px.size.x; ++x) {
        const bool inside = x >= left && x < right && y >= top && y < bottom;
        const CColor got = px(x, y);
        if (inside ? near(got, colour) : got.alpha == 0) continue;
        if (wrong++ == 0) first = std::to_string(x) + ", " + std::to_string(y) + ": " + text(got);
      }
    EXPECT_EQ(wrong, 0) << "scale " << c.deviceScale << ", bitmap scale " << c.bitmapScale << ", at "
                        << c.origin.x << ", " << c.origin.y << "; first at " << first;
  }
}

// Corners red, edges green, middle blue: each part keeps its own colour up to its snapped
// edge (no part samples its neighbour), and the corners keep their size.
TEST(NinePartBitmap, PartsKeepTheirPlaceAndColourWhenScaled) {
  const CColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255);
  for (const ScaleCase& c : kScales) {
    const double b = c.bitmapScale;
    auto nine = ninePart(b, [&](int x, int y) {
      const bool ex = x < 10 * b || x >= 20 * b, ey = y < 8 * b || y >= 16 * b;
      return ex && ey ? red : (ex || ey) ? green : blue;
    });
    auto context = COffscreenContext::create(nullptr, 120, 80, c.deviceScale);
    const CRect dest(c.origin.x, c.origin.y, c.origin.x + 101, c.origin.y + 63);
    context->beginDraw();
    nine->draw(context, dest);
    context->endDraw();
    const Pixels px(context->getBitmap()->getPlatformBitmap());
    const double s = c.deviceScale;
    auto edge = [&](double points) { return static_cast<int>(std::round(points * s)); };
    const int xs[4] = {edge(dest.left), edge(dest.left + 10), edge(dest.right - 10), edge(dest.right)};
    const int ys[4] = {edge(dest.top), edge(dest.top + 8), edge(dest.bottom - 8), edge(dest.bottom)};
    int wrong = 0;
    std::string first;
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) {
        const CColor expected = row != 1 && col != 1 ? red : (row != 1 || col != 1) ? green : blue;
        for (int y = ys[row]; y < ys[row + 1]; ++y)
          for (int x = xs[col]; x < xs[col + 1]; ++x) {
            if (near(px(x, y), expected)) continue;
            if (wrong++ == 0) first = std::to_string(x) + ", " + std::to_string(y) + ": " + text(px(x, y));
          }
      }
    EXPECT_EQ(wrong, 0) << "scale " << c.deviceScale << ", bitmap scale " << b << ", at " << c.origin.x
                        << ", " << c.origin.y << "; first at " << first;
    if (c.deviceScale == 1.5 && b == 1 && c.origin.x == 0)
      context->getBitmap()->getPlatformBitmap()->writePNG(std::string(SAMPLE_PNG_DIR) +
                                                          "/nine_part_1.5x.png");
  }
}

// Stripes two pixels wide, black and white, shown ten times smaller (the bitmap's scale
// factor makes 400 pixels 40 device pixels): each device pixel covers five black and five
// white pixels, so all of them are mid grey. Sampling a few source pixels per device pixel
// gives black and white instead.
TEST(ScaledBitmap, ShrunkFarItsPixelsAreAveraged) {
  auto bitmap = makeOwned<CBitmap>(400.0, 40.0);
  fill(bitmap->getPlatformBitmap(), [](int x, int) { return x % 4 < 2 ? kBlackCColor : kWhiteCColor; });
  for (const double deviceScale : {1.0, 1.5, 2.0}) {
    bitmap->getPlatformBitmap()->setScaleFactor(10 * deviceScale);
    auto context = COffscreenContext::create(nullptr, 40 / deviceScale, 4 / deviceScale, deviceScale);
    context->beginDraw();
    context->drawBitmap(bitmap, CRect(0, 0, 40 / deviceScale, 4 / deviceScale));
    context->endDraw();
    const Pixels px(context->getBitmap()->getPlatformBitmap());
    ASSERT_EQ(px.size, CPoint(40, 4));
    for (int x = 0; x < 40; ++x) {
      const CColor got = px(x, 1);
      EXPECT_NEAR(got.red, 128, 20) << "x " << x << " at scale " << deviceScale;
      EXPECT_EQ(got.alpha, 255) << "x " << x;
    }
  }
}

// The copy kept for drawing a bitmap small follows changes of its pixels, made through
// pixel access or by drawing into an offscreen context.
TEST(ScaledBitmap, TheKeptCopyFollowsChangedPixels) {
  auto bitmap = makeOwned<CBitmap>(400.0, 200.0);
  bitmap->getPlatformBitmap()->setScaleFactor(10);
  auto target = COffscreenContext::create(nullptr, 40, 20);
  auto drawSmall = [&](CBitmap* b) {
    target->beginDraw();
    target->drawBitmap(b, CRect(0, 0, 40, 20));
    target->endDraw();
    return Pixels(target->getBitmap()->getPlatformBitmap())(20, 10);
  };
  fill(bitmap->getPlatformBitmap(), [](int, int) { return CColor(255, 0, 0); });
  EXPECT_TRUE(near(drawSmall(bitmap), CColor(255, 0, 0)));
  EXPECT_TRUE(near(drawSmall(bitmap), CColor(255, 0, 0)));
  fill(bitmap->getPlatformBitmap(), [](int, int) { return CColor(0, 0, 255); });
  EXPECT_TRUE(near(drawSmall(bitmap), CColor(0, 0, 255)));

  auto offscreen = COffscreenContext::create(nullptr, 400, 200);
  offscreen->getBitmap()->getPlatformBitmap()->setScaleFactor(10);
  offscreen->setFillColor(CColor(0, 255, 0));
  offscreen->drawRect(CRect(0, 0, 400, 200), kDrawFilled);
  EXPECT_TRUE(near(drawSmall(offscreen->getBitmap()), CColor(0, 255, 0)));
  offscreen->beginDraw();
  offscreen->setFillColor(CColor(255, 255, 0));
  offscreen->drawRect(CRect(0, 0, 400, 200), kDrawFilled);
  offscreen->endDraw();
  EXPECT_TRUE(near(drawSmall(offscreen->getBitmap()), CColor(255, 255, 0)));
}

// Drawn at one to one on whole pixels, a bitmap is copied exactly; enlarged, its pixels are
// interpolated between their neighbours.
TEST(ScaledBitmap, OneToOneIsExactAndEnlargingInterpolates) {
  auto bitmap = makeOwned<CBitmap>(2.0, 1.0);
  fill(bitmap->getPlatformBitmap(),
       [](int x, int) { return x == 0 ? CColor(0, 0, 0) : CColor(200, 200, 200); });
  auto same = COffscreenContext::create(nullptr, 4, 2);
  same->drawBitmap(bitmap, CRect(1, 1, 3, 2));
  const Pixels exact(same->getBitmap()->getPlatformBitmap());
  EXPECT_EQ(exact(1, 1), CColor(0, 0, 0));
  EXPECT_EQ(exact(2, 1), CColor(200, 200, 200));

  auto large = COffscreenContext::create(nullptr, 2, 1, 4);
  large->drawBitmap(bitmap, CRect(0, 0, 2, 1));
  const Pixels wide(large->getBitmap()->getPlatformBitmap());
  EXPECT_LT(wide(0, 0).red, wide(3, 0).red);
  EXPECT_LT(wide(3, 0).red, wide(4, 0).red);
  EXPECT_GT(wide(3, 0).red, 0);
  EXPECT_LT(wide(4, 0).red, 200);
}

}  // namespace
}  // namespace VSTGUI
