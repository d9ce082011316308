#include <vstgui/lib/cvstguitimer.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace VSTGUI {

const IdStringPtr CVSTGUITimer::kMsgTimer = "timer started";

// The list of running timers and the clock, shared by timers and the run loop.
struct RunLoopAccess {
  static std::vector<CVSTGUITimer*>& timers() {
    static std::vector<CVSTGUITimer*> list;
    return list;
  }
  static std::function<uint64_t()>& source() {
    static std::function<uint64_t()> fn;
    return fn;
  }
  static uint64_t& due(CVSTGUITimer* t) { return t->due; }
  static uint32_t period(CVSTGUITimer* t) { return t->fireTime; }
  static void fire(CVSTGUITimer* t) { t->fire(); }
};

CVSTGUITimer::CVSTGUITimer(CBaseObject* timerObject, uint32_t fireTime, bool doStart)
    : timerObject(timerObject), fireTime(fireTime) {
  if (doStart) start();
}

CVSTGUITimer::CVSTGUITimer(std::function<void(CVSTGUITimer*)> callback, uint32_t fireTime, bool doStart)
    : callback(std::move(callback)), fireTime(fireTime) {
  if (doStart) start();
}

CVSTGUITimer::~CVSTGUITimer() { stop(); }

bool CVSTGUITimer::start() {
  if (running) return false;
  running = true;
  due = RunLoop::now() + fireTime;
  RunLoopAccess::timers().push_back(this);
  return true;
}

bool CVSTGUITimer::stop() {
  if (!running) return false;
  running = false;
  auto& list = RunLoopAccess::timers();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  return true;
}

bool CVSTGUITimer::setFireTime(uint32_t newFireTime) {
  if (fireTime == newFireTime) return false;
  fireTime = newFireTime;
  if (running) {
    stop();
    start();
  }
  return true;
}

void CVSTGUITimer::fire() {
  if (callback)
    callback(this);
  else if (timerObject)
    timerObject->notify(this, kMsgTimer);
}

namespace RunLoop {

void setTimeSource(std::function<uint64_t()> source) { RunLoopAccess::source() = std::move(source); }

uint64_t now() {
  if (RunLoopAccess::source()) return RunLoopAccess::source()();
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int processTimers() {
  const uint64_t t = now();
  // Ticks may start, stop or destroy timers: fire from a copy, checking each is still listed.
  const std::vector<CVSTGUITimer*> copy = RunLoopAccess::timers();
  int fired = 0;
  for (CVSTGUITimer* timer : copy) {
    auto& list = RunLoopAccess::timers();
    if (std::find(list.begin(), list.end(), timer) == list.end()) continue;
    uint64_t& due = RunLoopAccess::due(timer);
    if (due > t) continue;
    // The next tick is one period after this one was due, not after it fired, so that a
    // run loop slower than the period keeps the rate. Ticks missed by more than a period
    // are dropped rather than fired in a burst.
    const uint64_t period = std::max<uint64_t>(RunLoopAccess::period(timer), 1);
    due += period * ((t - due) / period + 1);
    SharedPointer<CVSTGUITimer> keep(timer);
    RunLoopAccess::fire(timer);
    ++fired;
  }
  return fired;
}

int64_t nextTimerDelay() {
  const auto& list = RunLoopAccess::timers();
  if (list.empty()) return -1;
  const uint64_t t = now();
  uint64_t next = UINT64_MAX;
  for (CVSTGUITimer* timer : list) next = std::min(next, RunLoopAccess::due(timer));
  return next <= t ? 0 : static_cast<int64_t>(next - t);
}

}  // namespace RunLoop
}  // namespace VSTGUI
