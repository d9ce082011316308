// A window of ours run as a modal panel, shared by the alerts and the file chooser.
#pragma once

#include <vstgui/lib/platform/nativewindow.h>

#include <exception>

namespace VSTGUI {

// Shows window as a modal panel, a child of parent (null for none), in front, and runs a
// modal session for it until answered() is true, the window is closed or the session stops.
// Other windows of the system get no input meanwhile.
template <class Answered>
void runModalPanel(WindowSystem& system, NativeWindow* window, NativeWindow* parent, Answered&& answered) {
  window->setModalPanelStyle();
  if (parent && parent->nativeHandle())
    system.addChildWindow(reinterpret_cast<void*>(parent->nativeHandle()), window);
  window->makeKeyAndOrderFront();
  // The session ends however the run ends: a session left behind would keep every other
  // window of ours from input for good. A run ended by an exception out of a pass takes the
  // panel off the screen as well; otherwise the caller does that after reading the answer.
  struct Session {
    WindowSystem& system;
    NativeWindow* window;
    ModalSession* session;
    int exceptions = std::uncaught_exceptions();
    ~Session() {
      system.endModalSession(session);
      if (std::uncaught_exceptions() > exceptions) window->orderOut();
    }
  } running{system, window, system.beginModalSessionForWindow(window)};
  while (!answered() && window->isVisible()) {
    if (system.runModalSession(running.session) != WindowSystem::kModalResponseContinue) break;
    if (!answered()) system.sleepFor(0.01);
  }
}

}  // namespace VSTGUI
