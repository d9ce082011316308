/*
 * Serves the component its OFX host: fixed identity values, the system locale's language, the
 * active top-level window, and bookkeeping of parameter events. notify keeps per-index enabled
 * bits and a mutex-guarded set of changed parameter indices, then hands every event on to
 * chost_v1. pop_dirty_param drains that set smallest index first.
 */
#include "ofx_host_interface.h"

#include <kv1/log.h>
#include <kv1/strings.h>
#include <kv1/sys/desktop.h>
#include <kv1/sys/locale.h>

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace kv1 {

ofx_host_interface::ofx_host_interface(std::weak_ptr<icomponent_v1> component)
    : chost_v1(std::move(component)) {}

ofx_host_interface::~ofx_host_interface() = default;

host_type ofx_host_interface::get_type() { return static_cast<host_type>(type); }
std::string ofx_host_interface::get_vendor() { return "OFX"; }
std::string ofx_host_interface::get_name() { return name; }
version ofx_host_interface::get_version() { return host_version; }

// The language comes from the system locale at every call, not from the host.
language_id ofx_host_interface::get_language() { return language_of_code(sys::locale_language_code()); }

void* host_main_window() {
  // With DISPLAY unset or empty there is no X display to ask, so the window lookup is skipped.
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    log("NSApplication sharedApplication returned nil.");
    return nullptr;
  }
  const std::optional<std::uintptr_t> key = sys::active_top_level_window();
  return key ? reinterpret_cast<void*>(*key) : nullptr;
}

// Found anew at every call; *out is written only when a window is found.
bool ofx_host_interface::get_host_window(void** out) {
  void* const window = host_main_window();
  if (window == nullptr || out == nullptr) return false;
  *out = window;
  return true;
}

// A linear scan of the live component's parameters: the first with a matching uid wins. The result
// is -1 when none matches or the component is gone.
int ofx_host_interface::find_index(uid id) {
  auto c = component.lock();
  if (!c) return -1;
  const int n = c->get_parameter_count();
  for (int i = 0; i < n; ++i) {
    auto p = c->get_parameter(i);
    if (p && p->get_uid() == id) return i;
  }
  return -1;
}

void ofx_host_interface::notify(event e) {
  switch (e.type) {
    case event_param_enabled_changed: {
      const int i = find_index(e.id);
      // Until event_initialize sizes the vector it is empty, so enabled changes are ignored before
      // then.
      if (i >= 0 && i < static_cast<int>(param_enabled.size())) {
        if (auto c = component.lock())
          if (auto p = c->get_parameter(i)) param_enabled[i] = p->get_enabled();
      }
      break;
    }
    case event_param_changed: {
      const int i = find_index(e.id);
      if (i >= 0) {
        // The set is shared with pop_dirty_param. Being a set, it queues a parameter changed twice
        // before write-back only once.
        std::lock_guard lock(dirty_params_mutex);
        dirty_params.insert(i);
      }
      break;
    }
    case event_initialize:
      if (auto c = component.lock()) {
        const int n = c->get_parameter_count();
        // A negative count gives an empty vector.
        param_enabled.assign(n > 0 ? n : 0, false);
        for (int i = 0; i < n; ++i)
          if (auto p = c->get_parameter(i)) param_enabled[i] = p->get_enabled();
      }
      break;
    default:
      break;
  }
  chost_v1::notify(std::move(e));
}

int ofx_host_interface::pop_dirty_param() {
  std::lock_guard lock(dirty_params_mutex);
  if (dirty_params.empty()) return -1;
  const int i = *dirty_params.begin();
  dirty_params.erase(dirty_params.begin());
  return i;
}

}  // namespace kv1
