// The X11 back-end's own declarations, shared by its files: the window system (one xcb
// connection of our own per process, never Xlib, so no exiting error handler; screens from
// RandR; the event pump) in x11windowsystem.cpp, top-level windows with a cairo back buffer
// and their frames in x11window.cpp, the keyboard map and compose sequences in
// x11keyboard.cpp. Nothing outside src/x11/ includes it.
//
// Threads: every call comes from the editor's UI thread, one thread at a time: the OFX
// editor runs under the process-wide UI lock of the main queue (dispatch_sync), the After
// Effects editor on the thread that sends the dialog command, marked as the UI thread for
// the session (the host runs one dialog at a time). The connection, the window
// map, the keyboard state and the counters below have no lock of their own. The one
// exception is X11Window::isVisible, which render threads call (a render asks the view
// whether the editor is open) while the UI thread shows and closes the window: it reads
// only the atomic `visible` and xcb's error state of the connection, which xcb keeps
// thread-safe.
#pragma once

#include <vstgui/lib/cbitmap.h>
#include <vstgui/lib/platform/nativewindow.h>

#include <cairo.h>
#include <xcb/xcb.h>
// xcb's XKB header names a member "explicit"; C++ reserves the word.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-compose.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace VSTGUI::X11 {

class X11Window;
class X11Frame;

xcb_atom_t internAtom(xcb_connection_t* c, const char* name);

// Connections and cairo devices the window system holds now (UI thread).
int& liveConnections();
int& liveCairoDevices();
int& liveWindows();

// The X11 window system: the connection, screens from RandR, keyboard map, event pump.
class X11System final : public WindowSystem {
 public:
  X11System();
  void setUpKeyboard();
  void refreshKeymap();
  ~X11System() override;

  // Why xcb refused or lost the connection, in words for the user.
  std::string connectFailure(int error) const;

  bool ok() const { return conn && !xcb_connection_has_error(conn) && screen && visual; }
  // ok() after a round trip to the server, which finds a server that went away.
  bool alive();

  // The monitors as the desktop back-ends read them (kv1/sys/x11_monitors.h).
  std::vector<CRect> screens() override;
  std::size_t mainScreen() override;
  bool parentFrame(void* parent, CRect& frame) override;
  bool windowFrame(xcb_window_t id, CRect& frame);
  SharedPointer<NativeWindow> createWindow(const CRect& contentRect) override;
  void addChildWindow(void* parent, NativeWindow* window) override;
  // Without a window manager the adopted window is given the keyboard focus as well: no one
  // else would give it one.
  uintptr_t adoptForeignWindow(const std::function<bool(uint32_t pid)>& ofProcess, uintptr_t parent) override;
  // Raises another program's window that stands in the modal session and asks the window
  // manager to activate it (without one, gives it the keyboard focus): the answer to a press
  // on one of our windows meanwhile.
  void activateForeignWindow(xcb_window_t window, xcb_window_t pressed, xcb_timestamp_t time);
  // Asks the window manager (EWMH) to activate a window: source 1 for an application's own
  // request, 2 for one that answers the user's input at `time` in the window `current`.
  void requestActivation(xcb_window_t window, uint32_t source, xcb_timestamp_t time, xcb_window_t current);
  // Whether a window manager of the EWMH kind runs: the window that the root window names in
  // _NET_SUPPORTING_WM_CHECK exists and names itself (a window manager that went away
  // leaves the root window's property behind).
  bool windowManagerRuns();
  void processPendingEvents() override;
  void sleepFor(double seconds) override;

  void setModalWindow(NativeWindow* window) override;
  NativeWindow* keyWindow() override;
  // Ends the panels above window (the modal sessions that run inside its own), innermost
  // first; each one ends even when ending another failed, and the first failure is thrown
  // after the last.
  void endSessionsAbove(X11Window* window);
  void dispatch(xcb_generic_event_t* event);
  // The key as views get it; nothing for a key that gives no character and no virtual key
  // (a modifier alone, a dead key that starts a composition, an unknown function key).
  std::optional<VstKeyCode> translateKey(xcb_keycode_t code, uint16_t state, bool press);

  std::string display;  // the DISPLAY this connection was opened for
  std::string failure;  // why the system is not usable; empty when it is
  xcb_connection_t* conn = nullptr;
  // cairo's device for conn, which caches the connection and its screens by the connection's
  // address: it is finished before the connection closes, so that a later connection at the
  // same address never meets the screens of this one.
  cairo_device_t* cairoDevice = nullptr;
  xcb_screen_t* screen = nullptr;
  xcb_visualtype_t* visual = nullptr;
  xcb_atom_t wmProtocols = 0, wmDelete = 0, netWmName = 0, utf8 = 0;
  xcb_atom_t netWmPid = 0, netClientList = 0, netActiveWindow = 0, netSupportingWmCheck = 0;
  xkb_context* xkb = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* keyState = nullptr;
  xkb_compose_table* composeTable = nullptr;
  xkb_compose_state* compose = nullptr;
  int32_t keyboardDevice = -1;
  uint8_t xkbEventBase = 0;
  bool xkbEvents = false;  // the server tells of keymap changes through XKB events
  std::map<xcb_window_t, X11Window*> windows;
  std::vector<X11Window*> ordered;  // the windows in the order they were last brought to front
  NativeWindow* modal = nullptr;
  std::size_t primary = 0;
};

// One top-level X11 window, also its own content view: a cairo back buffer shown on expose.
class X11Window final : public NativeWindow, public NativeView {
 public:
  X11Window(X11System* sys, const CRect& rect);
  ~X11Window() override;

  // A window on a display that went away is no longer open: editor loops end. Any thread.
  bool isVisible() const override { return visible && !xcb_connection_has_error(sys->conn); }
  void orderOut() override;
  void close() override;
  // The window manager's close, or the window destroyed by another client: the panels above
  // the window end, then the window closes, even when ending a panel fails; the first failure
  // is thrown once it is closed.
  void closeFromOutside();
  void center() override;
  // The UTF-8 title as _NET_WM_NAME; WM_NAME, for window managers that know only that one,
  // in the Latin-1 its STRING type means.
  void setTitle(const std::string& title) override;
  void setModalPanelStyle() override;
  // Once mapped, a panel takes the keyboard focus (window managers give it one of their
  // own; without one the focus would stay wherever the pointer is).
  void takeFocus();
  // A panel that took the focus gives it back to where it was, unless it moved on since.
  void giveBackFocus();
  void makeKeyAndOrderFront() override;
  NativeView* contentView() override { return this; }
  uintptr_t nativeHandle() const override { return id; }
  CRect frame() const override;

  SharedPointer<IPlatformFrame> createPlatformFrame(IPlatformFrameCallback* frame,
                                                    const CRect& size) override;

  void invalidate(const CRect& r) { invalid.unite(r); }
  void redraw();
  void handle(xcb_generic_event_t* event);
  void setCursor(CCursorType type);

  X11System* sys;
  xcb_window_t id = 0;
  CRect frameRect;
  cairo_surface_t* surface = nullptr;
  SharedPointer<IPlatformBitmap> buffer;
  IPlatformFrameCallback* callback = nullptr;
  X11Frame* platform = nullptr;
  CRect invalid;
  // Read from any thread (a render thread asks whether the editor is open).
  std::atomic<bool> visible{false};
  bool takesFocus = false, focusTaken = false;
  xcb_window_t focusBefore = XCB_NONE;
  xcb_cursor_t cursor = XCB_NONE;
  uint32_t lastPressTime = 0;
  xcb_button_t lastPressButton = 0;
};

}  // namespace VSTGUI::X11
