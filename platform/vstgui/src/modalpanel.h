// A window of ours run as a modal panel, shared by the alerts and the file chooser.
#pragma once

#include <vstgui/lib/platform/nativewindow.h>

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
  ModalSession* session = system.beginModalSessionForWindow(window);
  while (!answered() && window->isVisible()) {
    if (system.runModalSession(session) != WindowSystem::kModalResponseContinue) break;
    if (!answered()) system.sleepFor(0.01);
  }
  system.endModalSession(session);
}

}  // namespace VSTGUI
