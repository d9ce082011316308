// Bitmaps drawn at scales other than one: nine-part bitmaps without seams between their
// parts, and large bitmaps shrunk with their pixels averaged.
#include <vstgui/lib/cbitmap.h>
#include <vstgui/lib/cdrawcontext.h>

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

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

// The scaled copy drawn the plain way: each step one paint of the whole surface into a new
// one, on one thread. The kept copy, made again in its own surfaces with rows in parallel,
// must match it byte for byte.
std::vector<uint8_t> scaledOnePaintPerStep(IPlatformBitmap* bitmap, int width, int height) {
  cairo_surface_t* current = cairo_surface_reference(bitmap->getSurface());
  cairo_surface_flush(current);
  int w = cairo_image_surface_get_width(current), h = cairo_image_surface_get_height(current);
  auto step = [&](int nw, int nh, double sx, double sy, cairo_filter_t filter) {
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, nw, nh);
    cairo_t* cr = cairo_create(out);
    cairo_scale(cr, 1.0 / sx, 1.0 / sy);
    cairo_set_source_surface(cr, current, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), filter);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(out);
    cairo_surface_destroy(current);
    current = out;
  };
  while (w >= 2 * width || h >= 2 * height) {
    const bool halveX = w >= 2 * width, halveY = h >= 2 * height;
    const int nw = halveX ? (w + 1) / 2 : w, nh = halveY ? (h + 1) / 2 : h;
    step(nw, nh, halveX ? 2 : 1, halveY ? 2 : 1, CAIRO_FILTER_BILINEAR);
    w = nw;
    h = nh;
  }
  if (w != width || h != height)
    step(width, height, static_cast<double>(w) / width, static_cast<double>(h) / height, CAIRO_FILTER_GOOD);
  std::vector<uint8_t> bytes;
  const int stride = cairo_image_surface_get_stride(current);
  const uint8_t* data = cairo_image_surface_get_data(current);
  for (int y = 0; y < height; ++y)
    bytes.insert(bytes.end(), data + y * stride, data + y * stride + width * 4);
  cairo_surface_destroy(current);
  return bytes;
}

std::vector<uint8_t> bytesOf(cairo_surface_t* s) {
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const uint8_t* data = cairo_image_surface_get_data(s);
  std::vector<uint8_t> bytes;
  for (int y = 0; y < h; ++y) bytes.insert(bytes.end(), data + y * stride, data + y * stride + w * 4);
  return bytes;
}

// Random premultiplied pixels, some of them translucent.
void fillRandom(IPlatformBitmap* bitmap, unsigned seed) {
  std::mt19937 rng(seed);
  auto access = bitmap->lockPixels(true);
  ASSERT_TRUE(access);
  const CPoint size = bitmap->getSize();
  for (int y = 0; y < size.y; ++y) {
    uint8_t* p = access->getAddress() + y * access->getBytesPerRow();
    for (int x = 0; x < size.x; ++x, p += 4) {
      const unsigned a = rng() % 4 == 0 ? rng() % 256 : 255;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(a ? rng() % (a + 1) : 0);
      p[3] = static_cast<uint8_t>(a);
    }
  }
}

// Sizes that take halvings in one or both directions, odd sizes, a last step of the good
// filter or none, copies drawn in one paint or in many bands (with a middle band of odd or
// even height), and a preview frame shown at its fit zoom; then sizes drawn at random.
TEST(ScaledBitmap, KeptCopyMatchesOnePaintPerStepAndIsRemadeInPlace) {
  struct SizeCase {
    int w, h, width, height;
  };
  std::vector<SizeCase> cases = {{1203, 677, 250, 141}, {999, 1001, 100, 333},   {64, 64, 31, 31},
                                 {100, 40, 50, 20},     {37, 19, 9, 4},          {640, 360, 300, 17},
                                 {2, 300, 1, 70},       {1920, 1080, 1006, 566}, {1600, 900, 731, 411}};
  std::mt19937 rng(11);
  for (int i = 0; i < 8; ++i) {
    const int w = 40 + static_cast<int>(rng() % 900), h = 40 + static_cast<int>(rng() % 900);
    cases.push_back({w, h, 1 + static_cast<int>(rng() % (w / 2)), 1 + static_cast<int>(rng() % (h / 2))});
  }
  unsigned seed = 1;
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " to " + std::to_string(c.width) + "x" +
                 std::to_string(c.height));
    auto bitmap = makeOwned<CBitmap>(c.w, c.h);
    IPlatformBitmap* pb = bitmap->getPlatformBitmap();
    fillRandom(pb, seed++);
    cairo_surface_t* first = pb->getScaledCopy(c.width, c.height);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(first), c.width);
    EXPECT_EQ(cairo_image_surface_get_height(first), c.height);
    EXPECT_TRUE(bytesOf(first) == scaledOnePaintPerStep(pb, c.width, c.height));
    // New pixels of the same size: the same surface shows them, none of the old ones.
    fillRandom(pb, seed++);
    const std::vector<uint8_t> expected = scaledOnePaintPerStep(pb, c.width, c.height);
    cairo_surface_t* second = pb->getScaledCopy(c.width, c.height);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(bytesOf(second) == expected);
    // Another size is made anew and matches too.
    cairo_surface_t* other = pb->getScaledCopy(c.width + 1, c.height + 1);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(other), c.width + 1);
    EXPECT_TRUE(bytesOf(other) == scaledOnePaintPerStep(pb, c.width + 1, c.height + 1));
  }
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
