#include <vstgui/lib/platform/nativewindow.h>

namespace VSTGUI {

WindowSystem* createX11WindowSystem();

namespace {
WindowSystem* installed = nullptr;
int loadCount = 0;
}  // namespace

ModalSession* WindowSystem::beginModalSessionForWindow(NativeWindow* window) {
  auto* session = new ModalSession;
  session->window = window;
  return session;
}

int WindowSystem::runModalSession(ModalSession* session) {
  if (!session) return kModalResponseAbort;
  processPendingEvents();
  return session->stopCode ? session->stopCode : kModalResponseContinue;
}

void WindowSystem::endModalSession(ModalSession* session) { delete session; }

WindowSystem* getWindowSystem() {
  if (installed) return installed;
  return createX11WindowSystem();
}

void setWindowSystem(WindowSystem* system) { installed = system; }

void NSApplicationLoad() { ++loadCount; }

int getApplicationLoadCount() { return loadCount; }

}  // namespace VSTGUI
