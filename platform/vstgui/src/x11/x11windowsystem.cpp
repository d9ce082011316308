// The X11 back-end: one xcb connection of our own per process (never Xlib, so no exiting
// error handler), top-level windows with a cairo back buffer, events turned into frame calls.
#include <atomic>
#include <vstgui/lib/cbitmap.h>
#include <vstgui/lib/cdrawcontext.h>
#include <vstgui/lib/cvstguitimer.h>
#include <vstgui/lib/platform/nativewindow.h>

#include <cairo-xcb.h>
#include <cairo.h>
#include <kv1/sys/x11_monitors.h>
#include <xcb/xcb.h>
// xcb's XKB header names a member "explicit"; C++ reserves the word.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "../framedraw.h"

namespace VSTGUI {
namespace {

class X11Window;

// The title as ICCCM's STRING type holds it (ISO Latin-1) for window managers that read only
// WM_NAME; a character beyond Latin-1, or a byte that is no UTF-8, becomes '?'.
std::string latin1Title(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    bool valid = length != 0 && i + length <= utf8.size();
    for (std::size_t k = 1; valid && k < length; ++k)
      valid = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
    if (!valid) {
      out += '?';
      ++i;
      continue;
    }
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out += code < 0x100 ? static_cast<char>(code) : '?';
    i += length;
  }
  return out;
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
  auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  free(reply);
  return atom;
}

int32_t buttonState(uint16_t state) {
  int32_t b = 0;
  if (state & XCB_MOD_MASK_SHIFT) b |= kShift;
  if (state & XCB_MOD_MASK_CONTROL) b |= kControl;
  if (state & XCB_MOD_MASK_1) b |= kAlt;
  if (state & XCB_BUTTON_MASK_1) b |= kLButton;
  if (state & XCB_BUTTON_MASK_2) b |= kMButton;
  if (state & XCB_BUTTON_MASK_3) b |= kRButton;
  return b;
}

int32_t buttonBit(xcb_button_t detail) {
  switch (detail) {
    case 1:
      return kLButton;
    case 2:
      return kMButton;
    case 3:
      return kRButton;
    case 8:
      return kButton4;
    case 9:
      return kButton5;
    default:
      return 0;
  }
}

// Area of the overlap of two rectangles; 0 when they do not overlap.
double overlapArea(CRect a, const CRect& b) {
  if (!a.rectOverlap(b)) return 0;
  a.bound(b);
  return a.getWidth() * a.getHeight();
}

// Connections and cairo devices the window system holds now (UI thread).
int& liveConnections() {
  static int count = 0;
  return count;
}
int& liveCairoDevices() {
  static int count = 0;
  return count;
}
int& liveWindows() {
  static int count = 0;
  return count;
}

// The X11 window system: the connection, screens from RandR, keyboard map, event pump.
class X11System final : public WindowSystem {
 public:
  X11System() {
    if (const char* name = std::getenv("DISPLAY")) display = name;
    if (display.empty()) {
      failure = "{en:no X display is set (DISPLAY is empty)}{de:kein X-Display ist gesetzt (DISPLAY ist leer)}";
      return;
    }
    int screenIndex = 0;
    conn = xcb_connect(display.c_str(), &screenIndex);
    ++liveConnections();
    if (const int error = xcb_connection_has_error(conn)) {
      failure = connectFailure(error);
      return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screenIndex && it.rem; ++i) xcb_screen_next(&it);
    screen = it.rem ? it.data : nullptr;
    if (!screen) {
      failure = "{en:the X display \"" + display + "\" has no screen " + std::to_string(screenIndex) +
                "}{de:das X-Display \"" + display + "\" hat keinen Bildschirm " + std::to_string(screenIndex) + "}";
      return;
    }
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem && !visual; xcb_depth_next(&d))
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
        if (v.data->visual_id == screen->root_visual) {
          visual = v.data;
          break;
        }
    if (!visual) {
      failure = "the X display \"" + display + "\" has no visual for its root window";
      return;
    }
    wmProtocols = internAtom(conn, "WM_PROTOCOLS");
    wmDelete = internAtom(conn, "WM_DELETE_WINDOW");
    netWmName = internAtom(conn, "_NET_WM_NAME");
    utf8 = internAtom(conn, "UTF8_STRING");
    setUpKeyboard();
  }
  void setUpKeyboard();
  void refreshKeymap();
  ~X11System() override;

  // Why xcb refused or lost the connection, in words for the user.
  std::string connectFailure(int error) const {
    switch (error) {
      case XCB_CONN_CLOSED_PARSE_ERR:
        return "{en:the X display name \"" + display + "\" is not valid}{de:der X-Display-Name \"" + display +
               "\" ist ungültig}";
      case XCB_CONN_CLOSED_INVALID_SCREEN:
        return "{en:the X display \"" + display + "\" has no such screen}{de:das X-Display \"" + display +
               "\" hat diesen Bildschirm nicht}";
      case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
        return "{en:not enough memory for a connection to the X display \"" + display +
               "\"}{de:nicht genug Speicher für eine Verbindung zum X-Display \"" + display + "\"}";
      default:
        return "{en:the X display \"" + display + "\" cannot be reached or refused the connection}{de:das X-Display \"" +
               display + "\" ist nicht erreichbar oder hat die Verbindung abgelehnt}";
    }
  }

  bool ok() const { return conn && !xcb_connection_has_error(conn) && screen && visual; }
  // ok() after a round trip to the server, which finds a server that went away.
  bool alive() {
    if (!ok()) return false;
    free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    return ok();
  }

  // The monitors as the desktop back-ends read them (kv1/sys/x11_monitors.h).
  std::vector<CRect> screens() override {
    const kv1::sys::x11_monitors monitors = kv1::sys::read_x11_monitors(conn, *screen);
    std::vector<CRect> list;
    for (const kv1::sys::screen_rect& m : monitors.screens)
      list.emplace_back(m.x, m.y, m.x + m.width, m.y + m.height);
    primary = monitors.primary;
    return list;
  }
  std::size_t mainScreen() override {
    screens();
    return primary;
  }
  bool parentFrame(void* parent, CRect& frame) override {
    const auto id = static_cast<xcb_window_t>(reinterpret_cast<uintptr_t>(parent));
    return id != XCB_WINDOW_NONE && windowFrame(id, frame);
  }
  bool windowFrame(xcb_window_t id, CRect& frame) {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, id), nullptr);
    if (!g) return false;
    auto* t = xcb_translate_coordinates_reply(conn, xcb_translate_coordinates(conn, id, screen->root, 0, 0),
                                              nullptr);
    if (t) frame = CRect(t->dst_x, t->dst_y, t->dst_x + g->width, t->dst_y + g->height);
    const bool found = t != nullptr;
    free(t);
    free(g);
    return found;
  }
  SharedPointer<NativeWindow> createWindow(const CRect& contentRect) override;
  void addChildWindow(void* parent, NativeWindow* window) override;
  void processPendingEvents() override;
  void sleepFor(double seconds) override {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }

  void setModalWindow(NativeWindow* window) override;
  NativeWindow* keyWindow() override;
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

class X11Frame;

// One top-level X11 window, also its own content view: a cairo back buffer shown on expose.
class X11Window final : public NativeWindow, public NativeView {
 public:
  X11Window(X11System* sys, const CRect& rect) : sys(sys), frameRect(rect) {
    id = xcb_generate_id(sys->conn);
    const uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK;
    const uint32_t values[] = {sys->screen->black_pixel,
                               XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                   XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                                   XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                   XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    const auto w = static_cast<uint16_t>(std::max<CCoord>(1, rect.getWidth()));
    const auto h = static_cast<uint16_t>(std::max<CCoord>(1, rect.getHeight()));
    xcb_create_window(sys->conn, XCB_COPY_FROM_PARENT, id, sys->screen->root, static_cast<int16_t>(rect.left),
                      static_cast<int16_t>(rect.top), w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      sys->screen->root_visual, mask, values);
    xcb_change_property(sys->conn, XCB_PROP_MODE_REPLACE, id, sys->wmProtocols, XCB_ATOM_ATOM, 32, 1,
                        &sys->wmDelete);
    // Fixed size at the given position: not resizable.
    uint32_t hints[18] = {};
    hints[0] = 1 | 2 | 16 | 32;  // USPosition, USSize, PMinSize, PMaxSize
    hints[1] = static_cast<uint32_t>(rect.left);
    hints[2] = static_cast<uint32_t>(rect.top);
    hints[3] = hints[5] = hints[7] = w;
    hints[4] = hints[6] = hints[8] = h;
    xcb_change_property(sys->conn, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    // The window takes keyboard input when the window manager offers it (InputHint).
    const uint32_t wmHints[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(sys->conn, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9,
                        wmHints);
    // A panel, as on the original platform: a utility window (a normal one for window
    // managers that know no utility type) that can be moved and closed but not minimised,
    // maximised or resized (Motif hints: functions and decorations).
    const xcb_atom_t types[] = {internAtom(sys->conn, "_NET_WM_WINDOW_TYPE_UTILITY"),
                                internAtom(sys->conn, "_NET_WM_WINDOW_TYPE_NORMAL")};
    xcb_change_property(sys->conn, XCB_PROP_MODE_REPLACE, id, internAtom(sys->conn, "_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 2, types);
    const uint32_t motifHints[5] = {1 | 2,       // functions and decorations given
                                    4 | 32,      // move, close
                                    2 | 8 | 16,  // border, title, window menu
                                    0, 0};
    const xcb_atom_t motif = internAtom(sys->conn, "_MOTIF_WM_HINTS");
    xcb_change_property(sys->conn, XCB_PROP_MODE_REPLACE, id, motif, motif, 32, 5, motifHints);
    surface = cairo_xcb_surface_create(sys->conn, id, sys->visual, w, h);
    if (sys->cairoDevice == nullptr) {
      sys->cairoDevice = cairo_device_reference(cairo_surface_get_device(surface));
      ++liveCairoDevices();
    }
    buffer = SharedPointer<IPlatformBitmap>(new IPlatformBitmap(w, h), false);
    sys->windows[id] = this;
    ++liveWindows();
  }
  ~X11Window() override;

  // A window on a display that went away is no longer open: editor loops end.
  bool isVisible() const override { return visible && !xcb_connection_has_error(sys->conn); }
  void orderOut() override {
    if (!visible) return;
    visible = false;
    giveBackFocus();
    xcb_unmap_window(sys->conn, id);
    xcb_flush(sys->conn);
  }
  void close() override {
    // The window goes whatever the cancel does: a close that a failing view kept open would
    // leave the user a window that no longer closes.
    struct Hide {
      X11Window& window;
      ~Hide() { window.orderOut(); }
    } hide{*this};
    if (callback && visible) callback->platformOnMouseCancel();
  }
  void center() override {
    const auto list = sys->screens();
    if (list.empty()) return;
    CRect now = frame();
    std::size_t chosen = sys->primary;
    double best = 0;
    for (std::size_t i = 0; i < list.size(); ++i)
      if (const double a = overlapArea(list[i], now); a > best) {
        best = a;
        chosen = i;
      }
    const CRect& s = list[chosen];
    const auto x = static_cast<int32_t>(s.left + std::ceil((s.getWidth() - now.getWidth()) / 2));
    const auto y = static_cast<int32_t>(s.top + std::ceil((s.getHeight() - now.getHeight()) / 2));
    const uint32_t values[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
    xcb_configure_window(sys->conn, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    frameRect.moveTo(x, y);
    xcb_flush(sys->conn);
  }
  // The UTF-8 title as _NET_WM_NAME; WM_NAME, for window managers that know only that one,
  // in the Latin-1 its STRING type means.
  void setTitle(const std::string& title) override {
    const std::string latin1 = latin1Title(title);
    xcb_change_property(sys->conn, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(latin1.size()), latin1.data());
    xcb_change_property(sys->conn, XCB_PROP_MODE_REPLACE, id, sys->netWmName, sys->utf8, 8,
                        static_cast<uint32_t>(title.size()), title.data());
  }
  void setModalPanelStyle() override {
    const xcb_atom_t type = internAtom(sys->conn, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dialog = internAtom(sys->conn, "_NET_WM_WINDOW_TYPE_DIALOG");
    xcb_change_property(sys->conn, XCB_PROP_MODE_REPLACE, id, type, XCB_ATOM_ATOM, 32, 1, &dialog);
    const xcb_atom_t state = internAtom(sys->conn, "_NET_WM_STATE");
    const xcb_atom_t modalState = internAtom(sys->conn, "_NET_WM_STATE_MODAL");
    xcb_change_property(sys->conn, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, 1, &modalState);
    takesFocus = true;
  }
  // Once mapped, a panel takes the keyboard focus (window managers give it one of their
  // own; without one the focus would stay wherever the pointer is).
  void takeFocus() {
    if (!takesFocus || !visible) return;
    auto* reply = xcb_get_input_focus_reply(sys->conn, xcb_get_input_focus(sys->conn), nullptr);
    focusBefore = reply ? reply->focus : static_cast<xcb_window_t>(XCB_NONE);
    free(reply);
    xcb_set_input_focus(sys->conn, XCB_INPUT_FOCUS_POINTER_ROOT, id, XCB_CURRENT_TIME);
    focusTaken = true;
  }
  // A panel that took the focus gives it back to where it was, unless it moved on since.
  void giveBackFocus() {
    if (!std::exchange(focusTaken, false)) return;
    auto* reply = xcb_get_input_focus_reply(sys->conn, xcb_get_input_focus(sys->conn), nullptr);
    const bool stillOurs = reply && reply->focus == id;
    free(reply);
    if (stillOurs && focusBefore != id)
      xcb_set_input_focus(sys->conn, XCB_INPUT_FOCUS_POINTER_ROOT, focusBefore, XCB_CURRENT_TIME);
  }
  void makeKeyAndOrderFront() override {
    auto& order = sys->ordered;
    order.erase(std::remove(order.begin(), order.end(), this), order.end());
    order.push_back(this);
    visible = true;
    // Mapping brings back a window that a window manager minimised anyway (ICCCM); a
    // window manager of the EWMH kind is asked to activate it as well.
    xcb_map_window(sys->conn, id);
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(sys->conn, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_client_message_event_t activate{};
    activate.response_type = XCB_CLIENT_MESSAGE;
    activate.format = 32;
    activate.window = id;
    activate.type = internAtom(sys->conn, "_NET_ACTIVE_WINDOW");
    activate.data.data32[0] = 1;  // from an application
    activate.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(sys->conn, 0, sys->screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&activate));
    xcb_flush(sys->conn);
  }
  NativeView* contentView() override { return this; }
  uintptr_t nativeHandle() const override { return id; }
  CRect frame() const override {
    CRect r = frameRect;
    sys->windowFrame(id, r);
    return r;
  }

  SharedPointer<IPlatformFrame> createPlatformFrame(IPlatformFrameCallback* frame,
                                                    const CRect& size) override;

  void invalidate(const CRect& r) { invalid.unite(r); }
  void redraw() {
    if (!callback || invalid.isEmpty() || !visible) return;
    const CRect rect = invalid;
    invalid = CRect();
    drawFrameRect(*buffer, *callback, rect);
    cairo_t* out = cairo_create(surface);
    cairo_rectangle(out, rect.left, rect.top, rect.getWidth(), rect.getHeight());
    cairo_clip(out);
    cairo_set_source_surface(out, buffer->getSurface(), 0, 0);
    cairo_set_operator(out, CAIRO_OPERATOR_SOURCE);
    cairo_paint(out);
    cairo_destroy(out);
    cairo_surface_flush(surface);
  }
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

// A frame's link to its X11 window: invalid areas, redraw, cursor.
class X11Frame final : public IPlatformFrame {
 public:
  explicit X11Frame(X11Window* window) : window(window) {}
  ~X11Frame() override {
    if (window) {
      window->platform = nullptr;
      window->callback = nullptr;
    }
  }
  void invalidRect(const CRect& rect) override {
    if (window) window->invalidate(rect);
  }
  void redrawInvalid() override {
    if (window) {
      window->redraw();
      xcb_flush(window->sys->conn);
    }
  }
  void setMouseCursor(CCursorType type) override {
    IPlatformFrame::setMouseCursor(type);
    if (window) window->setCursor(type);
  }
  X11Window* window;
};

X11Window::~X11Window() {
  if (platform) platform->window = nullptr;
  sys->windows.erase(id);
  sys->ordered.erase(std::remove(sys->ordered.begin(), sys->ordered.end(), this), sys->ordered.end());
  if (sys->modal == static_cast<NativeWindow*>(this)) sys->modal = nullptr;
  cairo_surface_destroy(surface);
  if (cursor != XCB_NONE) xcb_free_cursor(sys->conn, cursor);
  xcb_destroy_window(sys->conn, id);
  xcb_flush(sys->conn);
  --liveWindows();
}

SharedPointer<IPlatformFrame> X11Window::createPlatformFrame(IPlatformFrameCallback* frame,
                                                             const CRect& size) {
  if (platform || !frame) return {};
  auto pf = SharedPointer<IPlatformFrame>(new X11Frame(this), false);
  platform = static_cast<X11Frame*>(pf.get());
  callback = frame;
  invalid = size;
  return pf;
}

void X11Window::setCursor(CCursorType type) {
  // Glyphs of the standard cursor font.
  uint16_t glyph = 68;  // left_ptr
  switch (type) {
    case kCursorWait:
      glyph = 150;
      break;
    case kCursorHSize:
      glyph = 108;
      break;
    case kCursorVSize:
      glyph = 116;
      break;
    case kCursorSizeAll:
      glyph = 52;
      break;
    case kCursorCopy:
      glyph = 90;
      break;
    case kCursorNotAllowed:
      glyph = 0;
      break;
    case kCursorHand:
      glyph = 60;
      break;
    case kCursorIBeam:
      glyph = 152;
      break;
    default:
      break;
  }
  const xcb_font_t font = xcb_generate_id(sys->conn);
  xcb_open_font(sys->conn, font, 6, "cursor");
  const xcb_cursor_t next = xcb_generate_id(sys->conn);
  xcb_create_glyph_cursor(sys->conn, next, font, font, glyph, static_cast<uint16_t>(glyph + 1), 0, 0, 0,
                          0xFFFF, 0xFFFF, 0xFFFF);
  xcb_close_font(sys->conn, font);
  xcb_change_window_attributes(sys->conn, id, XCB_CW_CURSOR, &next);
  if (cursor != XCB_NONE) xcb_free_cursor(sys->conn, cursor);
  cursor = next;
  xcb_flush(sys->conn);
}

void X11Window::handle(xcb_generic_event_t* event) {
  SharedPointer<X11Window> keep(this);
  switch (event->response_type & 0x7F) {
    case XCB_EXPOSE: {
      auto* e = reinterpret_cast<xcb_expose_event_t*>(event);
      invalidate(CRect(e->x, e->y, e->x + e->width, e->y + e->height));
      break;
    }
    case XCB_CONFIGURE_NOTIFY: {
      auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
      frameRect.setWidth(e->width).setHeight(e->height);
      break;
    }
    case XCB_MAP_NOTIFY:
      takeFocus();
      break;
    case XCB_CLIENT_MESSAGE: {
      auto* e = reinterpret_cast<xcb_client_message_event_t*>(event);
      if (e->type == sys->wmProtocols && e->data.data32[0] == sys->wmDelete) {
        // The panels that run above this window end first, unanswered, as their own close
        // buttons end them; then the window closes, whatever it was doing.
        sys->endSessionsAbove(this);
        close();
      }
      break;
    }
    case XCB_BUTTON_PRESS: {
      auto* e = reinterpret_cast<xcb_button_press_event_t*>(event);
      if (!callback) break;
      const int32_t mods = buttonState(e->state) & (kShift | kControl | kAlt);
      if (e->detail >= 4 && e->detail <= 7) {
        const float distance = (e->detail == 4 || e->detail == 6) ? 1.f : -1.f;
        const auto axis = e->detail <= 5 ? kMouseWheelAxisY : kMouseWheelAxisX;
        callback->platformOnMouseWheel(CPoint(e->event_x, e->event_y), axis, distance, mods);
        break;
      }
      int32_t buttons = buttonBit(e->detail) | mods;
      if (e->detail == lastPressButton && e->time - lastPressTime < 400) buttons |= kDoubleClick;
      lastPressButton = e->detail;
      lastPressTime = e->time;
      CPoint where(e->event_x, e->event_y);
      callback->platformOnMouseDown(where, buttons);
      break;
    }
    case XCB_BUTTON_RELEASE: {
      auto* e = reinterpret_cast<xcb_button_release_event_t*>(event);
      if (!callback || (e->detail >= 4 && e->detail <= 7)) break;
      CPoint where(e->event_x, e->event_y);
      callback->platformOnMouseUp(
          where, buttonBit(e->detail) | (buttonState(e->state) & (kShift | kControl | kAlt)));
      break;
    }
    case XCB_MOTION_NOTIFY: {
      auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(event);
      if (!callback) break;
      CPoint where(e->event_x, e->event_y);
      callback->platformOnMouseMoved(where, buttonState(e->state));
      break;
    }
    case XCB_LEAVE_NOTIFY: {
      auto* e = reinterpret_cast<xcb_leave_notify_event_t*>(event);
      if (!callback) break;
      CPoint where(e->event_x, e->event_y);
      callback->platformOnMouseExited(where, buttonState(e->state));
      break;
    }
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
      auto* e = reinterpret_cast<xcb_key_press_event_t*>(event);
      if (!callback) break;
      const bool press = (event->response_type & 0x7F) == XCB_KEY_PRESS;
      std::optional<VstKeyCode> key = sys->translateKey(e->detail, e->state, press);
      if (!key) break;
      if (press)
        callback->platformOnKeyDown(*key);
      else
        callback->platformOnKeyUp(*key);
      break;
    }
    default:
      break;
  }
}

// The locale whose compose table (dead keys, compose sequences) applies, as the C library
// would find it.
const char* composeLocale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* value = std::getenv(name); value && *value) return value;
  return "C";
}

// The first code point of UTF-8 text (as xkbcommon writes it); 0 for none.
uint32_t firstCodePoint(const char* utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  if (p[0] < 0x80) return p[0];
  const int n = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC0 ? 2 : 0;
  if (n == 0) return 0;
  uint32_t cp = p[0] & (0x7F >> n);
  for (int i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  return cp;
}

void X11System::setUpKeyboard() {
  xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!xkb || !xkb_x11_setup_xkb_extension(conn, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                           XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
                                           &xkbEventBase, nullptr))
    return;
  keyboardDevice = xkb_x11_get_core_keyboard_device_id(conn);
  if (keyboardDevice < 0) return;
  // Told of a new keyboard or a changed keymap (a layout switch, a client remapping keys),
  // the keymap is read again before the next key is translated.
  const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
  const uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                            XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                            XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                            XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
  xcb_xkb_select_events_details_t details{};
  details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
  details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
  xcb_generic_error_t* error = xcb_request_check(
      conn, xcb_xkb_select_events_aux_checked(conn, static_cast<xcb_xkb_device_spec_t>(keyboardDevice),
                                              events, 0, 0, mapParts, mapParts, &details));
  xkbEvents = error == nullptr;
  free(error);
  refreshKeymap();
  composeTable = xkb_compose_table_new_from_locale(xkb, composeLocale(), XKB_COMPOSE_COMPILE_NO_FLAGS);
  if (composeTable) compose = xkb_compose_state_new(composeTable, XKB_COMPOSE_STATE_NO_FLAGS);
}

void X11System::refreshKeymap() {
  if (!xkb || keyboardDevice < 0) return;
  xkb_keymap* map = xkb_x11_keymap_new_from_device(xkb, conn, keyboardDevice, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!map) return;  // keep the keymap there is
  xkb_state* fresh = xkb_x11_state_new_from_device(map, conn, keyboardDevice);
  if (!fresh) {
    xkb_keymap_unref(map);
    return;
  }
  if (keyState) xkb_state_unref(keyState);
  if (keymap) xkb_keymap_unref(keymap);
  keymap = map;
  keyState = fresh;
}

std::optional<VstKeyCode> X11System::translateKey(xcb_keycode_t code, uint16_t state, bool press) {
  VstKeyCode key;
  if (state & XCB_MOD_MASK_SHIFT) key.modifier |= MODIFIER_SHIFT;
  if (state & XCB_MOD_MASK_CONTROL) key.modifier |= MODIFIER_CONTROL;
  if (state & XCB_MOD_MASK_1) key.modifier |= MODIFIER_ALTERNATE;
  if (!keyState) return std::nullopt;
  // The modifiers and the layout group (bits 13 and 14) as the server saw them for this key.
  xkb_state_update_mask(keyState, state & 0xFF, 0, 0, 0, 0, (state >> 13) & 3);
  xkb_keysym_t sym = xkb_state_key_get_one_sym(keyState, code);
  if (press && compose && xkb_compose_state_feed(compose, sym) == XKB_COMPOSE_FEED_ACCEPTED) {
    switch (xkb_compose_state_get_status(compose)) {
      case XKB_COMPOSE_COMPOSING:
        return std::nullopt;  // a dead key or a step of a sequence: the character comes later
      case XKB_COMPOSE_COMPOSED: {
        const xkb_keysym_t composed = xkb_compose_state_get_one_sym(compose);
        char utf8[8] = {};
        const int n = xkb_compose_state_get_utf8(compose, utf8, sizeof utf8);
        xkb_compose_state_reset(compose);
        if (composed != XKB_KEY_NoSymbol) {
          sym = composed;
        } else if (n > 0) {
          // A sequence that yields text without a keysym of its own: its first character.
          const uint32_t first = firstCodePoint(utf8);
          if (first < 0x20 || first == 0x7F) return std::nullopt;
          key.character = static_cast<int32_t>(first);
          return key;
        } else {
          return std::nullopt;
        }
        break;
      }
      case XKB_COMPOSE_CANCELLED:
        xkb_compose_state_reset(compose);
        return std::nullopt;  // a sequence that leads nowhere types nothing
      case XKB_COMPOSE_NOTHING:
        break;
    }
  }
  switch (sym) {
    case XKB_KEY_BackSpace:
      key.virt = VKEY_BACK;
      break;
    case XKB_KEY_Tab:
      key.virt = VKEY_TAB;
      break;
    case XKB_KEY_Return:
      key.virt = VKEY_RETURN;
      break;
    case XKB_KEY_KP_Enter:
      key.virt = VKEY_ENTER;
      break;
    case XKB_KEY_Escape:
      key.virt = VKEY_ESCAPE;
      break;
    case XKB_KEY_space:
      key.virt = VKEY_SPACE;
      key.character = ' ';
      break;
    case XKB_KEY_End:
      key.virt = VKEY_END;
      break;
    case XKB_KEY_Home:
      key.virt = VKEY_HOME;
      break;
    case XKB_KEY_Left:
      key.virt = VKEY_LEFT;
      break;
    case XKB_KEY_Up:
      key.virt = VKEY_UP;
      break;
    case XKB_KEY_Right:
      key.virt = VKEY_RIGHT;
      break;
    case XKB_KEY_Down:
      key.virt = VKEY_DOWN;
      break;
    case XKB_KEY_Delete:
      key.virt = VKEY_DELETE;
      break;
    default: {
      // Unicode keysyms (0x01000000 and up) and the legacy ones alike.
      const uint32_t cp = xkb_keysym_to_utf32(sym);
      if (cp >= 0x20 && cp != 0x7F) key.character = static_cast<int32_t>(cp);
    }
  }
  if (key.character == 0 && key.virt == VKEY_NONE) return std::nullopt;
  return key;
}

X11System::~X11System() {
  if (compose) xkb_compose_state_unref(compose);
  if (composeTable) xkb_compose_table_unref(composeTable);
  if (keyState) xkb_state_unref(keyState);
  if (keymap) xkb_keymap_unref(keymap);
  if (xkb) xkb_context_unref(xkb);
  if (cairoDevice) {
    cairo_device_finish(cairoDevice);
    cairo_device_destroy(cairoDevice);
    --liveCairoDevices();
  }
  if (conn) {
    xcb_disconnect(conn);
    --liveConnections();
  }
}

SharedPointer<NativeWindow> X11System::createWindow(const CRect& contentRect) {
  if (!ok()) {
    setWindowSystemFailure("{en:the connection to the X display \"" + display + "\" was lost}{de:die Verbindung zum X-Display \"" +
                           display + "\" ist abgebrochen}");
    return {};
  }
  if (contentRect.isEmpty()) {
    setWindowSystemFailure("{en:a window of no size was asked for}{de:ein Fenster ohne Größe wurde verlangt}");
    return {};
  }
  return SharedPointer<NativeWindow>(new X11Window(this, contentRect), false);
}

void X11System::addChildWindow(void* parent, NativeWindow* window) {
  const auto parentId = static_cast<xcb_window_t>(reinterpret_cast<uintptr_t>(parent));
  auto* child = dynamic_cast<X11Window*>(window);
  if (!child || parentId == XCB_WINDOW_NONE) return;
  xcb_change_property(conn, XCB_PROP_MODE_REPLACE, child->id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32,
                      1, &parentId);
  xcb_flush(conn);
}

void X11System::dispatch(xcb_generic_event_t* event) {
  // Errors (response type 0) are reported per request; none of ours is fatal.
  if ((event->response_type & 0x7F) == 0) return;
  if (xkbEventBase != 0 && (event->response_type & 0x7F) == xkbEventBase) {
    // XKB events carry their kind in the second byte.
    const uint8_t kind = reinterpret_cast<const uint8_t*>(event)[1];
    if (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY) refreshKeymap();
    return;
  }
  if ((event->response_type & 0x7F) == XCB_MAPPING_NOTIFY) {
    // The core protocol's word for a changed keyboard mapping, for servers without XKB events.
    if (!xkbEvents && reinterpret_cast<xcb_mapping_notify_event_t*>(event)->request == XCB_MAPPING_KEYBOARD)
      refreshKeymap();
    return;
  }
  xcb_window_t target = XCB_WINDOW_NONE;
  switch (event->response_type & 0x7F) {
    case XCB_EXPOSE:
      target = reinterpret_cast<xcb_expose_event_t*>(event)->window;
      break;
    case XCB_CONFIGURE_NOTIFY:
      target = reinterpret_cast<xcb_configure_notify_event_t*>(event)->window;
      break;
    case XCB_MAP_NOTIFY:
      target = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
      break;
    case XCB_CLIENT_MESSAGE:
      target = reinterpret_cast<xcb_client_message_event_t*>(event)->window;
      break;
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
      target = reinterpret_cast<xcb_button_press_event_t*>(event)->event;
      break;
    case XCB_MOTION_NOTIFY:
      target = reinterpret_cast<xcb_motion_notify_event_t*>(event)->event;
      break;
    case XCB_LEAVE_NOTIFY:
      target = reinterpret_cast<xcb_leave_notify_event_t*>(event)->event;
      break;
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
      target = reinterpret_cast<xcb_key_press_event_t*>(event)->event;
      break;
    default:
      return;
  }
  auto it = windows.find(target);
  if (it == windows.end()) return;
  const uint8_t type = event->response_type & 0x7F;
  // The window manager's close request is no input: it reaches a window below a modal
  // panel too, and ends the panel with the window.
  const bool input = type != XCB_EXPOSE && type != XCB_CONFIGURE_NOTIFY && type != XCB_MAP_NOTIFY &&
                     type != XCB_CLIENT_MESSAGE;
  // Input for a window outside the modal session is dropped, never kept for later; so is
  // input that reaches a window after it was closed (queued behind the close, or sent before
  // it but delivered after it, as the server may do with synthetic input).
  if (input && !it->second->isVisible()) return;
  if (input && modal && static_cast<NativeWindow*>(it->second) != modal) return;
  it->second->handle(event);
}

void X11System::setModalWindow(NativeWindow* window) {
  modal = window;
  if (!window) return;
  // A press in progress in another window would never see its release: it ends now.
  std::vector<SharedPointer<X11Window>> others;
  for (auto& [id, w] : windows)
    if (static_cast<NativeWindow*>(w) != window && w->callback) others.emplace_back(w);
  for (auto& w : others)
    if (w->callback) w->callback->platformOnMouseCancel();
}

void X11System::endSessionsAbove(X11Window* window) {
  for (const SharedPointer<NativeWindow>& panel : abortSessionsAbove(window)) {
    if (auto* w = dynamic_cast<X11Window*>(panel.get())) w->close();
  }
}

NativeWindow* X11System::keyWindow() {
  if (NativeWindow* inSession = WindowSystem::keyWindow()) return inSession;
  // Without a modal session: the window brought to front last that is still shown.
  for (auto it = ordered.rbegin(); it != ordered.rend(); ++it)
    if ((*it)->isVisible()) return *it;
  return nullptr;
}

void X11System::processPendingEvents() {
  if (!ok()) return;
  // An exception out of a view's handler costs neither the event's memory nor the events
  // behind it: the rest of the queue, the timers and the drawing are done, then the first
  // exception goes on to the caller.
  std::exception_ptr failure;
  while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
    const std::unique_ptr<xcb_generic_event_t, decltype(&free)> owned(event, &free);
    try {
      dispatch(event);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  RunLoop::processTimers();
  std::vector<SharedPointer<X11Window>> all;
  for (auto& [id, w] : windows) all.emplace_back(w);
  for (auto& w : all) w->redraw();
  xcb_flush(conn);
  if (failure) std::rethrow_exception(failure);
}

std::unique_ptr<X11System>& theSystem() {
  static std::unique_ptr<X11System> system;
  return system;
}

}  // namespace

WindowSystem* existingX11WindowSystem() {
  auto& system = theSystem();
  return system && system->ok() ? system.get() : nullptr;
}

WindowSystem* createX11WindowSystem() {
  auto& system = theSystem();
  // Windows of a lost connection still refer to it: keep it until they are gone.
  if (system && !system->windows.empty()) {
    if (system->ok()) return system.get();
    setWindowSystemFailure("{en:the connection to the X display \"" + system->display +
                           "\" was lost}{de:die Verbindung zum X-Display \"" + system->display + "\" ist abgebrochen}");
    return nullptr;
  }
  const char* display = std::getenv("DISPLAY");
  if (!system || system->display != (display ? display : "") || !system->alive()) {
    // The old connection closes before the new one opens: one connection per process.
    system.reset();
    system = std::make_unique<X11System>();
    if (!system->ok()) {
      setWindowSystemFailure(system->failure.empty() ? "{en:the X display cannot be used}{de:das X-Display ist nicht nutzbar}" : system->failure);
      // Nothing of a failed attempt stays open.
      system.reset();
      return nullptr;
    }
  }
  if (!windowSystemFailure().empty()) setWindowSystemFailure({});
  return system.get();
}

void releaseIdleWindowSystem() {
  auto& system = theSystem();
  if (system && system->windows.empty()) system.reset();
}

X11Resources x11Resources() { return {liveConnections(), liveCairoDevices(), liveWindows()}; }

}  // namespace VSTGUI
