// The default host object: works on its own and is the base of both adapters' host objects.
#pragma once

#include <kv1/icomponent.h>
#include <kv1/ihost.h>

#include <atomic>
#include <memory>

namespace kv1 {

class chost_v1 : public ihost_v1 {
 public:
  static constexpr uid ifc_id{std::string_view("chost_v1")};

  explicit chost_v1(std::weak_ptr<icomponent_v1> component);

  bool query_interface(const std::string& name, iobject** out) override;

  host_type get_type() override;
  std::string get_vendor() override;
  std::string get_name() override;
  version get_version() override;
  language_id get_language() override;
  bool get_host_window(void** out) override;
  project_info get_project_info() override;
  bool has_working_color_profile() override;
  bool convert_to_working_color_profile(param_argb& color) override;
  bool convert_to_monitor_color_profile(image& img) override;
  bool schedule_render() override;
  // Updates the dirty and legacy flags, then forwards the event to the component if it
  // still exists. Adapters handle their own event types first and then call this.
  void notify(event e) override;
  bool component_is_dirty() override;
  bool has_legacy_parameters() override;

 protected:
  std::weak_ptr<icomponent_v1> component;
  std::atomic<bool> dirty{false};
  std::atomic<bool> legacy_parameters{false};
};

}  // namespace kv1
