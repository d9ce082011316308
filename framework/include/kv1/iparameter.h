// A named, typed, range-limited value of a component.
#pragma once

#include <kv1/types.h>

#include <memory>
#include <string>

namespace kv1 {

inline constexpr std::uint32_t param_flag_hidden = 1;  // not shown in the host's panel
inline constexpr std::uint32_t param_flag_bypass = 2;  // the component's bypass switch

// Every value change goes through set_param_value, which filters, clamps and validates,
// keeps the previous value, notifies the host object (event 2 or 3) and, when the value
// really changed, the open view. Any thread may read and write values at any time; a reader
// always gets a whole record that one write stored.
class iparameter_v1 : public iobject, public std::enable_shared_from_this<iparameter_v1> {
 public:
  virtual std::string get_name() = 0;
  virtual uid get_uid() = 0;
  virtual param_type get_type() = 0;
  virtual void set_enabled(bool enabled) = 0;
  virtual bool get_enabled() = 0;
  virtual param_value get_param_value() = 0;
  virtual void set_param_value(param_value pv, bool from_host) = 0;
  virtual param_value get_previous_param_value() = 0;
  virtual bool is_dirty() = 0;
  virtual void reset_to_default() = 0;
  virtual bool get_is_reset() = 0;
  virtual bool get_is_default() = 0;
  virtual bool get_string_from_value(param_value pv, std::string& out, int precision) = 0;
  virtual bool get_value_from_string(std::string text, param_value& pv) = 0;
  virtual std::uint32_t get_flags() = 0;
};

}  // namespace kv1
