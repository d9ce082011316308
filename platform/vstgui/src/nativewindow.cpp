/*
 * Holds the process-wide window system and the stack of modal sessions. setWindowSystem installs a
 * system; without one, getWindowSystem falls back to the X11 system. Every begun session is pushed
 * onto one list shared by all systems, and the innermost session of a system names its modal and
 * key window. Ending a session removes it and hands modality to the next inner session of the same
 * system.
 */
#include <vstgui/lib/platform/nativewindow.h>

#include <algorithm>

#include "alertwindow.h"

namespace VSTGUI {

WindowSystem* createX11WindowSystem();
WindowSystem* existingX11WindowSystem();
std::string lostX11Display();

namespace {
WindowSystem* installed = nullptr;
int loadCount = 0;

// The modal sessions that run now, outermost first, of every window system (UI thread).
std::vector<ModalSession*>& runningSessions() {
  static std::vector<ModalSession*> list;
  return list;
}

// Sessions are appended as they begin, so a reverse search finds the innermost one.
NativeWindow* innermostSessionWindow(const WindowSystem* system) {
  const auto& list = runningSessions();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if ((*it)->system == system) return (*it)->window.get();
  return nullptr;
}

// The system whose windows are shown now, without opening a connection for one.
WindowSystem* currentWindowSystem() { return installed ? installed : existingX11WindowSystem(); }

// Alerts of the process run in the windows of its window system while one is shown.
void installPresenterOnce() {
  // The static's initializer runs the lambda only once per process.
  static const bool done = [] {
    installAlertPresenter(&currentWindowSystem);
    return true;
  }();
  (void)done;
}
}  // namespace

ModalSession::~ModalSession() {
  auto& list = runningSessions();
  const auto it = std::find(list.begin(), list.end(), this);
  // A session that is not on the list leaves the modal window as it is.
  if (it == list.end()) return;
  list.erase(it);
  // Becomes null once no session of this system remains.
  if (system) system->setModalWindow(innermostSessionWindow(system));
}

NativeWindow* WindowSystem::keyWindow() {
  NativeWindow* window = innermostSessionWindow(this);
  return window && window->isVisible() ? window : nullptr;
}

ModalSession* WindowSystem::beginModalSessionForWindow(NativeWindow* window) {
  auto* session = new ModalSession;
  session->window = window;
  session->system = this;
  runningSessions().push_back(session);
  setModalWindow(window);
  return session;
}

int WindowSystem::runModalSession(ModalSession* session) {
  // A null session reads as aborted, so a caller's loop stops.
  if (!session) return kModalResponseAbort;
  processPendingEvents();
  // A stopCode of 0 means the session has not been stopped.
  return session->stopCode ? session->stopCode : kModalResponseContinue;
}

void WindowSystem::endModalSession(ModalSession* session) { delete session; }

// Aborts this system's sessions begun after the window's own session, innermost first, and returns
// their windows; a window without a session aborts none.
std::vector<SharedPointer<NativeWindow>> WindowSystem::abortSessionsAbove(NativeWindow* window) {
  std::vector<SharedPointer<NativeWindow>> panels;
  const auto& list = runningSessions();
  const auto own = std::find_if(list.rbegin(), list.rend(), [&](const ModalSession* s) {
    return s->system == this && s->window.get() == window;
  });
  if (own == list.rend()) return panels;
  for (auto it = list.rbegin(); it != own; ++it) {
    if ((*it)->system != this) continue;
    abortModal(*it);
    if ((*it)->window) panels.push_back((*it)->window);
  }
  return panels;
}

namespace {
std::string& failureText() {
  static std::string text;
  return text;
}
}  // namespace

const std::string& windowSystemFailure() { return failureText(); }

void setWindowSystemFailure(std::string reason) { failureText() = std::move(reason); }

WindowSystem* getWindowSystem() {
  installPresenterOnce();
  if (installed) {
    // With a system installed, any earlier failure text is cleared.
    if (!failureText().empty()) failureText().clear();
    return installed;
  }
  return createX11WindowSystem();
}

// Empty while a system is installed.
std::string lostDisplay() { return installed ? std::string() : lostX11Display(); }

void setWindowSystem(WindowSystem* system) {
  installPresenterOnce();
  installed = system;
}

void NSApplicationLoad() { ++loadCount; }

int getApplicationLoadCount() { return loadCount; }

}  // namespace VSTGUI
