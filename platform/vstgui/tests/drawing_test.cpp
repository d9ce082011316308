/*
 * These tests check VSTGUI bitmaps and draw contexts with no display: pixel storage and scale,
 * resource loading, nine-part tiling, bitmap offsets, arc paths, the state stack, text measuring
 * and text drawing. Each drawing test renders into an offscreen context through Canvas, reads
 * pixels back with test::at and compares exact colours. The last test builds a frame holding a
 * scroll view of four panels and a menu. It renders that frame through HeadlessView, writes a PNG
 * and checks single pixels. The resource tests call setResourceFolder before any
 * CResourceDescription is loaded.
 */
#include <vstgui/lib/cbitmap.h>
#include <vstgui/lib/cdrawcontext.h>
#include <vstgui/lib/cframe.h>
#include <vstgui/lib/controls/cbuttons.h>
#include <vstgui/lib/controls/coptionmenu.h>
#include <vstgui/lib/controls/cscrollbar.h>
#include <vstgui/lib/controls/cslider.h>
#include <vstgui/lib/controls/cswitch.h>
#include <vstgui/lib/controls/ctextedit.h>
#include <vstgui/lib/cscrollview.h>
#include <vstgui/lib/platform/headless.h>

#include <gtest/gtest.h>

#include "bitmap_test_support.h"

namespace VSTGUI {
namespace {

using test::at;
using test::fill;

TEST(Bitmap, PixelAccessKeepsStraightAlphaColours) {
  auto bitmap = makeOwned<CBitmap>(4.0, 2.0);
  // Only column 0 is opaque, so the other columns test how half-transparent pixels are stored.
  fill(bitmap->getPlatformBitmap(), [](int x, int) { return CColor(200, 100, 50, x == 0 ? 255 : 128); });
  EXPECT_EQ(at(bitmap->getPlatformBitmap(), 0, 1), CColor(200, 100, 50, 255));
  // Column 3 has alpha 128, so stored red is about 200*128/255 ≈ 100.4 and reads back as about
  // 199.2, which is why these checks allow a tolerance of 1.
  const CColor half = at(bitmap->getPlatformBitmap(), 3, 0);
  EXPECT_NEAR(half.red, 200, 1);
  EXPECT_NEAR(half.green, 100, 1);
  EXPECT_EQ(half.alpha, 128);
  // Premultiplied access sees the stored form.
  auto raw = bitmap->getPlatformBitmap()->lockPixels(true);
  // Byte 3*4+2 is red of pixel 3 in row 0 in BGRA order, so it should hold the premultiplied value
  // of about 100.
  EXPECT_NEAR(raw->getAddress()[3 * 4 + 2], 100, 1);
  EXPECT_EQ(raw->getPixelFormat(), IPlatformBitmapPixelAccess::kBGRA);
}

TEST(Bitmap, ScaleFactorMakesLogicalSize) {
  auto bitmap = makeOwned<CBitmap>(64.0, 32.0);
  // At scale 2 the 64x32 pixels give a logical size of 32x16, while the platform bitmap keeps its
  // pixel size.
  bitmap->getPlatformBitmap()->setScaleFactor(2);
  EXPECT_EQ(bitmap->getSize(), CPoint(32, 16));
  EXPECT_EQ(bitmap->getPlatformBitmap()->getSize(), CPoint(64, 32));
}

TEST(Bitmap, ResourcesLoadByPlainNameOnly) {
  setResourceFolder(TAVRIN_ARTWORK_DIR);
  struct Case {
    const char* name;
    bool loads;
    CPoint size;
  };
  // Only plain names inside the resource folder load, and a bitmap that fails to load reports a
  // zero size.
  const Case cases[] = {{"button.png", true, {23, 44}},
                        {"switch.png", true, {46, 48}},
                        {"missing.png", false, {}},
                        {"../Resources/button.png", false, {}},
                        {"", false, {}}};
  for (const Case& c : cases) {
    auto bitmap = makeOwned<CBitmap>(CResourceDescription(c.name));
    EXPECT_EQ(bitmap->isLoaded(), c.loads) << c.name;
    EXPECT_EQ(bitmap->getSize(), c.size) << c.name;
  }
  // These few bytes must not produce a bitmap.
  EXPECT_FALSE(IPlatformBitmap::createFromPNG({0x89, 'P', 'N', 'G', 1, 2, 3}));
}

// Canvas wraps an offscreen context of w x h with no frame, and pixel() reads its backing bitmap.
struct Canvas {
  explicit Canvas(int w, int h) : context(COffscreenContext::create(nullptr, w, h)) {}
  CColor pixel(int x, int y) { return at(context->getBitmap()->getPlatformBitmap(), x, y); }
  SharedPointer<COffscreenContext> context;
};

TEST(DrawContext, NinePartBitmapKeepsCornersAndTilesTheRest) {
  // A 6x6 source: red 2-pixel corners, green edges, blue centre.
  auto source = SharedPointer<IPlatformBitmap>(new IPlatformBitmap(6, 6), false);
  fill(source, [](int x, int y) {
    // ex is true for columns 0, 1, 4 and 5 and ey for the same rows, so both true marks a 2x2
    // corner.
    const bool ex = x < 2 || x >= 4, ey = y < 2 || y >= 4;
    return ex && ey ? CColor(255, 0, 0) : (ex || ey) ? CColor(0, 255, 0) : CColor(0, 0, 255);
  });
  // Insets of 2 on each side keep the 2-pixel corners at their size and stretch or tile only the
  // edges and the centre.
  auto nine = makeOwned<CNinePartTiledBitmap>(source, CNinePartTiledDescription(2, 2, 2, 2));
  Canvas canvas(40, 20);
  canvas.context->beginDraw();
  nine->draw(canvas.context, CRect(0, 0, 40, 20));
  canvas.context->endDraw();
  EXPECT_EQ(canvas.pixel(0, 0), CColor(255, 0, 0));
  EXPECT_EQ(canvas.pixel(39, 19), CColor(255, 0, 0));
  // On a 40x20 target the top-right corner covers x 38..39 and y 0..1.
  EXPECT_EQ(canvas.pixel(38, 1), CColor(255, 0, 0));
  EXPECT_EQ(canvas.pixel(20, 0), CColor(0, 255, 0));
  EXPECT_EQ(canvas.pixel(0, 10), CColor(0, 255, 0));
  EXPECT_EQ(canvas.pixel(20, 10), CColor(0, 0, 255));
  // The centre runs from x 2 to 37 and y 2 to 17, so (37,17) is its last pixel before the corner.
  EXPECT_EQ(canvas.pixel(37, 17), CColor(0, 0, 255));
}

TEST(DrawContext, BitmapPartAtOffset) {
  auto strip = makeOwned<CBitmap>(4.0, 8.0);
  fill(strip->getPlatformBitmap(), [](int, int y) { return y < 4 ? CColor(255, 0, 0) : CColor(0, 0, 255); });
  Canvas canvas(4, 4);
  // An offset of (0,4) takes source rows 4..7, which are blue.
  canvas.context->drawBitmap(strip, CRect(0, 0, 4, 4), CPoint(0, 4));
  EXPECT_EQ(canvas.pixel(1, 1), CColor(0, 0, 255));
  // A draw at alpha 0 must leave the blue from the previous draw unchanged.
  canvas.context->drawBitmap(strip, CRect(0, 0, 4, 4), CPoint(0, 0), 0.f);
  EXPECT_EQ(canvas.pixel(1, 1), CColor(0, 0, 255));
}

// An opaque bitmap drawn enlarged on a display of two pixels per point keeps opaque edges
// (nothing of what lies below shows through), and nothing is drawn past its own size.
TEST(DrawContext, EnlargedBitmapKeepsOpaqueEdgesAndItsSize) {
  auto panel = makeOwned<CBitmap>(10.0, 6.0);
  fill(panel->getPlatformBitmap(), [](int, int) { return CColor(47, 47, 47); });
  // Scale 2.0 gives a 40x24 pixel backing for a 20x12 point context.
  auto target = COffscreenContext::create(nullptr, 20, 12, 2.0);
  ASSERT_TRUE(target);
  target->beginDraw();
  target->setFillColor(CColor(255, 255, 255));
  // The white fill shows whether anything from below shows through the bitmap's edges.
  target->drawRect(CRect(0, 0, 20, 12), kDrawFilled);
  target->drawBitmap(panel, CRect(2, 2, 18, 10));  // wider than the bitmap's 10 points
  target->endDraw();
  IPlatformBitmap* px = target->getBitmap()->getPlatformBitmap();
  // The loops visit every device pixel, 40x24, not every point.
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool inside = x >= 4 && x < 24 && y >= 4 && y < 16;  // 2..12 x 2..8 points
      EXPECT_EQ(at(px, x, y), inside ? CColor(47, 47, 47) : CColor(255, 255, 255)) << x << ", " << y;
    }
}

TEST(DrawContext, RoundedPathFromArcsLeavesCornersOpen) {
  Canvas canvas(40, 20);
  auto* path = canvas.context->createGraphicsPath();
  const double r = 10;
  // With r = 10 on a 40x20 canvas, the four arcs meet and form a pill shape, and the corners
  // outside the arcs stay empty.
  path->beginSubpath(CPoint(40 - r, 0));
  path->addArc(CRect(40 - 2 * r, 0, 40, 2 * r), 270, 360, true);
  path->addArc(CRect(40 - 2 * r, 20 - 2 * r, 40, 20), 0, 90, true);
  path->addArc(CRect(0, 20 - 2 * r, 2 * r, 20), 90, 180, true);
  path->addArc(CRect(0, 0, 2 * r, 2 * r), 180, 270, true);
  path->closeSubpath();
  canvas.context->setFillColor(CColor(10, 20, 30));
  // Aliasing avoids partly covered edge pixels, so the colour checks can be exact.
  canvas.context->setDrawMode(kAliasing);
  canvas.context->drawGraphicsPath(path, CGraphicsPath::kFilled);
  path->forget();
  EXPECT_EQ(canvas.pixel(20, 10), CColor(10, 20, 30));
  // (10,1) is 9 from the arc centre (10,10), which is inside radius 10.
  EXPECT_EQ(canvas.pixel(10, 1), CColor(10, 20, 30));
  EXPECT_EQ(canvas.pixel(0, 0).alpha, 0);
  EXPECT_EQ(canvas.pixel(39, 19).alpha, 0);
  // (1,2) is sqrt(81+64) ≈ 12.04 from (10,10), which is outside the arc and so transparent.
  EXPECT_EQ(canvas.pixel(1, 2).alpha, 0);
}

TEST(DrawContext, StateStackRestoresColoursAndFont) {
  Canvas canvas(10, 10);
  CDrawContext& c = *canvas.context;
  c.setFillColor(CColor(1, 2, 3));
  c.setFont(kNormalFontBig);
  c.saveGlobalState();
  c.setFillColor(CColor(9, 9, 9));
  c.setFont(kNormalFont, 30, kBoldFace);
  EXPECT_EQ(c.getFont()->getSize(), 30);
  c.restoreGlobalState();
  EXPECT_EQ(c.getFillColor(), CColor(1, 2, 3));
  EXPECT_EQ(c.getFont(), kNormalFontBig);
  // A restore with no matching save must leave the current state as it is.
  c.restoreGlobalState();  // unbalanced: ignored
  EXPECT_EQ(c.getFillColor(), CColor(1, 2, 3));
}

TEST(DrawContext, StringWidthGrowsWithTextAndFont) {
  Canvas canvas(10, 10);
  CDrawContext& c = *canvas.context;
  c.setFont(kNormalFont);
  const CCoord one = c.getStringWidth("100%");
  EXPECT_GT(one, 10);
  EXPECT_LT(one, 40);
  // Twice the text plus a space must measure more than 1.5 times one copy.
  EXPECT_GT(c.getStringWidth("100% 100%"), one * 1.5);
  EXPECT_EQ(c.getStringWidth(""), 0);
  c.setFont(kNormalFontBig);
  EXPECT_GT(c.getStringWidth("100%"), one);
}

TEST(DrawContext, TextIsDrawnInTheFontColourInsideItsRect) {
  Canvas canvas(60, 20);
  canvas.context->setFont(kNormalFontBig);
  canvas.context->setFontColor(CColor(255, 255, 255));
  // The text rect covers only the left half of the 60-pixel canvas.
  canvas.context->drawString("MMM", CRect(0, 0, 30, 20), kLeftText, false);
  int inside = 0, outside = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x)
      if (canvas.pixel(x, y) == CColor(255, 255, 255)) (x < 30 ? inside : outside)++;
  // Counting exact white pixels shows that text was drawn and that none of it landed past x = 30.
  EXPECT_GT(inside, 20);
  EXPECT_EQ(outside, 0);
}

// The sample: a panel column like the editor's, drawn headless into a PNG beside the tests.
TEST(SampleViewTree, DrawsIntoAPng) {
  setResourceFolder(TAVRIN_ARTWORK_DIR);
  HeadlessView native(494, 300);
  // The frame is opened on the headless view, which later renders it and writes it out.
  auto* frame = new CFrame(CRect(0, 0, 494, 300), nullptr);
  ASSERT_TRUE(frame->open(&native));
  frame->setBackgroundColor(CColor(47, 47, 47, 255));

  auto panelSource = makeOwned<CBitmap>(CResourceDescription("panel_first.png"));
  // The content is 480 tall for four panels of 120 inside a 300-tall view, with a scrollbar 12
  // wide, so the panels are 482 wide.
  auto* scroll = new CScrollView(CRect(0, 0, 494, 300), CRect(0, 0, 494, 480),
                                 CScrollView::kVerticalScrollbar | CScrollView::kDontDrawFrame, 12);
  scroll->setBackgroundColor(CColor(47, 47, 47, 255));
  scroll->getVerticalScrollbar()->setBackgroundColor(CColor(0, 0, 0, 255));
  scroll->getVerticalScrollbar()->setScrollerColor(CColor(90, 90, 90, 255));
  frame->addView(scroll);
  auto button = makeOwned<CBitmap>(CResourceDescription("button.png"));
  auto handle = makeOwned<CBitmap>(CResourceDescription("slider_handle.png"));
  auto switchBitmap = makeOwned<CBitmap>(CResourceDescription("switch.png"));
  for (int i = 0; i < 4; ++i) {
    auto* panel = new CViewContainer(CRect(0, 120 * i, 482, 120 * i + 120));
    // Every panel tiles the same platform bitmap with 3-pixel insets, so the rim stays as drawn in
    // the artwork.
    panel->setBackground(
        makeOwned<CNinePartTiledBitmap>(SharedPointer<IPlatformBitmap>(panelSource->getPlatformBitmap()),
                                        CNinePartTiledDescription(3, 3, 3, 3)));
    auto* title = new CTextLabel(CRect(47, 10, 147, 24), ("LUT " + std::to_string(i + 1)).c_str());
    title->setFont(makeOwned<CFontDesc>("Arial", 14, kBoldFace));
    title->setBackColor(CColor(255, 255, 255, 0));
    title->setFrameColor(CColor(255, 255, 255, 0));
    title->setFontColor(CColor(155, 155, 155, 255));
    title->setHoriAlign(kLeftText);
    panel->addView(title);
    auto* load = new CTextButton(CRect(20, 29, 43, 51), nullptr, 1, nullptr);
    load->setIcon(makeOwned<CBitmap>(CResourceDescription("open.png")));
    panel->addView(load);
    auto* name = new CTextEdit(CRect(47, 29, 297, 51), nullptr, 2, "No LUT loaded");
    name->setBackColor(CColor(38, 38, 38, 255));
    name->setFrameColor(CColor(99, 99, 99, 255));
    name->setFontColor(CColor(143, 143, 143, 255));
    name->setHoriAlign(kLeftText);
    name->setTextInset(CPoint(2, 2));
    panel->addView(name);
    auto* mix = new CHorizontalSwitch(CRect(307, 28, 353, 52), nullptr, 3, 2, 24, 2, switchBitmap);
    // i % 2 alternates the switch between 0 and 1 from panel to panel.
    mix->setValue(static_cast<float>(i % 2));
    panel->addView(mix);
    // The maximum is 457 minus the handle width, so the handle never runs past the slider's right
    // edge.
    auto* slider = new CHorizontalSlider(CRect(15, 59, 457, 109), nullptr, 4, 15,
                                         static_cast<int32_t>(457 - handle->getWidth()), handle, nullptr);
    slider->setOffsetHandle(CPoint(0, 13));
    // The slider values run 0, 0.25, 0.5 and 0.75.
    slider->setValue(0.25f * i);
    panel->addView(slider);
    scroll->addView(panel);
  }
  // The menu is added to the frame, not the scroll view, so it stays in place over the panels.
  auto* menu = new COptionMenu(CRect(300, 250, 480, 272), nullptr, 5,
                               makeOwned<CBitmap>(CResourceDescription("preset_menu.png")));
  menu->addEntry("Preset:");
  menu->addSeparator();
  menu->addEntry("Warm");
  menu->setCurrent(0);
  menu->setFontColor(CColor(200, 200, 200, 255));
  frame->addView(menu);

  // Rendering has to happen before any pixel read or PNG write.
  native.renderAll();
  const std::string path = std::string(SAMPLE_PNG_DIR) + "/sample_view_tree.png";
  ASSERT_TRUE(native.writePNG(path));
  // The panel rim is the artwork's, the frame background shows right of the panels.
  EXPECT_EQ(native.pixel(488, 290), CColor(0, 0, 0, 255));     // scrollbar track below the scroller
  EXPECT_EQ(native.pixel(488, 20), CColor(90, 90, 90, 255));   // the scroller at the top
  EXPECT_EQ(native.pixel(0, 60), CColor(72, 72, 72, 255));     // the panel's outer rim, kept
  EXPECT_EQ(native.pixel(1, 60), CColor(30, 30, 30, 255));     // its inner rim
  EXPECT_EQ(native.pixel(100, 100), CColor(47, 47, 47, 255));  // panel body, tiled
  EXPECT_EQ(native.pixel(300, 1), CColor(232, 160, 48, 255));  // the first panel's accent
  // Closing the frame ends the test.
  frame->close();
}

}  // namespace
}  // namespace VSTGUI
