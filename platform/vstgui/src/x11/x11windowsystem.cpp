// The X11 back-end's window system: one xcb connection of our own per process (never Xlib,
// so no exiting error handler), screens from RandR, and the event pump that hands each event
// to its window (x11window.cpp) or to the keyboard map (x11keyboard.cpp). Every call comes
// from the editor's UI thread, one at a time (under the UI lock of the main queue, or on the
// After Effects dialog thread); only a window's visibility is read from render threads. The
// full rule is in x11windowsystem.h.
#include "x11windowsystem.h"

#include <vstgui/lib/cvstguitimer.h>

#include <cairo.h>
#include <kv1/sys/quiet_sigpipe.h>
#include <kv1/sys/x11_connection.h>
#include <kv1/sys/x11_monitors.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>

namespace VSTGUI {
namespace X11 {

namespace {

// Why the display of a connection that broke can no longer be used.
std::string lostConnectionFailure(const std::string& display) {
  return "{en:the connection to the X display \"" + display + "\" was lost}{de:die Verbindung zum X-Display \"" +
         display + "\" ist abgebrochen}";
}

}  // namespace

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
  auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  free(reply);
  return atom;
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

X11System::X11System() {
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
    failure = "{en:the X display \"" + display + "\" has no visual for its root window}{de:das X-Display \"" + display +
              "\" hat kein Visual für sein Wurzelfenster}";
    return;
  }
  wmProtocols = internAtom(conn, "WM_PROTOCOLS");
  wmDelete = internAtom(conn, "WM_DELETE_WINDOW");
  netWmName = internAtom(conn, "_NET_WM_NAME");
  utf8 = internAtom(conn, "UTF8_STRING");
  netWmPid = internAtom(conn, "_NET_WM_PID");
  netClientList = internAtom(conn, "_NET_CLIENT_LIST");
  netActiveWindow = internAtom(conn, "_NET_ACTIVE_WINDOW");
  netSupportingWmCheck = internAtom(conn, "_NET_SUPPORTING_WM_CHECK");
  setUpKeyboard();
  // The desktop's queries (screens, active window) go over this connection while it is open.
  if (ok()) kv1::sys::lend_x11_connection(display, conn, screen);
}

std::string X11System::connectFailure(int error) const {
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

bool X11System::alive() {
  if (!ok()) return false;
  free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
  return ok();
}

std::vector<CRect> X11System::screens() {
  const kv1::sys::x11_monitors monitors = kv1::sys::read_x11_monitors(conn, *screen);
  std::vector<CRect> list;
  for (const kv1::sys::screen_rect& m : monitors.screens)
    list.emplace_back(m.x, m.y, m.x + m.width, m.y + m.height);
  primary = monitors.primary;
  return list;
}

std::size_t X11System::mainScreen() {
  screens();
  return primary;
}

bool X11System::parentFrame(void* parent, CRect& frame) {
  const auto id = static_cast<xcb_window_t>(reinterpret_cast<uintptr_t>(parent));
  return id != XCB_WINDOW_NONE && windowFrame(id, frame);
}

bool X11System::windowFrame(xcb_window_t id, CRect& frame) {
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

void X11System::sleepFor(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

X11System::~X11System() {
  if (conn) kv1::sys::withdraw_x11_connection(conn);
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
    setWindowSystemFailure(lostConnectionFailure(display));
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

uintptr_t X11System::adoptForeignWindow(const std::function<bool(uint32_t pid)>& ofProcess, uintptr_t parent) {
  if (!ok() || parent == 0) return 0;
  // A window manager lists the windows it manages (their own windows, not its frames);
  // without one the shown top-level windows are the root window's children.
  std::vector<xcb_window_t> candidates;
  if (auto* list = xcb_get_property_reply(
          conn, xcb_get_property(conn, 0, screen->root, netClientList, XCB_ATOM_WINDOW, 0, 4096), nullptr)) {
    if (list->format == 32) {
      const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
      candidates.assign(ids, ids + xcb_get_property_value_length(list) / 4);
    }
    free(list);
  }
  if (candidates.empty()) {
    if (auto* tree = xcb_query_tree_reply(conn, xcb_query_tree(conn, screen->root), nullptr)) {
      const xcb_window_t* children = xcb_query_tree_children(tree);
      std::vector<xcb_get_window_attributes_cookie_t> cookies;
      for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        cookies.push_back(xcb_get_window_attributes(conn, children[i]));
      for (std::size_t i = 0; i < cookies.size(); ++i)
        if (auto* a = xcb_get_window_attributes_reply(conn, cookies[i], nullptr)) {
          if (a->map_state == XCB_MAP_STATE_VIEWABLE && !a->override_redirect) candidates.push_back(children[i]);
          free(a);
        }
      free(tree);
    }
  }
  std::erase_if(candidates, [&](xcb_window_t w) { return windows.count(w) != 0 || w == parent; });
  std::vector<xcb_get_property_cookie_t> cookies;
  for (const xcb_window_t w : candidates)
    cookies.push_back(xcb_get_property(conn, 0, w, netWmPid, XCB_ATOM_CARDINAL, 0, 1));
  xcb_window_t found = XCB_WINDOW_NONE;
  for (std::size_t i = 0; i < cookies.size(); ++i)
    if (auto* reply = xcb_get_property_reply(conn, cookies[i], nullptr)) {
      if (found == XCB_WINDOW_NONE && reply->format == 32 && xcb_get_property_value_length(reply) == 4 &&
          ofProcess(*static_cast<const uint32_t*>(xcb_get_property_value(reply))))
        found = candidates[i];
      free(reply);
    }
  if (found == XCB_WINDOW_NONE) return 0;
  const auto parentId = static_cast<xcb_window_t>(parent);
  xcb_change_property(conn, XCB_PROP_MODE_REPLACE, found, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                      &parentId);
  // A window manager focuses the window it maps; without one the keys would go wherever the
  // pointer happens to be. The window shows (it was found among the viewable ones), and its
  // focus goes back to the pointer's window once it closes.
  if (!windowManagerRuns()) xcb_set_input_focus(conn, XCB_INPUT_FOCUS_POINTER_ROOT, found, XCB_CURRENT_TIME);
  xcb_flush(conn);
  return found;
}

void X11System::requestActivation(xcb_window_t window, uint32_t source, xcb_timestamp_t time,
                                  xcb_window_t current) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = netActiveWindow;
  message.data.data32[0] = source;
  message.data.data32[1] = time;
  message.data.data32[2] = current;
  xcb_send_event(conn, 0, screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
}

bool X11System::windowManagerRuns() {
  const auto named = [&](xcb_window_t window) {
    xcb_window_t id = XCB_WINDOW_NONE;
    if (auto* reply = xcb_get_property_reply(
            conn, xcb_get_property(conn, 0, window, netSupportingWmCheck, XCB_ATOM_WINDOW, 0, 1), nullptr)) {
      if (reply->format == 32 && xcb_get_property_value_length(reply) == 4)
        id = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
      free(reply);
    }
    return id;
  };
  const xcb_window_t check = named(screen->root);
  return check != XCB_WINDOW_NONE && named(check) == check;
}

void X11System::activateForeignWindow(xcb_window_t window, xcb_window_t pressed, xcb_timestamp_t time) {
  // The request answers the user's press, so it names the user as its source (2), which
  // window managers follow without their focus-stealing rules.
  requestActivation(window, 2, time, pressed);
  // Raised as well, for a window manager that does not activate windows on request (or
  // none: then the window is raised directly, and given the keys).
  const uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(conn, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  if (!windowManagerRuns()) xcb_set_input_focus(conn, XCB_INPUT_FOCUS_POINTER_ROOT, window, time);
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
    case XCB_DESTROY_NOTIFY:
      target = reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window;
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
  // The window manager's close request and the window's destruction are no input: they reach
  // a window below a modal panel too, and end the panel with the window.
  const bool input = type != XCB_EXPOSE && type != XCB_CONFIGURE_NOTIFY && type != XCB_MAP_NOTIFY &&
                     type != XCB_CLIENT_MESSAGE && type != XCB_DESTROY_NOTIFY;
  // Input for a window outside the modal session is dropped, never kept for later; so is
  // input that reaches a window after it was closed (queued behind the close, or sent before
  // it but delivered after it, as the server may do with synthetic input).
  if (input && !it->second->isVisible()) return;
  if (input && modal && static_cast<NativeWindow*>(it->second) != modal) {
    // Another program's window holds the session (the desktop's file dialog): a press on one
    // of ours brings it back to the front, where the user finds it.
    const auto foreign = static_cast<xcb_window_t>(modal->nativeHandle());
    if (type == XCB_BUTTON_PRESS && foreign != XCB_WINDOW_NONE && windows.count(foreign) == 0)
      activateForeignWindow(foreign, target, reinterpret_cast<xcb_button_press_event_t*>(event)->time);
    return;
  }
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
  std::exception_ptr failure;
  for (const SharedPointer<NativeWindow>& panel : abortSessionsAbove(window)) {
    try {
      if (auto* w = dynamic_cast<X11Window*>(panel.get())) w->close();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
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

namespace {

std::unique_ptr<X11System>& theSystem() {
  static std::unique_ptr<X11System> system;
  return system;
}

}  // namespace
}  // namespace X11

// The entry points that nativewindow.cpp declares, over the one system above.
using namespace X11;

WindowSystem* existingX11WindowSystem() {
  auto& system = theSystem();
  return system && system->ok() ? system.get() : nullptr;
}

WindowSystem* createX11WindowSystem() {
  auto& system = theSystem();
  // Windows of a lost connection still refer to it: keep it until they are gone.
  if (system && !system->windows.empty()) {
    if (system->ok()) return system.get();
    setWindowSystemFailure(lostConnectionFailure(system->display));
    return nullptr;
  }
  const char* display = std::getenv("DISPLAY");
  // The connection's set-up and first requests go to a server that may be going away.
  const kv1::sys::quiet_sigpipe quiet;
  if (!system || system->display != (display ? display : "") || !system->alive()) {
    // The old connection closes before the new one opens: one connection per process.
    system.reset();
    system = std::make_unique<X11System>();
    // A server that resets when its last client leaves (Xvfb without -noreset) refuses a
    // connection that arrives during the reset, or closes it right after its set-up; the
    // next one waits until the server is back.
    if (!system->alive()) {
      system.reset();
      system = std::make_unique<X11System>();
    }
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

std::string lostX11Display() {
  auto& system = theSystem();
  if (!system || system->ok()) return {};
  return lostConnectionFailure(system->display);
}

X11Resources x11Resources() { return {liveConnections(), liveCairoDevices(), liveWindows()}; }

}  // namespace VSTGUI
