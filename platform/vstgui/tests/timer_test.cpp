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
  void SetUp() override { RunLoop::setTimeSource([this] { return now; }); }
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
