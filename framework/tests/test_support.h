// Test doubles for the framework tests: a host that records events, a component with one
// parameter of each type and a bypass switch, and a view that records control updates.
#pragma once

#include <kv1/component.h>
#include <kv1/host.h>
#include <kv1/iview.h>
#include <kv1/parameter.h>

#include <memory>
#include <vector>

namespace kv1::test {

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

  std::vector<std::uint32_t> types() const {
    std::vector<std::uint32_t> t;
    for (auto& e : events) t.push_back(e.type);
    return t;
  }
};

class bypass_parameter : public cparameter_boolean_v1 {
 public:
  using cparameter_boolean_v1::cparameter_boolean_v1;
  std::uint32_t get_flags() override { return param_flag_hidden | param_flag_bypass; }
};

// Parameters: "Gain" continuous 0..1 default 0.5, "Mode" integral 0..3 default 1,
// "Enabled" boolean default true, "Tint" color default (1, 0.5, 0.25, 0), and optionally
// "Global Bypass".
class test_component : public ccomponent_v1 {
 public:
  explicit test_component(bool with_bypass = true) : with_bypass_(with_bypass) {}

  void init_component() override {
    auto self = weak_from_this();
    parameters.push_back(std::make_shared<cparameter_continuous_v1>(self, "Gain", 0.0f, 1.0f, 0.5f));
    parameters.push_back(std::make_shared<cparameter_integral_v1>(self, "Mode", 0, 3, 1));
    parameters.push_back(std::make_shared<cparameter_boolean_v1>(self, "Enabled", true));
    parameters.push_back(
        std::make_shared<cparameter_color_v1>(self, "Tint", param_argb{1.0f, 0.5f, 0.25f, 0.0f}));
    if (with_bypass_)
      parameters.push_back(std::make_shared<bypass_parameter>(self, "Global Bypass", false));
  }

  void notify(event e) override { received.push_back(e.type); }

  // Gives tests the view slot that the product fills in create_view.
  void attach_view(std::shared_ptr<iview_v1> v) { set_view(std::move(v)); }

  int ring_pos() const { return pos; }
  int ring_top() const { return top; }

  std::vector<std::uint32_t> received;

 private:
  bool with_bypass_;
};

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
  bool opened = false;
  std::vector<update> updates;
};

struct fixture {
  std::shared_ptr<test_component> component;
  std::shared_ptr<recording_host> host;

  explicit fixture(bool with_bypass = true)
      : component(std::make_shared<test_component>(with_bypass)),
        host(std::make_shared<recording_host>(component)) {
    component->initialize(host);
    host->events.clear();
    component->received.clear();
  }

  template <class T>
  std::shared_ptr<T> param(const std::string& name) {
    return std::dynamic_pointer_cast<T>(component->get_parameter(name));
  }
};

}  // namespace kv1::test
