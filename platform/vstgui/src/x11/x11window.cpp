// Top-level X11 windows, each its own content view with a cairo back buffer shown on expose,
// and the frames that draw into them: creation and window manager hints, title, focus,
// stacking, cursors, and the events of one window turned into frame calls.
// UI thread only, but for X11Window::isVisible (any thread); see x11windowsystem.h.
#include "x11windowsystem.h"

#include <cairo-xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <utility>

#include "../framedraw.h"

namespace VSTGUI::X11 {
namespace {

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

}  // namespace

X11Window::X11Window(X11System* sys, const CRect& rect) : sys(sys), frameRect(rect) {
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

void X11Window::orderOut() {
  if (!visible) return;
  visible = false;
  giveBackFocus();
  xcb_unmap_window(sys->conn, id);
  xcb_flush(sys->conn);
}

void X11Window::close() {
  // The window goes whatever the cancel does: a close that a failing view kept open would
  // leave the user a window that no longer closes.
  struct Hide {
    X11Window& window;
    ~Hide() { window.orderOut(); }
  } hide{*this};
  if (callback && visible) callback->platformOnMouseCancel();
}

void X11Window::closeFromOutside() {
  // The panels that run above this window end first, unanswered, as their own close buttons
  // end them; then the window closes, whatever it or a panel was doing. A failure on the way
  // goes on to the caller only once the window is closed.
  std::exception_ptr failure;
  try {
    sys->endSessionsAbove(this);
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    close();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

void X11Window::center() {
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

void X11Window::setTitle(const std::string& title) {
  const std::string latin1 = latin1Title(title);
  xcb_change_property(sys->conn, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      static_cast<uint32_t>(latin1.size()), latin1.data());
  xcb_change_property(sys->conn, XCB_PROP_MODE_REPLACE, id, sys->netWmName, sys->utf8, 8,
                      static_cast<uint32_t>(title.size()), title.data());
}

void X11Window::setModalPanelStyle() {
  const xcb_atom_t type = internAtom(sys->conn, "_NET_WM_WINDOW_TYPE");
  const xcb_atom_t dialog = internAtom(sys->conn, "_NET_WM_WINDOW_TYPE_DIALOG");
  xcb_change_property(sys->conn, XCB_PROP_MODE_REPLACE, id, type, XCB_ATOM_ATOM, 32, 1, &dialog);
  const xcb_atom_t state = internAtom(sys->conn, "_NET_WM_STATE");
  const xcb_atom_t modalState = internAtom(sys->conn, "_NET_WM_STATE_MODAL");
  xcb_change_property(sys->conn, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, 1, &modalState);
  takesFocus = true;
}

void X11Window::takeFocus() {
  if (!takesFocus || !visible) return;
  auto* reply = xcb_get_input_focus_reply(sys->conn, xcb_get_input_focus(sys->conn), nullptr);
  focusBefore = reply ? reply->focus : static_cast<xcb_window_t>(XCB_NONE);
  free(reply);
  xcb_set_input_focus(sys->conn, XCB_INPUT_FOCUS_POINTER_ROOT, id, XCB_CURRENT_TIME);
  focusTaken = true;
}

void X11Window::giveBackFocus() {
  if (!std::exchange(focusTaken, false)) return;
  auto* reply = xcb_get_input_focus_reply(sys->conn, xcb_get_input_focus(sys->conn), nullptr);
  const bool stillOurs = reply && reply->focus == id;
  free(reply);
  if (stillOurs && focusBefore != id)
    xcb_set_input_focus(sys->conn, XCB_INPUT_FOCUS_POINTER_ROOT, focusBefore, XCB_CURRENT_TIME);
}

void X11Window::makeKeyAndOrderFront() {
  auto& order = sys->ordered;
  order.erase(std::remove(order.begin(), order.end(), this), order.end());
  order.push_back(this);
  visible = true;
  // Mapping brings back a window that a window manager minimised anyway (ICCCM); a
  // window manager of the EWMH kind is asked to activate it as well.
  xcb_map_window(sys->conn, id);
  const uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(sys->conn, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  sys->requestActivation(id, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE);  // from an application
  xcb_flush(sys->conn);
}

CRect X11Window::frame() const {
  CRect r = frameRect;
  sys->windowFrame(id, r);
  return r;
}

void X11Window::redraw() {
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
      if (e->type == sys->wmProtocols && e->data.data32[0] == sys->wmDelete) closeFromOutside();
      break;
    }
    case XCB_DESTROY_NOTIFY:
      // Destroyed by another client (`xdotool windowclose`, a window manager that kills it):
      // the window is gone, and it ends as the window manager's close ends it.
      closeFromOutside();
      break;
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

}  // namespace VSTGUI::X11
