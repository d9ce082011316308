/*
 * Drives standard controls (buttons, sliders, a switch, a text edit, an option menu and scroll
 * views) through a headless native view that injects presses, moves, drags, keys and wheel steps
 * into a frame, then checks each control's value together with the exact sequence of listener
 * calls. The ControlsTest fixture opens a 400 × 300 frame on that view in SetUp, and the derived
 * fixtures add their control only after the base SetUp has run. Every control reports to one
 * Recorder, so each expectation compares rec.log against a whole list of "begin", "value v" and
 * "end" entries in order.
 */
#include <vstgui/lib/cframe.h>
#include <vstgui/lib/controls/cbuttons.h>
#include <vstgui/lib/controls/coptionmenu.h>
#include <vstgui/lib/controls/cscrollbar.h>
#include <vstgui/lib/controls/cslider.h>
#include <vstgui/lib/controls/cswitch.h>
#include <vstgui/lib/controls/ctextedit.h>
#include <vstgui/lib/cscrollview.h>
#include <vstgui/lib/genericoptionmenu.h>
#include <vstgui/lib/platform/headless.h>

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace VSTGUI {
namespace {

// Records listener calls as "begin", "end" and "value <v>".
struct Recorder : IControlListener {
  // The value is formatted with std::to_string, which gives six decimals, so 0.75f is logged as
  // "value 0.750000"; expectations must build their strings through v so that both sides format
  // the same float.
  void valueChanged(CControl* c) override { log.push_back("value " + std::to_string(c->getValue())); }
  void controlBeginEdit(CControl*) override { log.push_back("begin"); }
  void controlEndEdit(CControl*) override { log.push_back("end"); }
  std::vector<std::string> log;
};

// Builds the text that valueChanged logs for a value, so a test can compare the whole log as a
// vector of strings.
std::string v(float x) { return "value " + std::to_string(x); }

struct ControlsTest : ::testing::Test {
  HeadlessView native{400, 300};
  // TearDown closes the frame only while this pointer is non-null, so a test that closes the frame
  // itself sets it to null to keep it from being closed twice.
  CFrame* frame = new CFrame(CRect(0, 0, 400, 300), nullptr);
  Recorder rec;
  // If the frame cannot open on the headless view, the test stops here, before any view is added.
  void SetUp() override { ASSERT_TRUE(frame->open(&native)); }
  void TearDown() override {
    if (frame) frame->close();
  }
};

TEST_F(ControlsTest, KickButtonReportsOnThenOffInsideOneEdit) {
  auto* b = new CTextButton(CRect(10, 10, 60, 30), &rec, 7, "Go", CTextButton::kKickStyle);
  frame->addView(b);
  native.click(CPoint(20, 20));
  // A kick button reports on and then off inside one begin/end pair for a single click.
  EXPECT_EQ(rec.log, (std::vector<std::string>{"begin", v(1), v(0), "end"}));
  EXPECT_FALSE(b->isEditing());
}

TEST_F(ControlsTest, ButtonReleasedOutsideReportsNothing) {
  auto* b = new CTextButton(CRect(10, 10, 60, 30), &rec, 7, "Go", CTextButton::kOnOffStyle);
  frame->addView(b);
  native.mouseDown(CPoint(20, 20));
  EXPECT_EQ(b->getValue(), 1.f);  // shows pressed while inside
  // Moving out of the button with the left button still held drops the shown value back to 0, so
  // the release outside reports no value at all.
  native.mouseMoved(CPoint(100, 100), kLButton);
  EXPECT_EQ(b->getValue(), 0.f);
  native.mouseUp(CPoint(100, 100));
  EXPECT_EQ(rec.log, (std::vector<std::string>{"begin", "end"}));
}

TEST_F(ControlsTest, CancelledPressRestoresTheValueAndEndsTheEdit) {
  auto* b = new CTextButton(CRect(10, 10, 60, 30), &rec, 7, "On", CTextButton::kOnOffStyle);
  auto* s = new CHorizontalSlider(CRect(0, 40, 120, 60), &rec, 1, 0, 100, nullptr, nullptr);
  frame->addView(b);
  frame->addView(s);
  native.mouseDown(CPoint(20, 20));
  // The cancel must restore the value from before the press and end the edit without any value
  // call.
  native.mouseCancel();
  EXPECT_EQ(b->getValue(), 0.f);
  EXPECT_FALSE(b->isEditing());
  // Setting the value from code is not logged; the log below holds only the button's edit and the
  // slider's drag edit.
  s->setValue(0.5f);
  native.mouseDown(CPoint(50, 50));
  // The slider has 100 points of travel, so 25 points moves the value by 0.25, from 0.5 to 0.75.
  native.mouseMoved(CPoint(75, 50), kLButton);
  native.mouseCancel();
  EXPECT_FLOAT_EQ(s->getValue(), 0.5f);
  EXPECT_FALSE(s->isEditing());
  native.mouseUp(CPoint(75, 50));  // a late release reaches nobody
  EXPECT_EQ(rec.log, (std::vector<std::string>{"begin", "end", "begin", v(0.75f), v(0.5f), "end"}));
}

// The values a drag reported reach the listener whether or not the slider was drawn in
// between (events of one pass are handled before anything draws): the cancel reports the
// value it goes back to in either case.
TEST_F(ControlsTest, ACancelledSliderDragReportsTheValueItGoesBackToWhetherOrNotItWasDrawn) {
  auto* s = new CHorizontalSlider(CRect(0, 40, 120, 60), &rec, 1, 0, 100, nullptr, nullptr);
  frame->addView(s);
  // The same drag runs twice with the log cleared each time, and the render at the start puts the
  // slider on screen at 0.5; only the second pass also renders in the middle of the drag.
  for (const bool drawnDuringTheDrag : {false, true}) {
    rec.log.clear();
    s->setValue(0.5f);
    native.render();
    native.mouseDown(CPoint(50, 50));
    native.mouseMoved(CPoint(75, 50), kLButton);
    if (drawnDuringTheDrag) native.render();
    native.mouseCancel();
    EXPECT_FLOAT_EQ(s->getValue(), 0.5f);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"begin", v(0.75f), v(0.5f), "end"}))
        << (drawnDuringTheDrag ? "drawn" : "not drawn");
  }
}

TEST_F(ControlsTest, OnOffButtonTogglesPerClick) {
  auto* b = new CTextButton(CRect(10, 10, 60, 30), &rec, 7, "On", CTextButton::kOnOffStyle);
  frame->addView(b);
  native.click(CPoint(20, 20));
  native.click(CPoint(20, 20));
  EXPECT_EQ(rec.log, (std::vector<std::string>{"begin", v(1), "end", "begin", v(0), "end"}));
}

TEST_F(ControlsTest, RightClickIsNotAButtonPress) {
  auto* b = new CTextButton(CRect(10, 10, 60, 30), &rec, 7, "On", CTextButton::kOnOffStyle);
  frame->addView(b);
  native.click(CPoint(20, 20), kRButton);
  EXPECT_TRUE(rec.log.empty());
}

TEST_F(ControlsTest, SliderDragMovesByTheHandleTravel) {
  // Travel 100 points: dragging 25 points moves a quarter of the range.
  auto* s = new CHorizontalSlider(CRect(0, 0, 120, 20), &rec, 1, 0, 100, nullptr, nullptr);
  // The range is −150 to 150, which is 300 wide. A drag of 25 points over 100 points of travel is
  // a quarter of that range, so the value moves from 0 to 75.
  s->setMin(-150);
  s->setMax(150);
  s->setValue(0);
  frame->addView(s);
  native.drag(CPoint(50, 10), CPoint(75, 10), 5);
  EXPECT_FLOAT_EQ(s->getValue(), 75.f);
  // Only the ends of the log are checked, because the number of value entries depends on the five
  // drag steps.
  EXPECT_EQ(rec.log.front(), "begin");
  EXPECT_EQ(rec.log.back(), "end");
  EXPECT_EQ(rec.log[rec.log.size() - 2], v(75));
}

TEST_F(ControlsTest, SliderClampsAndFineDragsWithShift) {
  auto* s = new CHorizontalSlider(CRect(0, 0, 120, 20), &rec, 1, 0, 100, nullptr, nullptr);
  frame->addView(s);
  s->setValue(0.5f);
  // Dragging far past the end clamps the value at the maximum of 1.
  native.drag(CPoint(50, 10), CPoint(400, 10));
  EXPECT_FLOAT_EQ(s->getValue(), 1.f);
  s->setValue(0.5f);
  // With Shift held, 10 points moves the value by 0.01 instead of 0.1.
  native.drag(CPoint(50, 10), CPoint(60, 10), 1, kLButton | kShift);
  EXPECT_NEAR(s->getValue(), 0.51f, 1e-6);
}

TEST_F(ControlsTest, DefaultModifierClickSetsTheDefault) {
  auto* s = new CHorizontalSlider(CRect(0, 0, 120, 20), &rec, 1, 0, 100, nullptr, nullptr);
  s->setMax(150);
  s->setDefaultValue(100);
  s->setValue(20);
  frame->addView(s);
  // kDefaultValueModifier is static and shared by all controls, so it is saved and put back right
  // after the click to leave other tests unaffected.
  const int32_t saved = CControl::kDefaultValueModifier;
  CControl::kDefaultValueModifier = kAlt;
  native.click(CPoint(10, 10), kLButton | kAlt);
  CControl::kDefaultValueModifier = saved;
  EXPECT_EQ(s->getValue(), 100.f);
  EXPECT_EQ(rec.log, (std::vector<std::string>{"begin", v(100), "end"}));
}

// A slider of travel 100 with a 20-point handle, at the middle (handle 50 to 70): what a
// click and a drag do in each mode.
TEST_F(ControlsTest, SliderModesMoveTheHandleAsTheToolkitDoes) {
  struct Case {
    const char* name;
    CSliderMode mode;
    int32_t style;
    int32_t buttons;
    CCoord press, release;
    float afterPress, afterDrag;
  };
  const Case cases[] = {
      // The default: the handle's centre jumps to the click and follows the pointer.
      {"free click", CSliderMode::FreeClick, CSlider::kLeft, kLButton, 90, 30, 0.8f, 0.2f},
      {"free click on the handle", CSliderMode::FreeClick, CSlider::kLeft, kLButton, 60, 65, 0.5f, 0.55f},
      {"free click, right to left", CSliderMode::FreeClick, CSlider::kRight, kLButton, 90, 30, 0.2f, 0.8f},
      {"free click past the end", CSliderMode::FreeClick, CSlider::kLeft, kLButton, 118, 2, 1.f, 0.f},
      {"free click with Shift drags fine", CSliderMode::FreeClick, CSlider::kLeft, kLButton | kShift, 90, 100,
       0.5f, 0.51f},
      {"relative touch", CSliderMode::RelativeTouch, CSlider::kLeft, kLButton, 90, 100, 0.5f, 0.6f},
      {"touch on the handle", CSliderMode::Touch, CSlider::kLeft, kLButton, 60, 80, 0.5f, 0.7f},
      {"touch beside the handle", CSliderMode::Touch, CSlider::kLeft, kLButton, 90, 30, 0.5f, 0.5f},
  };
  // A handle 20 points wide leaves 100 points of travel in the 120-point slider. At a value of 0.5
  // it spans 50 to 70 with its centre at 60, so in free-click mode a press at 90 moves the handle
  // to start at 80, which is a value of 0.8.
  SharedPointer<CBitmap> handle = makeOwned<CBitmap>(20.0, 20.0);
  for (const Case& c : cases) {
    auto* s =
        new CHorizontalSlider(CRect(0, 0, 120, 20), &rec, 1, 0, 100, handle, nullptr, CPoint(0, 0), c.style);
    frame->addView(s);
    EXPECT_EQ(s->getSliderMode(), CSliderMode::FreeClick) << "the default mode";
    s->setSliderMode(c.mode);
    s->setValue(0.5f);
    native.mouseMoved(CPoint(c.press, 10));
    native.mouseDown(CPoint(c.press, 10), c.buttons);
    EXPECT_NEAR(s->getValue(), c.afterPress, 1e-6) << c.name;
    native.mouseMoved(CPoint(c.release, 10), c.buttons);
    native.mouseUp(CPoint(c.release, 10), c.buttons);
    EXPECT_NEAR(s->getValue(), c.afterDrag, 1e-6) << c.name;
    EXPECT_FALSE(s->isEditing()) << c.name;
    // Each case's slider sits on the same rectangle, so it is removed before the next case adds
    // its own.
    frame->removeView(s, true);
  }
}

TEST_F(ControlsTest, SliderClickReportsOneEditAndShiftDuringTheDragGoesFine) {
  SharedPointer<CBitmap> handle = makeOwned<CBitmap>(20.0, 20.0);
  auto* s = new CHorizontalSlider(CRect(0, 0, 120, 20), &rec, 1, 0, 100, handle, nullptr);
  frame->addView(s);
  s->setValue(0.5f);
  // In free-click mode the handle's centre jumps to 35, so the handle starts at 25, which is a
  // value of 0.25. Press and release together make one edit.
  native.click(CPoint(35, 10));
  EXPECT_EQ(rec.log, (std::vector<std::string>{"begin", v(0.25f), "end"}));
  // Press at the handle's centre, then hold Shift: ten points move a hundredth; letting go
  // of Shift puts the centre under the pointer again.
  native.mouseDown(CPoint(35, 10));
  native.mouseMoved(CPoint(35, 10), kLButton | kShift);  // Shift goes down: fine from here
  EXPECT_NEAR(s->getValue(), 0.25f, 1e-6);
  native.mouseMoved(CPoint(45, 10), kLButton | kShift);
  EXPECT_NEAR(s->getValue(), 0.26f, 1e-6);
  native.mouseMoved(CPoint(55, 10), kLButton | kShift);
  EXPECT_NEAR(s->getValue(), 0.27f, 1e-6);
  // With Shift released, the handle's centre jumps back under the pointer: a centre at 60 means
  // the handle starts at 50, which is a value of 0.5.
  native.mouseMoved(CPoint(60, 10), kLButton);
  EXPECT_NEAR(s->getValue(), 0.5f, 1e-6);
  native.mouseUp(CPoint(60, 10));
}

TEST_F(ControlsTest, SliderHandleFollowsTheValue) {
  SharedPointer<CBitmap> handle = makeOwned<CBitmap>(20.0, 30.0);
  // The handle travels from 15 to 437 inside a slider that is 442 points wide. The vertical offset
  // of 13 places the 30-point-tall handle from 59 + 13 = 72 down to 102.
  auto* s = new CHorizontalSlider(CRect(15, 59, 457, 109), &rec, 1, 15, 437, handle, nullptr);
  s->setOffsetHandle(CPoint(0, 13));
  frame->addView(s);
  s->setValue(0.f);
  EXPECT_EQ(s->getHandleRect(), CRect(15, 72, 35, 102));
  s->setValue(1.f);
  EXPECT_EQ(s->getHandleRect(), CRect(437, 72, 457, 102));
}

TEST_F(ControlsTest, SwitchPicksThePositionUnderThePointer) {
  // The switch is 46 points wide with two positions. A click 30 points in falls in the second half
  // and picks position 1, and a click 1 point in picks position 0.
  auto* sw = new CHorizontalSwitch(CRect(100, 0, 146, 24), &rec, 3, 2, 24, 2, nullptr);
  frame->addView(sw);
  native.click(CPoint(130, 10));
  EXPECT_EQ(sw->getValue(), 1.f);
  EXPECT_EQ(sw->getPosition(), 1);
  native.click(CPoint(101, 10));
  EXPECT_EQ(sw->getValue(), 0.f);
  EXPECT_EQ(rec.log, (std::vector<std::string>{"begin", v(1), "end", "begin", v(0), "end"}));
}

struct TextEditTest : ControlsTest {
  CTextEdit* edit = nullptr;
  void SetUp() override {
    ControlsTest::SetUp();
    edit = new CTextEdit(CRect(10, 10, 200, 32), &rec, 5, "Preset:");
    edit->setHoriAlign(kLeftText);
    frame->addView(edit);
  }
};

TEST_F(TextEditTest, ClickSelectsAllAndTypingReplacesItThenEnterCommits) {
  native.click(CPoint(50, 20));
  ASSERT_TRUE(edit->isEditing());
  // The click selected all of the text, so typing replaces it. The text being edited changes, but
  // the committed text and the listener stay untouched until Enter.
  native.type("Warm Ä");
  EXPECT_EQ(edit->getEditText(), "Warm Ä");
  EXPECT_EQ(edit->getText(), "Preset:");  // nothing committed yet
  EXPECT_TRUE(rec.log.empty());
  native.pressKey(VKEY_RETURN);
  EXPECT_FALSE(edit->isEditing());
  EXPECT_EQ(edit->getText(), "Warm Ä");
  // Committing reports three listener calls, and afterwards no view keeps the focus.
  EXPECT_EQ(rec.log.size(), 3u);
  EXPECT_EQ(frame->getFocusView(), nullptr);
}

TEST_F(TextEditTest, EscapeRevertsAndReportsNothing) {
  native.click(CPoint(50, 20));
  native.type("x");
  native.pressKey(VKEY_ESCAPE);
  EXPECT_EQ(edit->getText(), "Preset:");
  EXPECT_TRUE(rec.log.empty());
  EXPECT_FALSE(edit->isEditing());
}

TEST_F(TextEditTest, CaretMovesBySelectionAndCodePoints) {
  edit->setText("aßc");
  native.click(CPoint(50, 20));
  native.pressKey(VKEY_END);
  native.pressKey(VKEY_LEFT);
  // The caret sits after ß, so Backspace removes the whole code point and not just one byte of it.
  native.pressKey(VKEY_BACK);  // removes the two-byte ß whole
  EXPECT_EQ(edit->getEditText(), "ac");
  native.pressKey(VKEY_HOME);
  // Shift with Right selects the first code point, so the typed Z replaces the a.
  native.pressKey(VKEY_RIGHT, MODIFIER_SHIFT);
  native.type("Z");
  EXPECT_EQ(edit->getEditText(), "Zc");
  native.pressKey(VKEY_DELETE);
  EXPECT_EQ(edit->getEditText(), "Z");
}

TEST_F(TextEditTest, ClickElsewhereCommits) {
  native.click(CPoint(50, 20));
  native.type("Cool");
  native.click(CPoint(300, 200));
  EXPECT_EQ(edit->getText(), "Cool");
  EXPECT_FALSE(edit->isEditing());
}

TEST_F(TextEditTest, KeysWithoutFocusAreNotTaken) {
  // With nothing in focus, the key press is reported as not handled and the text stays unchanged.
  EXPECT_FALSE(native.pressKey(VKEY_BACK));
  VstKeyCode key;
  key.character = 'q';
  EXPECT_FALSE(native.keyDown(key));
  EXPECT_EQ(edit->getText(), "Preset:");
}

struct MenuTest : ControlsTest {
  COptionMenu* menu = nullptr;
  void SetUp() override {
    ControlsTest::SetUp();
    menu = new COptionMenu(CRect(20, 20, 120, 40), &rec, 9);
    menu->addEntry("Preset:");
    menu->addSeparator();
    menu->addEntry("Warm");
    menu->addEntry("Cold");
    menu->setCurrent(0);
    frame->addView(menu);
  }
  // Centre of entry i of the open popup.
  CPoint row(int i) {
    const GenericOptionMenuTheme theme;
    // Each row is the font size times 1.6, rounded up. A row's centre lies below the popup's top
    // inset by i whole rows plus half a row, and the separator counts as a row.
    const CCoord h = std::ceil(theme.font->getSize() * 1.6);
    const CRect popup = frame->getModalView()->getViewSize();
    return CPoint(popup.left + 30, popup.top + theme.inset.y + h * i + h / 2);
  }
};

TEST_F(MenuTest, ChoosingAnEntryMakesItCurrentAndReportsOnce) {
  native.click(CPoint(50, 30));
  ASSERT_TRUE(menu->isPoppedUp());
  ASSERT_NE(frame->getModalView(), nullptr);
  native.mouseMoved(row(3));
  native.click(row(3));
  EXPECT_FALSE(menu->isPoppedUp());
  EXPECT_EQ(frame->getModalView(), nullptr);
  // With true the separator counts as an index, so Cold is 3; with false it is skipped, so Cold is
  // 2.
  EXPECT_EQ(menu->getCurrentIndex(true), 3);
  EXPECT_EQ(menu->getCurrentIndex(false), 2);
  EXPECT_EQ(menu->getCurrent()->getTitle(), "Cold");
  EXPECT_EQ(rec.log, (std::vector<std::string>{"begin", v(3), "end"}));
}

TEST_F(MenuTest, SeparatorsCannotBeChosenAndOutsideClickCancels) {
  native.click(CPoint(50, 30));
  // Clicking the separator row chooses nothing and leaves the popup open.
  native.click(row(1));
  EXPECT_TRUE(menu->isPoppedUp());
  native.click(CPoint(390, 290));
  EXPECT_FALSE(menu->isPoppedUp());
  EXPECT_EQ(menu->getCurrentIndex(), 0);
  EXPECT_EQ(rec.log, (std::vector<std::string>{"begin", "end"}));
}

TEST_F(MenuTest, KeyboardNavigatesTheOpenPopup) {
  native.click(CPoint(50, 30));
  // The first Down press selects Preset: and the second skips the separator to land on Warm, which
  // Return then commits.
  native.pressKey(VKEY_DOWN);  // first selectable: "Preset:"
  native.pressKey(VKEY_DOWN);  // skips the separator
  native.pressKey(VKEY_RETURN);
  EXPECT_EQ(menu->getCurrent()->getTitle(), "Warm");
}

TEST_F(MenuTest, SetCurrentWithoutSeparatorsAndRemovingEntries) {
  EXPECT_TRUE(menu->setCurrent(2, false));
  EXPECT_EQ(menu->getCurrent()->getTitle(), "Cold");
  // Index 7 is past the end of the four entries, so setCurrent refuses it.
  EXPECT_FALSE(menu->setCurrent(7, true));
  menu->removeAllEntry();
  EXPECT_EQ(menu->getCurrent(), nullptr);
  EXPECT_FALSE(menu->popup());
}

TEST_F(MenuTest, ClosingTheFrameWithAnOpenPopupEndsTheEdit) {
  // The held reference keeps the menu alive once the frame is gone. A count of 1 after the close
  // shows that nothing but this pointer still refers to it.
  SharedPointer<COptionMenu> held(menu);
  native.click(CPoint(50, 30));
  ASSERT_TRUE(menu->isPoppedUp());
  frame->close();
  frame = nullptr;
  EXPECT_FALSE(held->isPoppedUp());
  EXPECT_FALSE(held->isEditing());
  EXPECT_EQ(held->getNbReference(), 1);
  EXPECT_EQ(rec.log, (std::vector<std::string>{"begin", "end"}));
}

struct ScrollTest : ControlsTest {
  CScrollView* scroll = nullptr;
  CView* content = nullptr;
  void SetUp() override {
    ControlsTest::SetUp();
    scroll = new CScrollView(CRect(0, 0, 200, 100), CRect(0, 0, 188, 300),
                             CScrollView::kVerticalScrollbar | CScrollView::kHorizontalScrollbar |
                                 CScrollView::kAutoHideScrollbars,
                             12);
    content = new CView(CRect(0, 0, 188, 300));
    scroll->addView(content);
    frame->addView(scroll);
  }
};

TEST_F(ScrollTest, AutoHideShowsOnlyTheBarThatIsNeeded) {
  EXPECT_TRUE(scroll->getVerticalScrollbar()->isVisible());
  EXPECT_FALSE(scroll->getHorizontalScrollbar()->isVisible());
  // The vertical bar takes 12 of the 200 points of width, which leaves 188. The hidden horizontal
  // bar leaves the full 100 points of height.
  EXPECT_EQ(scroll->getContainer()->getViewSize(), CRect(0, 0, 188, 100));
  EXPECT_EQ(scroll->getContainer()->getView(0), content);
}

TEST_F(ScrollTest, WheelScrollsTheContentAndClampsAtTheEnd) {
  // One wheel step scrolls 40 points. The content is 300 points tall in a 100-point view, so
  // scrolling stops at −200, where the bar's value reaches 1.
  EXPECT_TRUE(native.wheel(CPoint(50, 50), -1));
  EXPECT_NEAR(content->getViewSize().top, -40, 1e-4);
  for (int i = 0; i < 10; ++i) native.wheel(CPoint(50, 50), -1);
  EXPECT_EQ(content->getViewSize().top, -200);
  EXPECT_FLOAT_EQ(scroll->getVerticalScrollbar()->getValue(), 1.f);
}

TEST_F(ScrollTest, DraggingTheScrollerScrolls) {
  // Track 100, scroller 100 * 100 / 300: a drag of a third of the travel scrolls a third.
  const CRect scroller = scroll->getVerticalScrollbar()->getScrollerRect();
  const CCoord travel = 100 - scroller.getHeight();
  // The drag starts x = 194, inside the 12-point bar on the right. Dragging half the travel
  // scrolls half of the 200-point overflow, which puts the top at −100.
  native.drag(CPoint(194, scroller.top + 5), CPoint(194, scroller.top + 5 + travel / 2));
  EXPECT_NEAR(content->getViewSize().top, -100, 1e-9);
}

TEST_F(ScrollTest, ContentResizeUpdatesTheScrolledSize) {
  // Content 400 × 50 overflows only horizontally, so the auto-hide shows just the horizontal bar.
  content->setViewSize(CRect(0, 0, 400, 50));
  EXPECT_EQ(scroll->getContainerSize(), CRect(0, 0, 400, 50));
  EXPECT_TRUE(scroll->getHorizontalScrollbar()->isVisible());
  EXPECT_FALSE(scroll->getVerticalScrollbar()->isVisible());
}

TEST_F(ScrollTest, MouseReachesContentThroughTheScrollOffset) {
  struct Probe : CView {
    using CView::CView;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState&) override {
      at = where;
      return kMouseEventHandled;
    }
    CPoint at{-1, -1};
  };
  auto* probe = new Probe(CRect(0, 200, 50, 250));
  scroll->addView(probe);
  // Scrolling by 150 moves the probe, which starts at y 200, up to a top of 50, so the press at
  // (10, 60) lands inside it.
  scroll->scrollTo(CPoint(0, 150));
  native.mouseDown(CPoint(10, 60));
  native.mouseUp(CPoint(10, 60));
  EXPECT_EQ(probe->at, CPoint(10, 60));
  EXPECT_EQ(probe->getViewSize().top, 50);
}

// A scroll view that zooms its content with the wheel, as an image viewer does.
struct ZoomingScrollView : CScrollView {
  using CScrollView::CScrollView;
  bool onWheel(const CPoint&, const CMouseWheelAxis&, const float& distance, const CButtonState&) override {
    // Each step multiplies or divides the zoom by 1.5. Two steps up give 100 → 150 → 225.
    zoom *= distance > 0 ? 1.5 : 1 / 1.5;
    CView* content = getContainer()->getView(0);
    // Resizing the content updates the scrolled size and the bars, as in
    // ContentResizeUpdatesTheScrolledSize.
    content->setViewSize(CRect(0, 0, 100 * zoom, 100 * zoom));
    return true;
  }
  double zoom = 1;
};

TEST_F(ControlsTest, WheelZoomGrowsTheScrolledSizeAndBarsPanIt) {
  auto* scroll = new ZoomingScrollView(
      CRect(0, 0, 200, 100), CRect(0, 0, 100, 100),
      CScrollView::kHorizontalScrollbar | CScrollView::kVerticalScrollbar | CScrollView::kAutoHideScrollbars,
      12);
  auto* content = new CView(CRect(0, 0, 100, 100));
  scroll->addView(content);
  frame->addView(scroll);
  EXPECT_FALSE(scroll->getHorizontalScrollbar()->isVisible());
  EXPECT_FALSE(scroll->getVerticalScrollbar()->isVisible());

  native.wheel(CPoint(50, 50), 1);
  native.wheel(CPoint(50, 50), 1);  // 225 x 225
  EXPECT_EQ(scroll->getContainerSize(), CRect(0, 0, 225, 225));
  EXPECT_TRUE(scroll->getHorizontalScrollbar()->isVisible());
  EXPECT_TRUE(scroll->getVerticalScrollbar()->isVisible());

  CScrollbar* h = scroll->getHorizontalScrollbar();
  // The bar's value is set by hand and its listener called directly so the scroll view pans. At
  // the far end the content's left edge sits at −(225 − 188), with 188 being the width left beside
  // the vertical bar.
  h->setValue(1);
  h->onVisualChange();
  h->getListener()->valueChanged(h);
  EXPECT_EQ(content->getViewSize().left, -(225 - 188));
  native.wheel(CPoint(50, 50), -1);
  // Two steps down divide 225 by 1.5 twice, back to 100, which fits the view, so both bars hide.
  native.wheel(CPoint(50, 50), -1);  // back to 100 x 100: everything fits again
  EXPECT_FALSE(scroll->getHorizontalScrollbar()->isVisible());
  EXPECT_FALSE(scroll->getVerticalScrollbar()->isVisible());
}

}  // namespace
}  // namespace VSTGUI
