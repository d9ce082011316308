// The component base: identity, life cycle, parameter registry, state block and undo ring.
#pragma once

#include <kv1/icomponent.h>

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kv1 {

// The word that names the bundle this code is linked into ("tavrinofx", ...). Each bundle
// defines it; programs without a bundle get a default.
const char* bundle_word();

inline constexpr std::uint32_t state_magic = 0x63763173u;  // bytes "s1vc"
inline constexpr std::size_t state_header_size = 8;
inline constexpr std::size_t state_record_size = 48;
inline constexpr int undo_ring_size = 32;

class ccomponent_v1 : public icomponent_v1 {
 public:
  static constexpr uid ifc_id{std::string_view("ccomponent_v1")};

  ccomponent_v1();
  ~ccomponent_v1() override;

  bool query_interface(const std::string& name, iobject** out) override;

  std::shared_ptr<iview_v1> create_view() override;
  std::string get_name() override;
  std::string get_vendor() override;
  std::string get_com_identifier() override;
  version get_version() override;
  std::shared_ptr<ihost_v1> get_host() override;
  void initialize(std::shared_ptr<ihost_v1> host) override;
  void terminate() override;
  void init_component() override;
  bool is_state_rejected(std::vector<u8>& state, bool from_host, std::string& reason) override;
  bool set_state(std::vector<u8>& state, bool from_host) override;
  std::vector<u8> get_state() override;
  std::size_t get_state_size() override;
  void undo() override;
  void redo() override;
  void save_cancel_state() override;
  int save_state(bool push) override;
  void jump_undo_stack(int position) override;
  void flush_state_stack() override;
  int get_parameter_count() override;
  std::shared_ptr<iparameter_v1> get_parameter(int index) override;
  std::shared_ptr<iparameter_v1> get_parameter(uid id) override;
  std::shared_ptr<iparameter_v1> get_parameter(std::string name) override;
  std::shared_ptr<iview_v1> get_view() override;
  void notify(event e) override;
  void process_pixel(std::int64_t x, std::int64_t y, const argb_float& in, argb_float& out) override;
  void open_manual() override;
  void idle() override;
  bool has_bypass() override;
  void set_bypass(bool on) override;
  bool get_bypass() override;
  void reset_to_default() override;
  void cancel_effect() override;

  virtual void handle_unknown_parameter(uid id, const param_value& value, bool from_host);

  // Length of the parameter block at the start of a state block, checked whole: the header,
  // and every record the count announces lying inside the block. Empty when the block would
  // be refused by set_state. A block with count <= 0 has an 8-byte parameter block.
  static std::optional<std::size_t> parameter_block_length(const std::vector<u8>& block);

 protected:
  // Replaces the view. The view member is read by get_view on render threads (event 6) and
  // by parameter changes on any thread, so it is only written through here and terminate.
  void set_view(std::shared_ptr<iview_v1> v);

  std::vector<std::shared_ptr<iparameter_v1>> parameters;

  // Undo ring: position p lives in slot p mod 32.
  std::array<std::vector<u8>, undo_ring_size> state_stack;
  int top = 0;
  int count = 0;
  int pos = 0;
  // Lowest position whose slot has not been overwritten since the last flush.
  int bottom = 0;
  bool in_undo = false;
  bool in_redo = false;

  std::vector<u8> initial_state;
  std::vector<u8> cancel_state;

 private:
  // The view taken out, to be released by the caller outside the lock.
  std::shared_ptr<iview_v1> take_view();

  std::mutex view_mutex;  // guards the view member
  int lowest_position() const;
  bool restore_slot(int position);
};

}  // namespace kv1
