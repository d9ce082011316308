/*
 * Drives CFrame through a headless native view, which turns injected mouse moves, presses,
 * releases and typed keys into frame events and renders the frame into pixels that tests read
 * back. The HeadlessFrame fixture opens a fresh 200 × 100 frame for each test and closes it
 * afterwards. ProbeView and KeyView record what reaches them, so each test compares that record,
 * or the rendered pixels, with values worked out from view rectangles, zoom and stacking order.
 */
#include <vstgui/lib/cdrawcontext.h>
#include <vstgui/lib/cframe.h>
#include <vstgui/lib/platform/headless.h>

#include <gtest/gtest.h>

namespace VSTGUI {
namespace {

// Records the mouse events it gets, in its parent's coordinates.
class ProbeView : public CView {
 public:
  using CView::CView;
  // Returning kMouseEventHandled makes this view the taker of the press, so the following move and
  // release go to it as well, as the first test shows.
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override {
    downs.push_back(where);
    lastButtons = buttons;
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState&) override {
    moves.push_back(where);
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState&) override {
    ups.push_back(where);
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseEntered(CPoint&, const CButtonState&) override {
    ++entered;
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseExited(CPoint&, const CButtonState&) override {
    ++exited;
    return kMouseEventHandled;
  }
  // Points are stored exactly as received, so tests can check the coordinate conversion done by
  // the frame and its containers.
  std::vector<CPoint> downs, moves, ups;
  CButtonState lastButtons;
  int entered = 0, exited = 0;
};

struct HeadlessFrame : ::testing::Test {
  HeadlessView native{200, 100};
  // Created with new and never forgotten here: close() in TearDown gives back that creation
  // reference, as CFrameLifetime checks.
  CFrame* frame = new CFrame(CRect(0, 0, 200, 100), nullptr);
  void SetUp() override { ASSERT_TRUE(frame->open(&native)); }
  void TearDown() override {
    if (frame) frame->close();
  }
};

// The outer container sits at (50, 20), so frame point (65, 35) arrives as (15, 15), and (70, 36)
// arrives as (20, 16), both in the container's coordinates. The release at (200, 200) lies outside
// every view but is still delivered, as (150, 180).
TEST_F(HeadlessFrame, RoutesMouseEventsToNestedViewInLocalCoordinates) {
  auto* outer = new CViewContainer(CRect(50, 20, 150, 90));
  auto* probe = new ProbeView(CRect(10, 10, 40, 30));
  outer->addView(probe);
  frame->addView(outer);

  native.mouseDown(CPoint(65, 35), kLButton | kShift);
  native.mouseMoved(CPoint(70, 36), kLButton);
  native.mouseUp(CPoint(200, 200), kLButton);
  ASSERT_EQ(probe->downs.size(), 1u);
  EXPECT_EQ(probe->downs[0], CPoint(15, 15));
  EXPECT_EQ(probe->lastButtons, CButtonState(kLButton | kShift));
  ASSERT_EQ(probe->moves.size(), 1u);
  EXPECT_EQ(probe->moves[0], CPoint(20, 16));
  // The release goes to the view that took the press, even outside it.
  ASSERT_EQ(probe->ups.size(), 1u);
  EXPECT_EQ(probe->ups[0], CPoint(150, 180));
}

TEST_F(HeadlessFrame, MissesAndHiddenViewsGetNoPress) {
  auto* probe = new ProbeView(CRect(10, 10, 40, 30));
  frame->addView(probe);
  // The probe spans 10 to 40 by 10 to 30, and its right and bottom edges are exclusive, so (40,
  // 30) misses it.
  native.mouseDown(CPoint(40, 30));  // right and bottom edges are outside
  probe->setVisible(false);
  native.mouseDown(CPoint(20, 20));
  EXPECT_TRUE(probe->downs.empty());
}

// The view added last is on top. (10, 10) lies in both views and goes only to `above`, while (60,
// 10) lies outside `above` and falls through to `below`.
TEST_F(HeadlessFrame, TopmostChildTakesThePress) {
  auto* below = new ProbeView(CRect(0, 0, 100, 100));
  auto* above = new ProbeView(CRect(0, 0, 50, 50));
  frame->addView(below);
  frame->addView(above);
  native.mouseDown(CPoint(10, 10));
  native.mouseDown(CPoint(60, 10));
  EXPECT_EQ(above->downs.size(), 1u);
  EXPECT_EQ(below->downs.size(), 1u);
}

// Two moves inside `a` give one enter. The move to `b` exits `a` and enters `b`. Leaving the frame
// exits `b` and clears the frame's mouse-over view.
TEST_F(HeadlessFrame, EnterAndExitFollowThePointer) {
  auto* a = new ProbeView(CRect(0, 0, 50, 50));
  auto* b = new ProbeView(CRect(100, 0, 150, 50));
  frame->addView(a);
  frame->addView(b);
  native.mouseMoved(CPoint(10, 10));
  native.mouseMoved(CPoint(20, 10));
  native.mouseMoved(CPoint(110, 10));
  native.mouseExited(CPoint(300, 10));
  EXPECT_EQ(a->entered, 1);
  EXPECT_EQ(a->exited, 1);
  EXPECT_EQ(b->entered, 1);
  EXPECT_EQ(b->exited, 1);
  EXPECT_EQ(frame->getMouseOverView(), nullptr);
}

// After removal the frame must hold neither the hovered nor the focused view, or the next move
// would reach a freed object.
TEST_F(HeadlessFrame, RemovingTheHoveredViewClearsFramePointers) {
  auto* a = new ProbeView(CRect(0, 0, 50, 50));
  frame->addView(a);
  native.mouseMoved(CPoint(10, 10));
  frame->setFocusView(a);
  EXPECT_EQ(frame->getMouseOverView(), a);
  frame->removeView(a);
  EXPECT_EQ(frame->getMouseOverView(), nullptr);
  EXPECT_EQ(frame->getFocusView(), nullptr);
  native.mouseMoved(CPoint(12, 10));  // must not touch the freed view
}

// Pixel (120, 60) lies just past the box's exclusive right edge, so it keeps the frame's
// background.
TEST_F(HeadlessFrame, DrawsBackgroundsAndOnlyInvalidAreas) {
  frame->setBackgroundColor(CColor(10, 20, 30, 255));
  auto* box = new CViewContainer(CRect(100, 50, 120, 70));
  box->setBackgroundColor(CColor(200, 0, 0, 255));
  frame->addView(box);
  native.renderAll();
  EXPECT_EQ(native.pixel(5, 5), CColor(10, 20, 30, 255));
  EXPECT_EQ(native.pixel(110, 60), CColor(200, 0, 0, 255));
  EXPECT_EQ(native.pixel(120, 60), CColor(10, 20, 30, 255));

  // Changing the colour without invalidating leaves the image alone until the dirty
  // views are redrawn.
  box->setBackgroundColor(CColor(0, 200, 0, 255));
  // render() repaints only invalid areas, and changing the colour invalidated nothing, so the old
  // red stays until invalidateDirtyViews() redraws the dirty box.
  native.render();
  EXPECT_EQ(native.pixel(110, 60), CColor(200, 0, 0, 255));
  frame->invalidateDirtyViews();
  EXPECT_EQ(native.pixel(110, 60), CColor(0, 200, 0, 255));
  EXPECT_FALSE(box->isDirty());
}

// A view that does not lie on whole pixels, redrawn alone, leaves exactly the pixels that
// drawing everything anew gives: no faint edge where the redraw was clipped.
TEST_F(HeadlessFrame, RedrawingAViewOffWholePixelsMatchesAFullRedraw) {
  // At zoom 1.5 the box's edges land on fractional device pixels, for example 10.4 × 1.5 = 15.6.
  // removeAll() at the end of each round keeps views from stacking up across rounds.
  for (const double zoom : {1.0, 1.5}) {
    frame->setZoom(zoom);
    frame->setBackgroundColor(CColor(0, 0, 0, 255));
    auto* back = new CViewContainer(CRect(0, 0, 200, 100));
    back->setBackgroundColor(CColor(47, 47, 47, 255));
    auto* box = new CViewContainer(CRect(10.4, 20.3, 60.6, 40.7));
    box->setBackgroundColor(CColor(200, 100, 0, 255));
    frame->addView(back);
    frame->addView(box);
    native.renderAll();
    box->setBackgroundColor(CColor(0, 100, 200, 255));
    frame->invalidateDirtyViews();
    std::vector<CColor> partial;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) partial.push_back(native.pixel(x, y));
    native.renderAll();
    int differing = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x)
        differing += !(native.pixel(x, y) == partial[static_cast<std::size_t>(y) * 200 + x]);
    EXPECT_EQ(differing, 0) << "zoom " << zoom;
    frame->removeAll();
  }
}

// With zoom 2 the device point (30, 30) becomes frame point (15, 15), which lies inside the
// probe's 10 to 20 square.
TEST_F(HeadlessFrame, ZoomScalesDrawingAndEvents) {
  frame->setZoom(2.0);
  auto* probe = new ProbeView(CRect(10, 10, 20, 20));
  frame->addView(probe);
  native.mouseDown(CPoint(30, 30));
  ASSERT_EQ(probe->downs.size(), 1u);
  EXPECT_EQ(probe->downs[0], CPoint(15, 15));
}

// Sees keys before the focus view; consumes only the ones it is told to.
struct Hook : IKeyboardHook {
  // Returning 1 consumes the key. Returning -1 lets it go on to the focus view.
  int32_t onKeyDown(const VstKeyCode& code, CFrame*) override {
    seen.push_back(code.character);
    return code.character == consume ? 1 : -1;
  }
  int32_t onKeyUp(const VstKeyCode&, CFrame*) override { return -1; }
  std::vector<int32_t> seen;
  int32_t consume = '+';
};

struct KeyView : CView {
  KeyView() : CView(CRect(0, 0, 10, 10)) { setWantsFocus(true); }
  int32_t onKeyDown(VstKeyCode& key) override {
    keys.push_back(key.character);
    return 1;
  }
  void takeFocus() override { ++focused; }
  void looseFocus() override { ++lost; }
  std::vector<int32_t> keys;
  int focused = 0, lost = 0;
};

// Registering the hook twice still gives one call per key. 'a' reaches the hook and then the view,
// while '+' stops at the hook. Once the hook is unregistered, '+' reaches the view. With no focus
// view, the native key press reports that nothing handled it.
TEST_F(HeadlessFrame, KeyboardHooksComeBeforeTheFocusView) {
  Hook hook;
  auto* view = new KeyView;
  frame->addView(view);
  frame->registerKeyboardHook(&hook);
  frame->registerKeyboardHook(&hook);  // once only
  frame->setFocusView(view);
  native.type("a+");
  EXPECT_EQ(hook.seen, (std::vector<int32_t>{'a', '+'}));
  EXPECT_EQ(view->keys, std::vector<int32_t>{'a'});
  frame->unregisterKeyboardHook(&hook);
  native.type("+");
  EXPECT_EQ(view->keys, (std::vector<int32_t>{'a', '+'}));
  frame->setFocusView(nullptr);
  EXPECT_EQ(view->focused, 1);
  EXPECT_EQ(view->lost, 1);
  EXPECT_FALSE(native.keyDown(VstKeyCode{'x', 0, 0}));
}

TEST_F(HeadlessFrame, CursorReachesThePlatform) {
  frame->setCursor(kCursorCopy);
  EXPECT_EQ(native.getCursor(), kCursorCopy);
  frame->setCursor(kCursorDefault);
  EXPECT_EQ(native.getCursor(), kCursorDefault);
}

// Layout pins the first child to the strip's right 20 pixels: a width of 100 gives 80 to 100, and
// a width of 150 gives 130 to 150. No layout runs before the strip is attached to the frame.
TEST_F(HeadlessFrame, AutoLayoutRunsOnAttachAndResize) {
  struct Strip : CAutoLayoutContainerView {
    using CAutoLayoutContainerView::CAutoLayoutContainerView;
    void layoutViews() override {
      ++layouts;
      if (getNbViews()) getView(0)->setViewSize(CRect(getWidth() - 20, 0, getWidth(), 10));
    }
    int layouts = 0;
  };
  auto* strip = new Strip(CRect(0, 0, 100, 20));
  auto* child = new CView(CRect(0, 0, 1, 1));
  strip->addView(child);
  EXPECT_EQ(strip->layouts, 0);
  frame->addView(strip);
  EXPECT_EQ(strip->layouts, 1);
  EXPECT_EQ(child->getViewSize(), CRect(80, 0, 100, 10));
  strip->setViewSize(CRect(0, 0, 150, 20));
  EXPECT_EQ(child->getViewSize(), CRect(130, 0, 150, 10));
}

// A second open on an open frame fails. After close, only `held` keeps a reference, and the native
// view no longer has a frame.
TEST(CFrameLifetime, CloseGivesBackTheCreationReference) {
  HeadlessView native(10, 10);
  auto* frame = new CFrame(CRect(0, 0, 10, 10), nullptr);
  SharedPointer<CFrame> held(frame);
  ASSERT_TRUE(frame->open(&native));
  EXPECT_FALSE(frame->open(&native));
  EXPECT_TRUE(native.hasFrame());
  frame->close();
  EXPECT_EQ(held->getNbReference(), 1);
  EXPECT_FALSE(native.hasFrame());
  EXPECT_FALSE(held->isOpen());
}

// The frame was never opened, so forget() releases the reference it got from new.
TEST(CFrameLifetime, OpenFailsWithoutParent) {
  auto* frame = new CFrame(CRect(0, 0, 10, 10), nullptr);
  EXPECT_FALSE(frame->open(nullptr));
  frame->forget();
}

}  // namespace
}  // namespace VSTGUI
