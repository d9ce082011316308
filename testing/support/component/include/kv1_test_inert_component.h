// A component that does nothing: every call returns an empty or false answer and changes
// nothing. Test doubles derive from it and override the few calls their test is about.
#pragma once

#include <kv1/icomponent.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv1::test {

// Each query answers as a component with no parameters, view, host or state would:
// get_parameter_count is 0 and every get_parameter overload returns null, so code walking the
// parameters finds none either way.
class inert_component : public icomponent_v1 {
 public:
  // Returns false without writing through the out pointer, so the caller's pointer keeps whatever
  // it held.
  bool query_interface(const std::string&, iobject**) override { return false; }
  std::shared_ptr<iview_v1> create_view() override { return nullptr; }
  std::string get_name() override { return {}; }
  std::string get_vendor() override { return {}; }
  std::string get_com_identifier() override { return {}; }
  version get_version() override { return {}; }
  std::shared_ptr<ihost_v1> get_host() override { return nullptr; }
  // The host is not kept, so get_host still returns null after initialize.
  void initialize(std::shared_ptr<ihost_v1>) override {}
  void terminate() override {}
  void init_component() override {}
  // Neither rejects a state nor accepts one: is_state_rejected leaves the message untouched and
  // set_state reports failure without changing get_state's empty answer.
  bool is_state_rejected(std::vector<u8>&, bool, std::string&) override { return false; }
  bool set_state(std::vector<u8>&, bool) override { return false; }
  std::vector<u8> get_state() override { return {}; }
  std::size_t get_state_size() override { return 0; }
  void undo() override {}
  void redo() override {}
  void save_cancel_state() override {}
  int save_state(bool) override { return 0; }
  void jump_undo_stack(int) override {}
  void flush_state_stack() override {}
  int get_parameter_count() override { return 0; }
  std::shared_ptr<iparameter_v1> get_parameter(int) override { return nullptr; }
  std::shared_ptr<iparameter_v1> get_parameter(uid) override { return nullptr; }
  std::shared_ptr<iparameter_v1> get_parameter(std::string) override { return nullptr; }
  std::shared_ptr<iview_v1> get_view() override { return nullptr; }
  void notify(event) override {}
  void process_pixel(std::int64_t, std::int64_t, const argb_float&, argb_float&) override {}
  void open_manual() override {}
  void idle() override {}
  // has_bypass is false and set_bypass is ignored, so get_bypass stays false whatever a host sets.
  bool has_bypass() override { return false; }
  void set_bypass(bool) override {}
  bool get_bypass() override { return false; }
  void reset_to_default() override {}
  void cancel_effect() override {}
};

}  // namespace kv1::test
