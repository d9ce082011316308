// The OFX host as the component sees it.
#pragma once

#include <kv1/host.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace kv1 {

// The application's key window (NSApp keyWindow): the display's active top-level window.
// Without a display there is no window system to ask (logged); without an active window (no
// window manager, or the host's window not active) there is none. Null when there is none.
void* host_main_window();

class ofx_host_interface : public chost_v1 {
 public:
  explicit ofx_host_interface(std::weak_ptr<icomponent_v1> component);
  ~ofx_host_interface() override;

  host_type get_type() override;
  std::string get_vendor() override;
  std::string get_name() override;
  version get_version() override;
  language_id get_language() override;
  bool get_host_window(void** out) override;
  // Event 0 rebuilds the enabled bits, event 4 stores one, event 3 queues the parameter's
  // index for write-back; every event then goes through chost_v1::notify.
  void notify(event e) override;
  // The smallest queued parameter index, removed from the queue; -1 when none.
  virtual int pop_dirty_param();

 private:
  int find_index(uid id);

  std::uint32_t type = host_type_ofx;
  version host_version{0, 0, 0, 0};
  std::string name = "OFX Host";
  std::mutex dirty_params_mutex;
  std::vector<bool> param_enabled;
  std::set<int> dirty_params;
};

}  // namespace kv1
