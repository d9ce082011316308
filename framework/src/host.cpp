/*
 * Default standalone host: it returns fixed identity answers and offers no window or
 * colour-profile conversion. It keeps a dirty flag and a legacy-parameter flag, which notify
 * updates from each event before forwarding the event to the component.
 */
#include <kv1/host.h>

namespace kv1 {

// Held weakly, so the host does not keep the component alive; once the component is gone, events
// are no longer forwarded.
chost_v1::chost_v1(std::weak_ptr<icomponent_v1> c) : component(std::move(c)) {}

bool chost_v1::query_interface(const std::string& name, iobject** out) {
  return answer_interface(this, ifc_id, name, out);
}

host_type chost_v1::get_type() { return host_type_standalone; }
std::string chost_v1::get_vendor() { return "Korvane"; }
std::string chost_v1::get_name() { return "KV Default Host V1"; }
version chost_v1::get_version() { return {3, 4, 0, 0}; }
language_id chost_v1::get_language() { return language_english; }
bool chost_v1::get_host_window(void**) { return false; }
project_info chost_v1::get_project_info() { return {0, 24}; }
bool chost_v1::has_working_color_profile() { return false; }
bool chost_v1::convert_to_working_color_profile(param_argb&) { return false; }
bool chost_v1::convert_to_monitor_color_profile(image&) { return false; }

// Routed through notify, so scheduling a render also marks the component dirty.
bool chost_v1::schedule_render() {
  notify(event{event_schedule_render, invalid_uid, {}, {}});
  return true;
}

void chost_v1::notify(event e) {
  // The dirty flag is set and cleared with plain stores: every parameter change passes here
  // and nothing needs the old value.
  switch (e.type) {
    case event_initialize:
      legacy_parameters.store(false);
      break;
    case event_param_changed_by_host:
    case event_param_changed:
    case event_schedule_render:
      dirty.store(true, std::memory_order_release);
      break;
    case event_render_setup:
      dirty.store(false, std::memory_order_release);
      break;
    case event_unknown_parameter:
      legacy_parameters.store(true);
      break;
    default:
      break;
  }
  // The flags are updated first, so the component already sees them when it handles the event.
  if (auto c = component.lock()) c->notify(e);
}

bool chost_v1::component_is_dirty() { return dirty.load(std::memory_order_acquire); }
bool chost_v1::has_legacy_parameters() { return legacy_parameters.load(); }

}  // namespace kv1
