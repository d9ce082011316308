// The view base: the editor as adapters and component see it. Sizes the editor from the
// screen, opens it in a window, pumps the window from idle, tells registered listeners of
// parameter changes and, as the toolkit's control listener, turns each control edit into
// undo states. Products derive from it and build their controls in init_view. Threads: the
// rule in window.cpp (everything on the UI thread but is_open).
#pragma once

#include <kv1/icomponent.h>
#include <kv1/iview.h>
#include <kv1/window.h>

#include <vstgui/lib/controls/ccontrol.h>

#include <memory>
#include <mutex>
#include <set>

namespace kv1 {

// The view base of every product editor.
class cview_v1 : public iview_v1, public VSTGUI::IControlListener {
 public:
  static constexpr uid ifc_id{std::string_view("cview_v1")};

  explicit cview_v1(std::weak_ptr<icomponent_v1> owner);
  ~cview_v1() override;

  bool query_interface(const std::string& name, iobject** out) override;
  rect get_rect() const override;
  bool open(std::shared_ptr<kv1::window> w) override;
  void close() override;
  bool is_open() override;
  bool is_editing() override { return editing; }
  bool idle() override;
  void init_view() override {}
  void set_control_from_parameter(std::shared_ptr<iparameter_v1> parameter, bool from_host) override;
  void update_controls(bool from_host) override;
  void register_parameter_change_listener(iparameter_change_listener_v1* listener) override;
  void unregister_parameter_change_listener(iparameter_change_listener_v1* listener) override;

  void valueChanged(VSTGUI::CControl* control) override { (void)control; }
  void controlBeginEdit(VSTGUI::CControl* control) override;
  void controlEndEdit(VSTGUI::CControl* control) override;

 protected:
  std::weak_ptr<icomponent_v1> component;
  // The window the view opened in; threads as the rule in window.cpp says: is_open is the
  // one call for any thread, and open sets this under window_mutex, which is_open holds
  // while it asks the window. UI-thread code reads it freely.
  std::shared_ptr<kv1::window> window;
  std::set<iparameter_change_listener_v1*> listeners;
  bool editing = false;

 private:
  // Keeps `window` from being replaced while another thread asks is_open. Recursive: closing a
  // window may call back into the view on the same thread.
  std::recursive_mutex window_mutex;
};

}  // namespace kv1
