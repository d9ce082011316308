// The widgets in a headless frame, driven by synthetic mouse events.
#include <kv1/widgets.h>

#include <vstgui/lib/cdrawcontext.h>
#include <vstgui/lib/cframe.h>
#include <vstgui/lib/platform/headless.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kv1 {
namespace {

using namespace VSTGUI;

// Records listener calls as "begin <tag>", "end <tag>" and "<tag>=<value>".
struct Recorder : IControlListener {
  // Each value change is logged as the tag, "=", and the value formatted by num(), so 1 logs as
  // "5=1" and 0.5 as "2=0.5".
  void valueChanged(CControl* c) override { log.push_back(name(c) + "=" + num(c->getValue())); }
  void controlBeginEdit(CControl* c) override { log.push_back("begin " + name(c)); }
  void controlEndEdit(CControl* c) override { log.push_back("end " + name(c)); }
  static std::string name(CControl* c) { return std::to_string(c->getTag()); }
  // "%g" drops trailing zeros, so whole values print without a decimal point. The expected logs in
  // the tests depend on this.
  static std::string num(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
  }
  std::vector<std::string> log;
};

// A bitmap of w x h points filled with colour bands: each band is (rect, colour).
SharedPointer<CBitmap> painted(CCoord w, CCoord h, const std::vector<std::pair<CRect, CColor>>& bands) {
  // The offscreen has no frame and a scale of 1.0, so one point is one pixel. Bands are filled in
  // list order, so a later band paints over an earlier one: the nine-part source relies on this to
  // put a red centre over a blue square.
  auto offscreen = COffscreenContext::create(nullptr, w, h, 1.0);
  offscreen->beginDraw();
  for (const auto& [r, c] : bands) {
    offscreen->setFillColor(c);
    offscreen->drawRect(r, kDrawFilled);
  }
  offscreen->endDraw();
  return SharedPointer<CBitmap>(offscreen->getBitmap());
}

// The body bitmap is kUpper in its top half and kLower in its bottom half. A 22-point-tall button
// shows exactly one half, so a single pixel tells which half is drawn.
constexpr CColor kUpper{200, 0, 0, 255}, kLower{0, 0, 200, 255};
// Icon cells: (column, row) = (normal/hovered, off/on).
constexpr CColor kOffNormal{10, 200, 10, 255}, kOffHover{200, 200, 10, 255};
constexpr CColor kOnNormal{10, 200, 200, 255}, kOnHover{200, 10, 200, 255};

// Each test gets a fresh 400 x 300 headless view and frame. Members are built in declaration
// order, so the view exists before SetUp opens the frame on it.
struct WidgetTest : ::testing::Test {
  HeadlessView native{400, 300};
  CFrame* frame = new CFrame(CRect(0, 0, 400, 300), nullptr);
  // Every control in a test reports to this one recorder, so its log interleaves the events of all
  // controls.
  Recorder rec;
  // The body is 23 x 44: two 22-point halves for a 23 x 22 button.
  SharedPointer<CBitmap> body =
      painted(23, 44, {{CRect(0, 0, 23, 22), kUpper}, {CRect(0, 22, 23, 44), kLower}});
  // The icon is a 2 x 2 grid of 16 x 16 cells, laid out as the comment above describes.
  SharedPointer<CBitmap> icon = painted(32, 32,
                                        {{CRect(0, 0, 16, 16), kOffNormal},
                                         {CRect(16, 0, 32, 16), kOffHover},
                                         {CRect(0, 16, 16, 32), kOnNormal},
                                         {CRect(16, 16, 32, 32), kOnHover}});
  void SetUp() override {
    // This must run before any control loads a bitmap by name, such as "button.png" in the
    // background-loading test.
    setResourceFolder(TAVRIN_ARTWORK_DIR);
    // ASSERT in SetUp stops the test when the frame cannot open on the headless view.
    ASSERT_TRUE(frame->open(&native));
    // The slider tests expect this grey wherever nothing else is drawn.
    frame->setBackgroundColor(CColor(47, 47, 47, 255));
  }
  void TearDown() override { frame->close(); }

  // A 23 x 22 button at (20, 20) with the test background and icon.
  CKVButton* button(CTextButton::Style style, int32_t tag = 1) {
    // The rect is 23 x 22, the size of one half of the body bitmap.
    auto* b = new CKVButton(CRect(20, 20, 43, 42), &rec, tag, style, nullptr);
    b->setBackground(body);
    b->setIcon(icon);
    frame->addView(b);
    return b;
  }
  // Each probe renders first, so the pixel reflects every state change made since the last read.
  CColor at(int x, int y) {
    native.renderAll();
    return native.pixel(x, y);
  }
};

TEST_F(WidgetTest, ButtonBodyShowsItsUpperHalfAndItsLowerHalfWhilePressed) {
  auto* b = button(CTextButton::kKickStyle);
  // (21, 21) and (21, 40) lie near the button's top-left and bottom-left corners, outside the icon
  // cell that spans x 24 to 40. They show only the body.
  EXPECT_EQ(at(21, 21), kUpper);
  EXPECT_EQ(at(21, 40), kUpper);
  native.mouseDown(CPoint(30, 30));
  EXPECT_TRUE(b->isPressed());
  // While pressed, the whole button, including its bottom rows, switches to the lower half.
  EXPECT_EQ(at(21, 21), kLower);
  EXPECT_EQ(at(21, 40), kLower);
  native.mouseUp(CPoint(30, 30));
  EXPECT_FALSE(b->isPressed());
  EXPECT_EQ(at(21, 21), kUpper);
}

TEST_F(WidgetTest, ButtonIconCellFollowsHoverAndValue) {
  auto* b = button(CTextButton::kOnOffStyle);
  // The 16 x 16 cell is centred on the button: (23.5, 23, 39.5, 39) rounded to (24, 23, 40, 39).
  const int x = 31, y = 30;
  EXPECT_EQ(at(x, y), kOffNormal);
  // A value of 1 selects the "on" row of icon cells.
  b->setValue(1);
  EXPECT_EQ(at(x, y), kOnNormal);
  // (25, 25) is inside the button's (20, 20, 43, 42) rect, and no mouse button is held, so this
  // only hovers.
  native.mouseMoved(CPoint(25, 25));
  EXPECT_TRUE(b->isHovered());
  EXPECT_EQ(at(x, y), kOnHover);
  b->setValue(0);
  EXPECT_EQ(at(x, y), kOffHover);
  // (200, 200) is outside the button, so hover ends and the normal column returns.
  native.mouseMoved(CPoint(200, 200));
  EXPECT_FALSE(b->isHovered());
  EXPECT_EQ(at(x, y), kOffNormal);
  // The cell's edges are whole pixels: the pixel left of it is the body.
  EXPECT_EQ(at(23, y), kUpper);
  EXPECT_EQ(at(24, y), kOffNormal);
}

// A kick button reports on and then off within a single edit, and ends back at value 0.
TEST_F(WidgetTest, KickButtonReportsOnThenOffAndEndsReleased) {
  auto* b = button(CTextButton::kKickStyle, 5);
  native.click(CPoint(30, 30));
  // The order is begin, value 1, value 0, end, all during one click.
  EXPECT_EQ(rec.log, (std::vector<std::string>{"begin 5", "5=1", "5=0", "end 5"}));
  EXPECT_FALSE(b->isChecked());
  EXPECT_FALSE(b->isPressed());
  EXPECT_EQ(b->getValue(), 0.f);
}

// The value flips at the press, but isChecked changes only at the release.
TEST_F(WidgetTest, OnOffButtonTogglesAndIsCheckedAfterRelease) {
  auto* b = button(CTextButton::kOnOffStyle, 6);
  native.mouseDown(CPoint(30, 30));
  EXPECT_EQ(b->getValue(), 1.f);
  EXPECT_FALSE(b->isChecked()) << "checked follows the value only at release";
  native.mouseUp(CPoint(30, 30));
  EXPECT_TRUE(b->isChecked());
  // A second full click toggles the value back and logs its own begin/value/end sequence.
  native.click(CPoint(30, 30));
  EXPECT_FALSE(b->isChecked());
  EXPECT_EQ(rec.log, (std::vector<std::string>{"begin 6", "6=1", "end 6", "begin 6", "6=0", "end 6"}));
}

// The button is pressed, dragged out with the left button held, and released outside. The value
// returns to 0 and the edit is still closed, but no value change is logged.
TEST_F(WidgetTest, ButtonReleasedOutsideReportsNothing) {
  auto* b = button(CTextButton::kOnOffStyle, 6);
  native.mouseDown(CPoint(30, 30));
  // kLButton marks the left button as still held during the move.
  native.mouseMoved(CPoint(200, 200), kLButton);
  native.mouseUp(CPoint(200, 200));
  EXPECT_EQ(rec.log, (std::vector<std::string>{"begin 6", "end 6"}));
  EXPECT_EQ(b->getValue(), 0.f);
  EXPECT_FALSE(b->isPressed());
}

// A right click produces no listener calls and no state change.
TEST_F(WidgetTest, RightClickDoesNotPressAButton) {
  auto* b = button(CTextButton::kOnOffStyle);
  native.click(CPoint(30, 30), kRButton);
  EXPECT_TRUE(rec.log.empty());
  EXPECT_FALSE(b->isPressed());
  EXPECT_EQ(b->getValue(), 0.f);
}

// A cancel during the press rolls back the value, ends the edit (the end is still reported) and
// redraws the upper half.
TEST_F(WidgetTest, CancelledPressRestoresTheValueAndShowsItReleased) {
  auto* b = button(CTextButton::kOnOffStyle, 6);
  native.mouseDown(CPoint(30, 30));
  native.mouseCancel();
  EXPECT_EQ(b->getValue(), 0.f);
  EXPECT_FALSE(b->isEditing());
  EXPECT_FALSE(b->isPressed());
  EXPECT_FALSE(b->isChecked());
  EXPECT_EQ(at(21, 21), kUpper);
  EXPECT_EQ(rec.log, (std::vector<std::string>{"begin 6", "end 6"}));
}

// renderAll clears the dirty flags first. After that, setting the same value leaves the button
// clean and a new value marks it dirty.
TEST_F(WidgetTest, SetValueMarksDirtyOnlyOnChange) {
  auto* b = button(CTextButton::kOnOffStyle);
  native.renderAll();
  EXPECT_FALSE(b->isDirty());
  b->setValue(0);
  EXPECT_FALSE(b->isDirty());
  // The value is stored as given (0.7), and the test expects 0.7 to count as checked and 0.2 as
  // unchecked.
  b->setValue(0.7f);
  EXPECT_TRUE(b->isDirty());
  EXPECT_TRUE(b->isChecked());
  EXPECT_FLOAT_EQ(b->getValue(), 0.7f);
  b->setValue(0.2f);
  EXPECT_FALSE(b->isChecked());
}

TEST_F(WidgetTest, CopiedButtonKeepsItsState) {
  auto* b = button(CTextButton::kOnOffStyle);
  b->setValue(1);
  native.mouseMoved(CPoint(25, 25));
  // The false argument makes the pointer adopt the reference newCopy returns instead of adding
  // one.
  SharedPointer<CView> copy(b->newCopy(), false);
  auto* c = dynamic_cast<CKVButton*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->isChecked());
  EXPECT_TRUE(c->isHovered());
  // The copy shares the same icon bitmap object; the pointers are equal.
  EXPECT_EQ(c->getIcon(), b->getIcon());
}

TEST_F(WidgetTest, ButtonLoadsItsBackgroundByNameAndSurvivesAMissingOne) {
  // Named backgrounds resolve through the resource folder set in SetUp.
  auto* named = new CKVButton(CRect(60, 20, 83, 42), &rec, 1, CTextButton::kKickStyle, "button.png");
  auto* missing = new CKVButton(CRect(90, 20, 113, 42), &rec, 1, CTextButton::kKickStyle, "no_such.png");
  missing->setIcon(icon);
  frame->addView(named);
  frame->addView(missing);
  ASSERT_NE(named->getBackground(), nullptr);
  // A height of 44 is two 22-point halves, like the test body bitmap.
  EXPECT_EQ(named->getBackground()->getHeight(), 44);
  EXPECT_EQ(missing->getBackground(), nullptr);
  // (101, 30) falls in the icon cell centred on the 90..113 button: 93.5 rounds to 94, so the cell
  // spans x 94 to 110.
  EXPECT_EQ(at(101, 30), kOffNormal) << "the icon is drawn without a background";
}

TEST_F(WidgetTest, RoundedGreyButtonFillsFollowPressAndTitleColourFollowsHover) {
  auto* b = new CKVRoundedGreyButton(CRect(100, 100, 220, 130), &rec, 3, "Export", CTextButton::kKickStyle);
  frame->addView(b);
  // The radius is 15 for this 30-point-tall button.
  EXPECT_EQ(b->roundRadius, 15);
  EXPECT_TRUE(b->wantsFocus());
  EXPECT_EQ(at(160, 102), (CColor{100, 100, 100, 255}));
  // The exact top-left corner pixel lies outside the rounded fill.
  EXPECT_NE(at(100, 100), (CColor{100, 100, 100, 255})) << "the corner is round";
  // Pressing changes the fill from grey 100 to grey 130.
  native.mouseDown(CPoint(160, 115));
  EXPECT_EQ(at(160, 102), (CColor{130, 130, 130, 255}));
  // The release happens on the button, so the pointer is still over it afterwards.
  native.mouseUp(CPoint(160, 115));
  // The title's brightest pixel follows the hover colour.
  auto brightest = [&] {
    native.renderAll();
    auto access = native.getImage()->lockPixels(false);
    int best = 0;
    for (int y = 100; y < 130; ++y)
      for (int x = 120; x < 200; ++x)
        best = std::max<int>(best, access->getAddress()[y * access->getBytesPerRow() + x * 4 + 2]);
    return best;
  };
  // The hovered title reaches 255. Away from the button it reaches 200, and setTextColor then
  // changes that unhovered colour to 150.
  EXPECT_EQ(brightest(), 255) << "still hovered after the click";
  native.mouseMoved(CPoint(5, 5));
  EXPECT_EQ(brightest(), 200);
  b->setTextColor(CColor(150, 150, 150, 255));
  EXPECT_EQ(brightest(), 150);
}

// Both icon setters are called. Rendering must not throw, and the test expects only the right
// icon's colour to appear on row 115.
TEST_F(WidgetTest, RoundedGreyButtonWithAnIconOnEitherSideDrawsAndKeepsTheContextBalanced) {
  auto* b = new CKVRoundedGreyButton(CRect(100, 100, 220, 130), &rec, 3, "Go", CTextButton::kKickStyle);
  b->setRightIcon(painted(10, 10, {{CRect(0, 0, 10, 10), kLower}}), 1.f);
  b->setLefttIcon(painted(10, 10, {{CRect(0, 0, 10, 10), kUpper}}), 1.f);
  frame->addView(b);
  EXPECT_NO_THROW(native.renderAll());
  // Title "Go" centred; the icon starts 5 points after its right end.
  bool iconSeen = false, leftSeen = false;
  for (int x = 100; x < 220; ++x) {
    iconSeen |= native.pixel(x, 115) == kLower;
    leftSeen |= native.pixel(x, 115) == kUpper;
  }
  EXPECT_TRUE(iconSeen);
  EXPECT_FALSE(leftSeen);
}

// CKVBitmap reports sizes in points, so a loaded bitmap's width is its pixel width divided by the
// scale factor given.
TEST_F(WidgetTest, KVBitmapCarriesItsScaleFactor) {
  SharedPointer<CBitmap> twice = makeOwned<CKVBitmap>(CResourceDescription("help.png"), 2.0);
  SharedPointer<CBitmap> once = makeOwned<CKVBitmap>(CResourceDescription("step_back.png"), 1.0);
  ASSERT_TRUE(twice->isLoaded());
  EXPECT_EQ(twice->getWidth(), 32);  // 64 pixels at scale 2
  EXPECT_EQ(once->getWidth(), 32);
  // A missing file yields an unloaded bitmap rather than an exception.
  SharedPointer<CBitmap> missing = makeOwned<CKVBitmap>(CResourceDescription("no_such.png"), 2.0);
  EXPECT_FALSE(missing->isLoaded());
}

// prepare records one cache entry per size. Rendering needs a frame, and a size whose entry is
// still empty is rendered on a later prepare. The two sizes used here, (100, 40) and (0.5, 40),
// give the final count of 2.
TEST_F(WidgetTest, CachedNinePartBitmapDrawsPreparedSizesAndMarksOthers) {
  // A 12 x 12 source: 3-point blue rim around a red centre.
  auto source = painted(12, 12, {{CRect(0, 0, 12, 12), kLower}, {CRect(3, 3, 9, 9), kUpper}});
  // The nine-part bitmap has a 3-point inset on every side, matching the blue rim of the source.
  auto* nine = new CNinePartTiledBitmap(source->getPlatformBitmap(), CNinePartTiledDescription(3, 3, 3, 3));
  auto cached = makeOwned<CCachedNinePartTiledBitmap>(nine);
  // This drops the reference that came from new; the test keeps using only the cached wrapper.
  nine->forget();

  cached->prepare(nullptr, 100, 40);
  EXPECT_EQ(cached->cacheEntries(), 1u);
  EXPECT_EQ(cached->cached(100, 40), nullptr) << "no frame: nothing rendered";
  cached->prepare(frame, 0.5, 40);
  EXPECT_EQ(cached->cached(0.5, 40), nullptr);
  cached->prepare(frame, 100, 40);
  ASSERT_NE(cached->cached(100, 40), nullptr) << "a later prepare of the same size tries again";
  CBitmap* first = cached->cached(100, 40);
  // Preparing a size that is already filled returns the same bitmap object rather than
  // re-rendering.
  cached->prepare(frame, 100, 40);
  EXPECT_EQ(cached->cached(100, 40), first);
  EXPECT_EQ(cached->cacheEntries(), 2u);

  // The panel is 100 x 40, a prepared size. The second container is 60 x 30, which was never
  // prepared.
  auto* panel = new CViewContainer(CRect(10, 10, 110, 50));
  panel->setBackground(cached);
  auto* odd = new CViewContainer(CRect(10, 60, 70, 90));
  odd->setBackground(cached);
  frame->addView(panel);
  frame->addView(odd);
  // (11, 11) and (60, 11) are 1 point inside the panel's 10,10 origin, inside the 3-point rim.
  // (108, 48) is 2 points from the 110,50 corner.
  EXPECT_EQ(at(11, 11), kLower);   // corner
  EXPECT_EQ(at(60, 11), kLower);   // top edge
  EXPECT_EQ(at(60, 30), kUpper);   // centre
  EXPECT_EQ(at(108, 48), kLower);  // bottom right corner
  // The unprepared 60 x 30 size draws a solid marker colour instead of the nine-part image.
  EXPECT_EQ(at(40, 75), (CColor{255, 0, 255, 255})) << "an unprepared size shows the marker";
}

// A slider whose whole width is the track: 100 points of travel from 0 to 1.
struct SliderTest : WidgetTest {
  SharedPointer<CBitmap> handle = painted(20, 10, {{CRect(0, 0, 20, 10), kUpper}});
  // The handle range runs from r.left to r.right - 20, for a 20-point handle. For (10, 10, 130,
  // 30) that is 10..110, which is 100 points of travel.
  CSimpleSlider* slider(CRect r, int32_t tag) {
    auto* s = new CSimpleSlider(r, &rec, tag, static_cast<int32_t>(r.left),
                                static_cast<int32_t>(r.right - 20), handle, nullptr);
    frame->addView(s);
    return s;
  }
};

TEST_F(SliderTest, RightClickResetsToTheDefaultInOneEditOnlyWhenAsked) {
  auto* s = slider(CRect(10, 10, 130, 30), 2);
  s->setMin(-100);
  s->setMax(100);
  // The default is given in value units: with a -100..100 range, a reset lands on 0.5, not on a
  // midpoint.
  s->setDefaultValue(0.5f);
  s->setValue(40);
  // Without resetOnRightClick the click logs nothing and leaves 40 unchanged.
  native.click(CPoint(50, 20), kRButton);
  EXPECT_TRUE(rec.log.empty()) << "without the flag the right click only reaches the toolkit";
  EXPECT_EQ(s->getValue(), 40);
  s->resetOnRightClick = true;
  native.click(CPoint(50, 20), kRButton);
  // With the flag set, the reset is reported as one edit: begin, the new value, end.
  EXPECT_EQ(rec.log, (std::vector<std::string>{"begin 2", "2=0.5", "end 2"}));
  EXPECT_EQ(s->getValue(), 0.5f);
}

TEST_F(SliderTest, DragMovesByTheHandleTravelWithinOneEdit) {
  auto* s = slider(CRect(10, 10, 130, 30), 2);
  s->setMin(0);
  s->setMax(150);
  s->setValue(75);
  const CRect h = s->getHandleRect();  // press on the handle's centre
  // A 20-point drag over 100 points of travel on a 0..150 range adds 150 * 20 / 100 = 30, giving
  // 105. It is sent in 4 move steps.
  native.drag(h.getCenter(), h.getCenter() + CPoint(20, 0), 4);
  EXPECT_FLOAT_EQ(s->getValue(), 75 + 150 * 20 / 100.f);
  EXPECT_EQ(rec.log.front(), "begin 2");
  EXPECT_EQ(rec.log.back(), "end 2");
  EXPECT_EQ(rec.log.size(), 6u);  // begin, four moves, end
}

TEST_F(SliderTest, CtrlDragMovesTheLinkedSliderByTheSameDifference) {
  auto* a = slider(CRect(10, 10, 130, 30), 1);
  auto* b = slider(CRect(10, 50, 130, 70), 2);
  for (auto* s : {a, b}) {
    s->setMin(0);
    s->setMax(100);
  }
  a->setValue(20);
  b->setValue(50);
  a->linkedSlider = b;
  // As in the editor: Alt-click sets the default, so Ctrl is free for linked drags.
  const int32_t modifier = std::exchange(CControl::kDefaultValueModifier, kAlt);
  const CPoint start = a->getHandleRect().getCenter();
  native.mouseMoved(start);
  native.mouseDown(start, kLButton | kControl);
  // The offsets are taken from the start each time, so the steps are +10, +15 and -10. This ends a
  // at 20 + 15 = 35 and b at 50 + 15 = 65, and each step must move b by exactly a's change.
  for (int dx : {10, 25, 15}) {
    const float before = b->getValue();
    const float aBefore = a->getValue();
    native.mouseMoved(start + CPoint(dx, 0), kLButton | kControl);
    EXPECT_FLOAT_EQ(b->getValue() - before, a->getValue() - aBefore) << dx;
  }
  EXPECT_FLOAT_EQ(a->getValue(), 35);
  EXPECT_FLOAT_EQ(b->getValue(), 65);
  // The linked slider stays in its edit until the mouse button is released.
  EXPECT_TRUE(b->isEditing());
  // Ctrl let go before the button: the linked edit still ends with the drag.
  native.mouseUp(start + CPoint(15, 0), kLButton);
  EXPECT_FALSE(b->isEditing());
  EXPECT_FALSE(a->isEditing());
  EXPECT_EQ(rec.log.front(), "begin 1");
  EXPECT_EQ(rec.log[1], "begin 2");
  EXPECT_EQ(std::count(rec.log.begin(), rec.log.end(), "end 2"), 1);
  // A plain drag leaves the linked slider alone.
  rec.log.clear();
  // Without Ctrl, dragging a neither moves b nor opens an edit on it.
  native.drag(a->getHandleRect().getCenter(), a->getHandleRect().getCenter() + CPoint(10, 0));
  EXPECT_FLOAT_EQ(b->getValue(), 65);
  EXPECT_EQ(std::count(rec.log.begin(), rec.log.end(), "begin 2"), 0);
  CControl::kDefaultValueModifier = modifier;
}

TEST_F(SliderTest, WheelMovesOnlyWhenEnabled) {
  auto* s = slider(CRect(10, 10, 130, 30), 2);
  s->setValue(0.5f);
  // wheel returns whether the event was handled. While disabled it is not handled, and the value
  // stays put.
  EXPECT_FALSE(native.wheel(CPoint(50, 20), 1));
  EXPECT_EQ(s->getValue(), 0.5f);
  s->wheelEnabled = true;
  EXPECT_TRUE(native.wheel(CPoint(50, 20), 1));
  // With the default range, which was never changed here, one wheel notch moves the value from 0.5
  // to 0.6.
  EXPECT_FLOAT_EQ(s->getValue(), 0.6f);
}

TEST_F(SliderTest, CenterLineShowsAboveAndBelowTheTrack) {
  // The view spans y 10..40. (70, 25) is on the track, and (70, 9) is just above the view, so it
  // shows the frame background.
  auto* s = slider(CRect(10, 10, 130, 40), 2);
  s->setValue(0);  // handle at the left
  EXPECT_EQ(at(70, 25), (CColor{0, 0, 0, 255})) << "track";
  EXPECT_EQ(at(70, 9), (CColor{47, 47, 47, 255}));
  s->drawCenterLine = true;
  // With drawCenterLine on, (70, 12), between the view top and the track, turns grey 85 while the
  // track stays black.
  EXPECT_EQ(at(70, 12), (CColor{85, 85, 85, 255}));
  EXPECT_EQ(at(70, 25), (CColor{0, 0, 0, 255}));
}

TEST_F(SliderTest, CopyKeepsLinkAndFlags) {
  auto* a = slider(CRect(10, 10, 130, 30), 1);
  auto* b = slider(CRect(10, 50, 130, 70), 2);
  a->linkedSlider = b;
  a->resetOnRightClick = true;
  a->wheelEnabled = true;
  SharedPointer<CView> copy(a->newCopy(), false);
  auto* c = dynamic_cast<CSimpleSlider*>(copy.get());
  ASSERT_NE(c, nullptr);
  // The copy points at the same linked slider b, not at a copy of it.
  EXPECT_EQ(c->linkedSlider, b);
  EXPECT_TRUE(c->resetOnRightClick);
  EXPECT_TRUE(c->wheelEnabled);
  // drawCenterLine was never set, so the copy keeps its default of false.
  EXPECT_FALSE(c->drawCenterLine);
}

// This test builds its own 240 x 80 view and frame outside the fixture.
TEST(FancySlider, TrackAndTicksOfTheSpecifiedGeometry) {
  HeadlessView native(240, 80);
  auto* frame = new CFrame(CRect(0, 0, 240, 80), nullptr);
  ASSERT_TRUE(frame->open(&native));
  // The handle is a 32 x 24 bitmap with no bands drawn.
  auto handle = painted(32, 24, {});
  auto* s = new CFancySlider(CRect(0, 0, 200, 26), nullptr, 1, 0, 168, handle, nullptr);
  s->setMin(0);
  s->setMax(150);
  s->drawLabels = false;
  frame->addView(s);
  // For a 200 x 26 view the track is 168 points wide, the same as the 0..168 handle range passed
  // in, and 4 points tall.
  EXPECT_EQ(CFancySlider::trackRect(s->getViewSize()), CRect(16, 11, 184, 15));
  native.renderAll();
  EXPECT_EQ(native.pixel(16, 12), (CColor{0, 0, 0, 255}));
  EXPECT_EQ(native.pixel(183, 14), (CColor{0, 0, 0, 255}));
  EXPECT_NE(native.pixel(184, 12), (CColor{0, 0, 0, 255}));
  const CColor tick{85, 85, 85, 255};
  // Long ticks fall 56 points apart, which is 50 value units: 168 / 150 * 50 = 56. They cover
  // values 0, 50, 100 and 150.
  for (int x : {16, 72, 128, 184}) EXPECT_EQ(native.pixel(x, 21), tick) << "long tick at " << x;
  // Short ticks every 10: 4 points long; x of value 10 is 16 + 10 / 150 * 168 = 27.2.
  EXPECT_EQ(native.pixel(27, 17), tick);
  EXPECT_NE(native.pixel(27, 21), tick);
  EXPECT_NE(native.pixel(40, 17), tick) << "no tick between";
  frame->close();
}

TEST(FancySlider, LabelsPerRange) {
  struct Case {
    float lo, hi;
    std::vector<std::string> labels;
  };
  // The expected lists pin the exact order labelValues returns, which is not sorted by value.
  const Case cases[] = {
      {0, 150, {"150%", "0%", "100%"}},
      {-150, 150, {"-100%", "-150%", "150%", "0%", "100%"}},
      {0, 100, {"0%", "100%"}},
      {-100, 100, {"-100%", "0%", "100%"}},
  };
  for (const Case& c : cases) {
    // A bare slider with no frame or handle is enough here, since only labelValues and percentText
    // are used.
    CFancySlider s(CRect(0, 0, 200, 50), nullptr, 1, 0, 168, nullptr, nullptr);
    s.setMin(c.lo);
    s.setMax(c.hi);
    std::vector<std::string> texts;
    for (float v : s.labelValues()) texts.push_back(CFancySlider::percentText(v));
    EXPECT_EQ(texts, c.labels) << c.lo << ".." << c.hi;
  }
  // percentText truncates toward zero, and -0.5 prints as "0%" with no minus sign.
  EXPECT_EQ(CFancySlider::percentText(99.9f), "99%");
  EXPECT_EQ(CFancySlider::percentText(-12.5f), "-12%");
  EXPECT_EQ(CFancySlider::percentText(-0.5f), "0%");
}

TEST(FancySlider, LabelsAndReadOutAreDrawnWhereTheirValuesLie) {
  HeadlessView native(480, 60);
  auto* frame = new CFrame(CRect(0, 0, 480, 60), nullptr);
  ASSERT_TRUE(frame->open(&native));
  frame->setBackgroundColor(CColor(47, 47, 47, 255));
  auto handle = painted(32, 24, {});
  // The handle range 0..410 on a -150..150 range, with value 100, places labels and a read-out at
  // positions given by xOf.
  auto* s = new CFancySlider(CRect(0, 0, 442, 50), nullptr, 1, 0, 410, handle, nullptr);
  s->setMin(-150);
  s->setMax(150);
  s->setValue(100);
  frame->addView(s);
  native.renderAll();
  // Text ink (the label colour) in a column band around x, rows from top to bottom.
  auto inkNear = [&](double x, int top, int bottom) {
    for (int y = top; y < bottom; ++y)
      for (int dx = -4; dx <= 4; ++dx)
        if (native.pixel(static_cast<int>(x) + dx, y).red > 110) return true;
    return false;
  };
  const CRect track = CFancySlider::trackRect(s->getViewSize());
  // xOf maps a value linearly onto the track. -150 gives track.left, and 150 gives track.left plus
  // its width.
  const auto xOf = [&](double v) { return track.left + (v + 150) / 300 * track.getWidth(); };
  for (double v : {-150.0, -100.0, 0.0, 100.0, 150.0}) EXPECT_TRUE(inkNear(xOf(v), 38, 50)) << v;
  // -50 and 50 carry no label, so no ink may appear below the track there.
  EXPECT_FALSE(inkNear(xOf(-50), 38, 50));
  EXPECT_FALSE(inkNear(xOf(50), 38, 50));
  // The read-out "100%" sits above the track at the value's place.
  EXPECT_TRUE(inkNear(xOf(100), 0, track.top));
  EXPECT_FALSE(inkNear(xOf(-100), 0, track.top));
  frame->close();
}

TEST_F(WidgetTest, TextFieldIgnoresTheSameTextAndReadOnlyFieldsIgnoreClicks) {
  auto* field = new CKVTextEdit(CRect(20, 100, 220, 122), &rec, 9, "");
  frame->addView(field);
  // renderAll after the first setText clears the dirty flag. Setting the same text again must
  // leave it clean.
  field->setText("Film Look.cube");
  native.renderAll();
  EXPECT_FALSE(field->isDirty());
  field->setText("Film Look.cube");
  EXPECT_FALSE(field->isDirty());
  field->setText("Night.3dl");
  EXPECT_TRUE(field->isDirty());

  field->setReadOnly(true);
  EXPECT_TRUE(field->isReadOnly());
  // While read-only, a click does not start editing and typing does not change the text. setText
  // still applies.
  native.click(CPoint(50, 110));
  EXPECT_FALSE(field->isEditing());
  native.type("x");
  EXPECT_EQ(field->getText(), "Night.3dl");
  field->setText("Day.cube");
  EXPECT_EQ(field->getText(), "Day.cube");

  field->setReadOnly(false);
  // The click at (5, 5) lands outside the field before the field itself is clicked.
  native.click(CPoint(5, 5));
  native.click(CPoint(50, 110));
  EXPECT_TRUE(field->isEditing());
  // The non-ASCII text must survive unchanged, and Return commits it.
  native.type("Grün");
  native.pressKey(VKEY_RETURN);
  EXPECT_EQ(field->getText(), "Grün");
  // The committed edit logs begin, the control's value (0) and end.
  EXPECT_EQ(rec.log, (std::vector<std::string>{"begin 9", "9=0", "end 9"}));

  // A copy takes the read-only flag as it stands at copy time: the first copy stays editable after
  // the original becomes read-only.
  SharedPointer<CView> copy(field->newCopy(), false);
  field->setReadOnly(true);
  EXPECT_FALSE(dynamic_cast<CKVTextEdit*>(copy.get())->isReadOnly());
  SharedPointer<CView> copy2(field->newCopy(), false);
  EXPECT_TRUE(dynamic_cast<CKVTextEdit*>(copy2.get())->isReadOnly());
}

}  // namespace
}  // namespace kv1
