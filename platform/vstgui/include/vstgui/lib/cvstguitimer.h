// Periodic timers of the UI thread. They fire from the run loop's pass (the editor's event
// pump), never from another thread; a timer stopped or destroyed inside a tick is safe.
#pragma once

#include <vstgui/lib/vstguibase.h>

#include <cstdint>
#include <functional>

namespace VSTGUI {

// A periodic timer that notifies an object or calls a function.
class CVSTGUITimer : public CBaseObject {
 public:
  // Compared by address: every sender passes this very pointer.
  static const IdStringPtr kMsgTimer;

  // Notifies timerObject (not owned) with kMsgTimer every fireTime ms.
  CVSTGUITimer(CBaseObject* timerObject, uint32_t fireTime = 100, bool doStart = false);
  CVSTGUITimer(std::function<void(CVSTGUITimer*)> callback, uint32_t fireTime = 100, bool doStart = true);
  ~CVSTGUITimer() override;

  bool start();
  bool stop();
  bool setFireTime(uint32_t newFireTime);
  uint32_t getFireTime() const { return fireTime; }
  bool isRunning() const { return running; }

 private:
  friend struct RunLoopAccess;
  void fire();
  CBaseObject* timerObject = nullptr;
  std::function<void(CVSTGUITimer*)> callback;
  uint32_t fireTime;
  uint64_t due = 0;
  bool running = false;
};

namespace RunLoop {
// Milliseconds of a monotonic clock; tests replace it (null restores the real one).
void setTimeSource(std::function<uint64_t()> source);
uint64_t now();
// Fires every running timer that is due; returns how many fired.
int processTimers();
// Milliseconds until the next timer is due; -1 when none runs.
int64_t nextTimerDelay();
}  // namespace RunLoop

}  // namespace VSTGUI
