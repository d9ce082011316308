// Top-level windows, screens, modal sessions and the event pump of the window system the
// editor runs in. The X11 back-end serves real displays; tests install their own.
#pragma once

#include <vstgui/lib/cgeometry.h>
#include <vstgui/lib/platform/iplatformframe.h>
#include <vstgui/lib/vstguibase.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VSTGUI {

// A top-level window with one content view. Closing hides it for good but never frees
// it: the last reference does.
class NativeWindow : public CBaseObject {
 public:
  // Visible from makeKeyAndOrderFront until orderOut or close; an iconified window is
  // still visible (it is open).
  virtual bool isVisible() const = 0;
  virtual void orderOut() = 0;
  virtual void close() = 0;
  // Centres the window on the screen that holds most of it.
  virtual void center() = 0;
  virtual void setTitle(const std::string& title) = 0;
  virtual void makeKeyAndOrderFront() = 0;
  virtual NativeView* contentView() = 0;
  // Content rectangle in global screen coordinates.
  virtual CRect frame() const = 0;
  // The window system's id of the window (an X11 window id); 0 when it has none.
  virtual uintptr_t nativeHandle() const { return 0; }
  // Makes the window a modal dialog for the window manager (a panel that stays above the
  // window it is a child of) that takes the keyboard focus when shown and gives it back
  // when hidden. Before makeKeyAndOrderFront.
  virtual void setModalPanelStyle() {}
};

class WindowSystem;

// One running modal session; the window system's pump ends it when asked to stop. Deleting
// it (as endModalSession does) takes it out of its system's nesting.
struct ModalSession {
  SharedPointer<NativeWindow> window;
  int stopCode = 0;
  WindowSystem* system = nullptr;  // the system that began it

  ModalSession() = default;
  ~ModalSession();
  ModalSession(const ModalSession&) = delete;
  ModalSession& operator=(const ModalSession&) = delete;
};

// Screens, windows, modal sessions and the event pump (NSApplication and NSScreen).
//
// Modal sessions nest: while one runs, only its window gets input, and input meant for the
// other windows is dropped (never delivered later); the other windows still draw, and
// timers run. While a window of the system is shown, kv1::sys::show_alert runs its alerts
// as modal panels of the system above the key window (NSAlert runModal), on the system's
// own connection.
class WindowSystem {
 public:
  static constexpr int kModalResponseStop = -1000;
  static constexpr int kModalResponseAbort = -1001;
  static constexpr int kModalResponseContinue = -1002;

  virtual ~WindowSystem() = default;

  // Screen frames in global coordinates, in the system's order; the main screen's index.
  virtual std::vector<CRect> screens() = 0;
  virtual std::size_t mainScreen() = 0;
  // Frame of a parent window handle (a native window id); false when it has none.
  virtual bool parentFrame(void* parent, CRect& frame) = 0;
  // A window whose content has contentRect (global coordinates); null on failure.
  virtual SharedPointer<NativeWindow> createWindow(const CRect& contentRect) = 0;
  // Keeps window above parent and moving with it.
  virtual void addChildWindow(void* parent, NativeWindow* window) = 0;
  // Another program's top-level window, shown now, whose process (_NET_WM_PID on X11) the
  // predicate accepts: made transient for the window parent (a native window id), so that
  // the window manager keeps it above. Its native id, 0 when no such window shows (yet).
  virtual uintptr_t adoptForeignWindow(const std::function<bool(uint32_t pid)>& ofProcess, uintptr_t parent) {
    (void)ofProcess;
    (void)parent;
    return 0;
  }
  // Handles every pending event of the system without waiting, then due timers. An
  // exception out of a handler does not stop the others: it reaches the caller afterwards.
  virtual void processPendingEvents() = 0;
  virtual void sleepFor(double seconds) = 0;
  // While set, only this window gets input; the others still draw. The modal sessions set
  // it: the window of the innermost one. When it stands for another program's window (its
  // native id is none of ours), a press on one of our windows raises and activates that one.
  virtual void setModalWindow(NativeWindow* window) { (void)window; }
  // The window that alerts and dialogs belong to (NSApp keyWindow): the window of the
  // innermost modal session while it is shown; null when there is none.
  virtual NativeWindow* keyWindow();

  ModalSession* beginModalSessionForWindow(NativeWindow* window);
  // Handles the pending events; kModalResponseContinue while the session goes on.
  int runModalSession(ModalSession* session);
  // Stops every session that runs inside the session of window (the panels above it) as
  // aborted, innermost first, and gives their windows; nothing when window runs no session.
  // Each pump that runs such a session then ends it.
  std::vector<SharedPointer<NativeWindow>> abortSessionsAbove(NativeWindow* window);
  void stopModal(ModalSession* session) { session->stopCode = kModalResponseStop; }
  void abortModal(ModalSession* session) { session->stopCode = kModalResponseAbort; }
  // Ends the session wherever it is in the nesting; the session of the window around it
  // takes the input again.
  void endModalSession(ModalSession* session);
};

// The process's window system: the one installed, else X11 when a display can be opened,
// else null (no windows can be made).
WindowSystem* getWindowSystem();
// Why the last getWindowSystem gave no system, or the last createWindow no window, in words
// for the user ("the X display ":5" cannot be reached or refused the connection"); empty once
// a system could be had again. The editor's thread.
const std::string& windowSystemFailure();
void setWindowSystemFailure(std::string reason);
// Why the display of the process's window system went away while the system was open (its
// X server ended or reset), in words for the user; empty while it works, when none is open,
// and for an installed system. The editor's thread.
std::string lostDisplay();
// What the X11 back-end holds open now: connections to X servers, cairo devices and
// windows. Nothing stays open once its last window is gone and the next window system is
// asked for.
// Closes the X11 back-end's connection when no window of it is left (an editor session
// has ended): nothing stays open between sessions, and the next getWindowSystem connects
// afresh to the display DISPLAY names then. The editor's thread.
void releaseIdleWindowSystem();
struct X11Resources {
  int connections = 0;
  int cairoDevices = 0;
  int windows = 0;
};
X11Resources x11Resources();
// Installs a window system (not owned); null returns to the default.
void setWindowSystem(WindowSystem* system);
// Prepares the window system once for a process whose main program does not use it.
void NSApplicationLoad();
int getApplicationLoadCount();

}  // namespace VSTGUI
