// The host application as the component sees it.
#pragma once

#include <kv1/types.h>

#include <string>

namespace kv1 {

class image;

// Called from the host's threads (render, parameter synchronisation) and from the editor's
// UI thread; notify may arrive on several render threads at once.
class ihost_v1 : public iobject {
 public:
  virtual host_type get_type() = 0;
  virtual std::string get_vendor() = 0;
  virtual std::string get_name() = 0;
  virtual version get_version() = 0;
  virtual language_id get_language() = 0;
  // Stores the host's window for the editor's parent in *out; false: no parent window.
  virtual bool get_host_window(void** out) = 0;
  virtual project_info get_project_info() = 0;
  virtual bool has_working_color_profile() = 0;
  virtual bool convert_to_working_color_profile(param_argb& color) = 0;
  virtual bool convert_to_monitor_color_profile(image& img) = 0;
  virtual bool schedule_render() = 0;
  virtual void notify(event e) = 0;
  virtual bool component_is_dirty() = 0;
  virtual bool has_legacy_parameters() = 0;
};

}  // namespace kv1
