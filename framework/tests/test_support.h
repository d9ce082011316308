// Test doubles for the framework tests: a host that records events, a view that records
// control updates, and the shared test component with such a host.
#pragma once

#include <kv1/component.h>
#include <kv1/host.h>
#include <kv1/iview.h>
#include <kv1/parameter.h>
#include <kv1_test_component.h>

#include <memory>
#include <vector>

namespace kv1::test {

// Stores the type and id of each event before passing it on to chost_v1::notify. The base
// behaviour, such as has_legacy_parameters, therefore still takes effect.
class recording_host : public chost_v1 {
 public:
  using chost_v1::chost_v1;
  void notify(event e) override {
    events.push_back({e.type, e.id});
    chost_v1::notify(e);
  }
  struct seen {
    std::uint32_t type;
    uid id;
  };
  std::vector<seen> events;

  // Returns the recorded event types in arrival order, ready to compare with a whole expected
  // vector.
  std::vector<std::uint32_t> types() const {
    std::vector<std::uint32_t> t;
    for (auto& e : events) t.push_back(e.type);
    return t;
  }
};

// Answers no interface and reports a fixed 800 × 600 rect. It keeps only the open flag and a
// record of control updates.
class fake_view : public iview_v1 {
 public:
  bool query_interface(const std::string&, iobject** out) override {
    if (out) *out = nullptr;
    return false;
  }
  rect get_rect() const override { return {800, 600}; }
  bool open(std::shared_ptr<window>) override { return opened = true; }
  void close() override { opened = false; }
  bool is_open() override { return opened; }
  bool is_editing() override { return false; }
  bool idle() override { return true; }
  void init_view() override {}
  // Records the parameter's name and whether the change came from the host.
  void set_control_from_parameter(std::shared_ptr<iparameter_v1> p, bool from_host) override {
    updates.push_back({p->get_name(), from_host});
  }
  void update_controls(bool) override {}
  void register_parameter_change_listener(iparameter_change_listener_v1*) override {}
  void unregister_parameter_change_listener(iparameter_change_listener_v1*) override {}

  struct update {
    std::string name;
    bool from_host;
  };
  // The undo ring tests set this flag directly to act as an editor that is open or closed.
  bool opened = false;
  std::vector<update> updates;
};

// The test component, initialised with a recording host; what initialisation sent is
// forgotten.
struct fixture {
  std::shared_ptr<test_component> component = std::make_shared<test_component>();
  std::shared_ptr<recording_host> host = std::make_shared<recording_host>(component);

  // Initialisation sends events, so both the host's record and the component's own record are
  // cleared. A test then sees only the events it caused itself.
  fixture() {
    component->initialize(host);
    host->events.clear();
    component->forget_events();
  }

  // The cast yields null when the named parameter is not of type T.
  template <class T>
  std::shared_ptr<T> param(const std::string& name) {
    return std::dynamic_pointer_cast<T>(component->get_parameter(name));
  }
};

}  // namespace kv1::test
