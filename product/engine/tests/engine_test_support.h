// A component with the default host, a host that counts events, and a view that records
// what the component hands it.
#pragma once

#include <kv1/host.h>
#include <kv1/image.h>
#include <kv1/tavrin.h>
#include <kv1/tavrin_view.h>

#include <memory>
#include <string>
#include <vector>

namespace kv1::test {

// Records each event type before passing it on, so tests can count what the component sent.
class counting_host : public chost_v1 {
 public:
  using chost_v1::chost_v1;
  void notify(event e) override {
    events.push_back(e.type);
    chost_v1::notify(e);
  }
  int count(std::uint32_t type) const {
    int n = 0;
    for (auto t : events) n += t == type;
    return n;
  }
  std::vector<std::uint32_t> events;
};

// The component is declared first because the host is built from it; the constructor initializes
// and the destructor terminates it.
struct component_with_host {
  std::shared_ptr<tavrin> component = std::make_shared<tavrin>();
  std::shared_ptr<counting_host> host = std::make_shared<counting_host>(component);
  component_with_host() { component->initialize(host); }
  ~component_with_host() { component->terminate(); }
};

class fake_view : public iview_v1, public tavrin_view {
 public:
  bool query_interface(const std::string&, iobject**) override { return false; }
  rect get_rect() const override { return {100, 100}; }
  // The open flag is what is_open reports, and the component checks it before sending previews or
  // syncing LUT state.
  bool open(std::shared_ptr<window>) override { return open_ = true; }
  void close() override { open_ = false; }
  bool is_open() override { return open_; }
  bool is_editing() override { return false; }
  bool idle() override { return true; }
  void init_view() override {}
  void set_control_from_parameter(std::shared_ptr<iparameter_v1>, bool) override {}
  void update_controls(bool) override {}
  void register_parameter_change_listener(iparameter_change_listener_v1*) override {}
  void unregister_parameter_change_listener(iparameter_change_listener_v1*) override {}

  // Keeps only the address, which is valid while the caller's image exists.
  void set_preview_image(image& preview) override { previews.push_back(&preview); }
  void sync_lut_state(tavrin* component, std::size_t index, bool) override {
    // Records the index together with the path read back from the component at the time of the
    // call.
    synced.push_back({index, component->lut_path(index)});
  }

  bool open_ = false;
  std::vector<image*> previews;
  std::vector<std::pair<std::size_t, std::string>> synced;
};

// Paths resolve under TAVRIN_SOURCE_DIR.
inline std::string lut_fixture(const std::string& name) {
  return std::string(TAVRIN_SOURCE_DIR) + "/testing/data/luts/" + name;
}

}  // namespace kv1::test
