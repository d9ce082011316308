// The host object that the After Effects / Premiere Pro adapter gives every component it
// creates: the host application's identity and language, the queue of parameters changed
// inside the plug-in that still have to be written back to the host, and one enabled bit
// per parameter.
#pragma once

#include <kv1/host.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace kv1 {

class aex_host_interface : public chost_v1 {
 public:
  // The application's kv1::host_type: 1 After Effects, 2 Premiere Pro, -1 until the global
  // set-up has recognised the host. Written on the host's main thread, read from any.
  static std::atomic<int> host_type;
  static const version host_version;
  static const std::string host_name;

  explicit aex_host_interface(std::weak_ptr<icomponent_v1> component);

  kv1::host_type get_type() override;
  std::string get_vendor() override;
  std::string get_name() override;
  version get_version() override;
  // German when the system locale's language is German, else English.
  language_id get_language() override;
  bool get_host_window(void** out) override;
  // Events 0 and 4 keep param_enabled current; event 3 queues the parameter's index for
  // the write-back. Every event then goes to the default host.
  void notify(event e) override;

  // The smallest queued parameter index, removed from the queue; -1 when the queue is empty.
  int pop_dirty_param();
  // Bit i: parameter i is enabled. Empty until the component has been initialised.
  std::vector<bool> enabled_bits() const;

 private:
  int index_of(icomponent_v1& component, uid id);

  std::vector<bool> param_enabled;
  mutable std::mutex param_enabled_mutex;
  std::set<int> dirty_params;
  std::mutex dirty_params_mutex;
};

// The language for a locale's language code: "en" anywhere gives English, else "de"
// anywhere German, else English.
language_id language_from_code(const std::string& code);

}  // namespace kv1
