#include <kv1/iutils.h>
#include <kv1/log.h>
#include <kv1/view.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kv1 {

cview_v1::cview_v1(std::weak_ptr<icomponent_v1> owner) : component(std::move(owner)) {}

cview_v1::~cview_v1() {
  listeners.clear();
  const std::lock_guard lock(window_mutex);
  if (window) window->close();
}

bool cview_v1::query_interface(const std::string& name, iobject** out) {
  return answer_interface(this, ifc_id, name, out);
}

rect cview_v1::get_rect() const {
  // Opened in a window, the editor has that window's size: the layout that init_view builds
  // comes from the same look at the screen as the window it fills.
  if (window && window->ns_window() != nullptr && window->size.width > 0 && window->size.height > 0)
    return window->size;
  void* host_window = nullptr;
  if (auto c = component.lock()) {
    if (auto host = c->get_host()) host->get_host_window(&host_window);
  }
  int sw = 0, sh = 0;
  if (iutils* utils = iutils::get_instance()) utils->get_screen_dimensions(host_window, sw, sh);
  // The width is cut to whole points before the height is taken from it.
  const double width = std::trunc(std::max(1024.0, sw * 0.9));
  // 528 / 988: the height-to-width ratio of the editor layout.
  const double height = width < 1280 ? 528.0 : std::min(sh * 0.9, width * 0.5344129554655871);
  return rect{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

bool cview_v1::open(std::shared_ptr<kv1::window> w) {
  {
    const std::lock_guard lock(window_mutex);
    if (is_open() || !w || w->content_view() == nullptr) {
      // Asked again while open (perhaps minimised by a window manager all the same): the
      // editor's own window comes to the front.
      if (is_open()) window->ns_window()->makeKeyAndOrderFront();
      kv1::log("Cannot open GUI window.");
      return false;
    }
    window = std::move(w);
  }
  init_view();
  update_controls(false);
  if (auto c = component.lock()) {
    c->save_cancel_state();
    c->flush_state_stack();
  }
  return true;
}

void cview_v1::close() {
  listeners.clear();
  const std::lock_guard lock(window_mutex);
  if (window) window->close();
}

bool cview_v1::is_open() {
  // The window that is open may be let go on the UI thread meanwhile: it answers under its
  // own lock (window.cpp), this one only keeps it from being replaced while asked.
  const std::lock_guard lock(window_mutex);
  return window && window->is_open();
}

bool cview_v1::idle() {
  if (window) window->pop_pending_messages();
  return true;
}

void cview_v1::set_control_from_parameter(std::shared_ptr<iparameter_v1> parameter, bool from_host) {
  // A listener may close the view or unregister others: walk a copy and call only those
  // still registered while the view is still open.
  const std::vector<iparameter_change_listener_v1*> snapshot(listeners.begin(), listeners.end());
  for (iparameter_change_listener_v1* listener : snapshot) {
    if (!is_open()) return;
    if (listeners.count(listener) == 0) continue;
    listener->on_parameter_changed(parameter, from_host);
  }
}

void cview_v1::update_controls(bool from_host) {
  auto c = component.lock();
  if (!c) return;
  for (int index = 0; index < c->get_parameter_count(); ++index)
    set_control_from_parameter(c->get_parameter(index), from_host);
}

void cview_v1::register_parameter_change_listener(iparameter_change_listener_v1* listener) {
  if (listener != nullptr) listeners.insert(listener);
}

void cview_v1::unregister_parameter_change_listener(iparameter_change_listener_v1* listener) {
  listeners.erase(listener);
}

void cview_v1::controlBeginEdit(VSTGUI::CControl* control) {
  editing = true;
  auto c = component.lock();
  if (!c || control == nullptr) return;
  if (c->get_parameter(uid(static_cast<std::uint32_t>(control->getTag())))) c->save_state(true);
}

void cview_v1::controlEndEdit(VSTGUI::CControl* control) {
  editing = false;
  auto c = component.lock();
  if (!c || control == nullptr) return;
  if (c->get_parameter(uid(static_cast<std::uint32_t>(control->getTag())))) c->save_state(false);
}

}  // namespace kv1
