#include <vstgui/lib/cframe.h>
#include <vstgui/lib/ctooltipsupport.h>
#include <vstgui/lib/cvstguitimer.h>
#include <vstgui/lib/platform/headless.h>

#include <gtest/gtest.h>

namespace VSTGUI {
namespace {

// Runs the timers on a clock that the test moves.
struct FakeClock : ::testing::Test {
  uint64_t now = 1000;
  void SetUp() override {
    RunLoop::setTimeSource([this] { return now; });
  }
  void TearDown() override { RunLoop::setTimeSource(nullptr); }
  int advance(uint64_t ms) {
    now += ms;
    return RunLoop::processTimers();
  }
};

struct Counter : CBaseObject {
  CMessageResult notify(CBaseObject* sender, IdStringPtr message) override {
    if (message == CVSTGUITimer::kMsgTimer) senders.push_back(sender);
    return kMessageNotified;
  }
  std::vector<CBaseObject*> senders;
};

TEST_F(FakeClock, TimerNotifiesItsObjectOncePerPeriod) {
  Counter counter;
  auto timer = makeOwned<CVSTGUITimer>(&counter, 1000 / CView::idleRate, true);
  EXPECT_EQ(timer->getFireTime(), 33u);
  EXPECT_EQ(advance(32), 0);
  EXPECT_EQ(advance(1), 1);
  EXPECT_EQ(advance(33), 1);
  EXPECT_EQ(counter.senders, (std::vector<CBaseObject*>{timer.get(), timer.get()}));
  EXPECT_EQ(RunLoop::nextTimerDelay(), 33);
  timer->stop();
  EXPECT_EQ(advance(100), 0);
  EXPECT_EQ(RunLoop::nextTimerDelay(), -1);
}

// Passes of a run loop every `pass` ms for one second (the last pass at 1000 ms): how often a
// timer of `period` ms ticks. A loop no slower than the timer keeps the timer's own rate.
TEST_F(FakeClock, TimersKeepTheirRateUnderASlowerRunLoop) {
  struct Case {
    uint64_t pass;
    uint32_t period;
    int ticks;
  };
  // The editor's loop runs every 25 ms; its toolbar timer wants 30 ticks a second.
  const Case cases[] = {{25, 33, 30}, {10, 33, 30}, {33, 33, 30}, {30, 33, 30}, {7, 100, 10}, {20, 50, 20}};
  for (const Case& c : cases) {
    int ticks = 0;
    auto timer = makeOwned<CVSTGUITimer>([&](CVSTGUITimer*) { ++ticks; }, c.period, true);
    const uint64_t end = now + 1000;
    while (now < end) advance(std::min(c.pass, end - now));
    EXPECT_EQ(ticks, c.ticks) << "pass " << c.pass << " ms, period " << c.period << " ms";
    timer->stop();
  }
}

TEST_F(FakeClock, ALongStallGivesOneTickNotABurst) {
  int ticks = 0;
  auto timer = makeOwned<CVSTGUITimer>([&](CVSTGUITimer*) { ++ticks; }, 33, true);
  EXPECT_EQ(advance(500), 1);
  EXPECT_EQ(ticks, 1);
  // The phase is kept: ticks stay due at whole periods from the start.
  EXPECT_EQ(RunLoop::nextTimerDelay(), 528 - 500);
  EXPECT_EQ(advance(27), 0);
  EXPECT_EQ(advance(1), 1);
}

TEST_F(FakeClock, ATickMayStopAndDestroyTimers) {
  SharedPointer<CVSTGUITimer> other = makeOwned<CVSTGUITimer>([](CVSTGUITimer*) {}, 10, true);
  int ticks = 0;
  auto* self = new CVSTGUITimer(
      [&](CVSTGUITimer* t) {
        ++ticks;
        other = nullptr;  // destroys the other timer while timers are being fired
        t->forget();      // and the running one itself
      },
      10, true);
  (void)self;
  advance(10);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(advance(10), 0);
}

TEST_F(FakeClock, TooltipShowsAfterTheDelayOverAViewWithText) {
  HeadlessView native(300, 200);
  auto* frame = new CFrame(CRect(0, 0, 300, 200), nullptr);
  ASSERT_TRUE(frame->open(&native));
  frame->enableTooltips(true, 4000);
  ASSERT_NE(frame->getTooltipSupport(), nullptr);
  auto* with = new CView(CRect(10, 10, 60, 40));
  with->setTooltipText("Loads a LUT.");
  auto* without = new CView(CRect(100, 10, 160, 40));
  frame->addView(with);
  frame->addView(without);

  native.mouseMoved(CPoint(20, 20));
  advance(3999);
  EXPECT_FALSE(frame->getTooltipSupport()->isShowing());
  advance(1);
  EXPECT_TRUE(frame->getTooltipSupport()->isShowing());
  EXPECT_EQ(frame->getTooltipSupport()->getShownText(), "Loads a LUT.");
  // The tooltip is not a target for the mouse and goes away on a press.
  native.mouseDown(CPoint(20, 20));
  EXPECT_FALSE(frame->getTooltipSupport()->isShowing());

  native.mouseMoved(CPoint(110, 20));
  advance(5000);
  EXPECT_FALSE(frame->getTooltipSupport()->isShowing());
  frame->close();
}

// Rows of pixels in the box that hold text (dark pixels).
int textRows(const HeadlessView& native, const CRect& box) {
  auto access = native.getImage()->lockPixels(true);
  if (!access) return -1;
  int rows = 0;
  for (int y = static_cast<int>(box.top) + 2; y < static_cast<int>(box.bottom) - 2; ++y) {
    const uint8_t* row = access->getAddress() + static_cast<std::size_t>(y) * access->getBytesPerRow();
    bool dark = false;
    for (int x = static_cast<int>(box.left) + 2; x < static_cast<int>(box.right) - 2 && !dark; ++x)
      dark = row[x * 4 + 2] < 128;  // red of B, G, R, A
    rows += dark;
  }
  return rows;
}

TEST_F(FakeClock, LongTooltipsWrapInsideTheFrame) {
  struct Case {
    int frameWidth;
    CPoint pointer;
  };
  // A narrow frame, a wide one, and the pointer near the right and the bottom edges.
  const Case cases[] = {{180, {20, 20}}, {480, {20, 20}}, {480, {470, 20}}, {480, {240, 150}}};
  const UTF8String text =
      "The summed intensity of all LUTs in \"Average\" mode gets scaled to 100% which can be reduced with "
      "this slider.";
  for (const Case& c : cases) {
    HeadlessView native(c.frameWidth, 160);
    auto* frame = new CFrame(CRect(0, 0, c.frameWidth, 160), nullptr);
    ASSERT_TRUE(frame->open(&native));
    frame->enableTooltips(true, 100);
    auto* long_one = new CView(CRect(0, 0, c.frameWidth, 160));
    long_one->setTooltipText(text);
    frame->addView(long_one);
    native.mouseMoved(c.pointer);
    advance(100);
    ASSERT_TRUE(frame->getTooltipSupport()->isShowing());
    const CRect box = frame->getTooltipSupport()->getShownRect();
    const std::string where = std::to_string(c.frameWidth) + " at " + std::to_string(c.pointer.x);
    EXPECT_GE(box.left, 0) << where;
    EXPECT_GE(box.top, 0) << where;
    EXPECT_LE(box.right, c.frameWidth) << where;
    EXPECT_LE(box.bottom, 160) << where;
    EXPECT_LE(box.getWidth(), 320) << where;
    EXPECT_GT(box.getHeight(), 18 + 8) << where;  // more than one line
    native.renderAll();
    // Text reaches the box's last lines: it wraps rather than running out of the box.
    EXPECT_GE(textRows(native, box), box.getHeight() / 2) << where;
    EXPECT_GT(textRows(native, CRect(box.left, box.bottom - 16, box.right, box.bottom)), 0) << where;
    if (c.frameWidth == 180) native.writePNG(std::string(SAMPLE_PNG_DIR) + "/tooltip_wrapped.png");
    frame->close();
  }
}

TEST_F(FakeClock, AShortTooltipStaysOneLine) {
  HeadlessView native(400, 200);
  auto* frame = new CFrame(CRect(0, 0, 400, 200), nullptr);
  ASSERT_TRUE(frame->open(&native));
  frame->enableTooltips(true, 100);
  auto* view = new CView(CRect(0, 0, 400, 200));
  view->setTooltipText("Loads a LUT.");
  frame->addView(view);
  native.mouseMoved(CPoint(20, 20));
  advance(100);
  const CRect box = frame->getTooltipSupport()->getShownRect();
  EXPECT_EQ(box.getHeight(), 18);
  EXPECT_EQ(box.getTopLeft(), CPoint(24, 38));
  EXPECT_LT(box.getWidth(), 120);
  frame->close();
}

TEST_F(FakeClock, ClosingTheFrameStopsThePendingTooltip) {
  HeadlessView native(300, 200);
  auto* frame = new CFrame(CRect(0, 0, 300, 200), nullptr);
  ASSERT_TRUE(frame->open(&native));
  frame->enableTooltips(true, 100);
  auto* with = new CView(CRect(10, 10, 60, 40));
  with->setTooltipText("x");
  frame->addView(with);
  native.mouseMoved(CPoint(20, 20));
  frame->close();
  EXPECT_EQ(advance(200), 0);
}

}  // namespace
}  // namespace VSTGUI
