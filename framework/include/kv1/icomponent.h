// The effect as host adapters and the editor see it.
#pragma once

#include <kv1/ihost.h>
#include <kv1/iparameter.h>
#include <kv1/iview.h>
#include <kv1/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kv1 {

// Life cycle: construct (owned by a shared_ptr), initialize(host), use, terminate().
// process_pixel is called from many threads at once and must only read shared state.
// Parameters (through get_parameter) and get_view may be used from any thread at any time;
// every other operation is called by one thread at a time per caller (host, editor).
class icomponent_v1 : public iobject, public std::enable_shared_from_this<icomponent_v1> {
 public:
  virtual std::shared_ptr<iview_v1> create_view() = 0;
  virtual std::string get_name() = 0;
  virtual std::string get_vendor() = 0;
  virtual std::string get_com_identifier() = 0;
  virtual version get_version() = 0;
  virtual std::shared_ptr<ihost_v1> get_host() = 0;
  virtual void initialize(std::shared_ptr<ihost_v1> host) = 0;
  virtual void terminate() = 0;
  virtual void init_component() = 0;
  virtual bool is_state_rejected(std::vector<u8>& state, bool from_host, std::string& reason) = 0;
  virtual bool set_state(std::vector<u8>& state, bool from_host) = 0;
  virtual std::vector<u8> get_state() = 0;
  virtual std::size_t get_state_size() = 0;
  virtual void undo() = 0;
  virtual void redo() = 0;
  virtual void save_cancel_state() = 0;
  virtual int save_state(bool push) = 0;
  virtual void jump_undo_stack(int position) = 0;
  virtual void flush_state_stack() = 0;
  virtual int get_parameter_count() = 0;
  virtual std::shared_ptr<iparameter_v1> get_parameter(int index) = 0;
  virtual std::shared_ptr<iparameter_v1> get_parameter(uid id) = 0;
  virtual std::shared_ptr<iparameter_v1> get_parameter(std::string name) = 0;
  virtual std::shared_ptr<iview_v1> get_view() = 0;
  virtual void notify(event e) = 0;
  virtual void process_pixel(std::int64_t x, std::int64_t y, const argb_float& in, argb_float& out) = 0;
  virtual void open_manual() = 0;
  virtual void idle() = 0;
  virtual bool has_bypass() = 0;
  virtual void set_bypass(bool on) = 0;
  virtual bool get_bypass() = 0;
  virtual void reset_to_default() = 0;
  virtual void cancel_effect() = 0;

 protected:
  std::shared_ptr<ihost_v1> host;
  std::shared_ptr<iview_v1> view;
};

}  // namespace kv1
