#include <kv1/aex_host_interface.h>

#include "aex_state.h"

#include <kv1/sys/locale.h>

namespace kv1 {

std::atomic<int> aex_host_interface::host_type{host_type_unknown};
// Linux hosts have no application bundle to read a name and version from, so the values
// that the original keeps when it finds no main bundle stay in place.
const version aex_host_interface::host_version{1, 0, 0, 0};
const std::string aex_host_interface::host_name = "Host";

language_id language_from_code(const std::string& code) {
  if (code.find("en") != std::string::npos) return language_english;
  if (code.find("de") != std::string::npos) return language_german;
  return language_english;
}

aex_host_interface::aex_host_interface(std::weak_ptr<icomponent_v1> component)
    : chost_v1(std::move(component)) {}

kv1::host_type aex_host_interface::get_type() { return host_type.load(); }

std::string aex_host_interface::get_vendor() { return "Adobe"; }

std::string aex_host_interface::get_name() { return host_name; }

version aex_host_interface::get_version() { return host_version; }

language_id aex_host_interface::get_language() {
  return language_from_code(sys::locale_language_code());
}

bool aex_host_interface::get_host_window(void** out) {
  void* window = aex::host_key_window().load();
  if (window == nullptr || out == nullptr) return false;
  *out = window;
  return true;
}

int aex_host_interface::index_of(icomponent_v1& component, uid id) {
  const int n = component.get_parameter_count();
  for (int i = 0; i < n; ++i) {
    const auto p = component.get_parameter(i);
    if (p != nullptr && p->get_uid() == id) return i;
  }
  return -1;
}

void aex_host_interface::notify(event e) {
  switch (e.type) {
    case event_param_enabled_changed:
      if (const auto c = component.lock()) {
        const int i = index_of(*c, e.id);
        if (i >= 0) {
          const bool enabled = c->get_parameter(i)->get_enabled();
          std::lock_guard lock(param_enabled_mutex);
          if (static_cast<std::size_t>(i) < param_enabled.size()) param_enabled[i] = enabled;
        }
      }
      break;
    case event_param_changed:
      if (const auto c = component.lock()) {
        const int i = index_of(*c, e.id);
        if (i >= 0) {
          std::lock_guard lock(dirty_params_mutex);
          dirty_params.insert(i);
        }
      }
      break;
    case event_initialize:
      if (const auto c = component.lock()) {
        const int n = c->get_parameter_count();
        std::vector<bool> bits(n > 0 ? n : 0, false);
        for (int i = 0; i < n; ++i) {
          if (const auto p = c->get_parameter(i)) bits[i] = p->get_enabled();
        }
        std::lock_guard lock(param_enabled_mutex);
        param_enabled = std::move(bits);
      }
      break;
    default:
      break;
  }
  chost_v1::notify(std::move(e));
}

int aex_host_interface::pop_dirty_param() {
  std::lock_guard lock(dirty_params_mutex);
  if (dirty_params.empty()) return -1;
  const int first = *dirty_params.begin();
  dirty_params.erase(dirty_params.begin());
  return first;
}

std::vector<bool> aex_host_interface::enabled_bits() const {
  std::lock_guard lock(param_enabled_mutex);
  return param_enabled;
}

}  // namespace kv1
