// The editor as adapters, component and parameters see it. All calls on the UI thread but
// is_open, which any thread may make (the thread rule in framework/view/src/window.cpp).
#pragma once

#include <kv1/types.h>

#include <memory>

namespace kv1 {

class window;
class iparameter_v1;

// Told of every parameter change that reaches an open view.
class iparameter_change_listener_v1 {
 public:
  virtual void on_parameter_changed(std::shared_ptr<iparameter_v1> parameter, bool from_host) = 0;

 protected:
  ~iparameter_change_listener_v1() = default;
};

// Sequence: the adapter asks the component for its view, creates a window of get_rect()'s
// size, calls open(window) and then idle() once per pass of its modal loop until the view
// closes; close() ends the session.
class iview_v1 : public iobject, public std::enable_shared_from_this<iview_v1> {
 public:
  virtual rect get_rect() const = 0;
  virtual bool open(std::shared_ptr<window> w) = 0;
  virtual void close() = 0;
  virtual bool is_open() = 0;
  virtual bool is_editing() = 0;
  virtual bool idle() = 0;
  virtual void init_view() = 0;
  virtual void set_control_from_parameter(std::shared_ptr<iparameter_v1> parameter, bool from_host) = 0;
  virtual void update_controls(bool from_host) = 0;
  virtual void register_parameter_change_listener(iparameter_change_listener_v1* listener) = 0;
  virtual void unregister_parameter_change_listener(iparameter_change_listener_v1* listener) = 0;
};

}  // namespace kv1
