// The framework's parameter classes: one base and four typed classes.
//
// Threads. Values are read and written from several threads at once: host threads write
// them before each frame, the editor's thread from its controls, and render set-ups read
// them. The current and previous records are kept in one seqlock_record, so every getter
// returns a whole record that some write stored (never parts of two writes) without taking
// a lock, and set_param_value replaces both records in one step. The type never changes
// after construction (values of another type are refused) and is kept apart. The enabled
// and reset flags are atomic. Events and view updates are sent after the records were
// stored, on the writing thread.
#pragma once

#include <kv1/icomponent.h>
#include <kv1/iparameter.h>
#include <kv1/seqlock_record.h>

#include <atomic>
#include <memory>
#include <string>

namespace kv1 {

class cparameter_v1 : public iparameter_v1 {
 public:
  static constexpr uid ifc_id{std::string_view("cparameter_v1")};

  cparameter_v1(std::weak_ptr<icomponent_v1> component, std::string name, param_type type);

  bool query_interface(const std::string& name, iobject** out) override;

  std::string get_name() override;
  uid get_uid() override;
  param_type get_type() override;
  void set_enabled(bool enabled) override;
  bool get_enabled() override;
  param_value get_param_value() override;
  void set_param_value(param_value pv, bool from_host) override;
  param_value get_previous_param_value() override;
  bool is_dirty() override;
  void reset_to_default() override;
  bool get_is_reset() override;
  bool get_is_default() override;
  bool get_string_from_value(param_value pv, std::string& out, int precision) override;
  bool get_value_from_string(std::string text, param_value& pv) override;
  std::uint32_t get_flags() override;

  // Equality of the active members of two records of one type (NaN is unequal to itself).
  static bool values_equal(std::uint32_t type, const param_data& a, const param_data& b);
  // Whether a record's value passes the checks that set_param_value makes after clamping.
  static bool value_valid(const param_value& pv);

 protected:
  // The current record, for the typed classes' setters.
  param_value current_value() const { return values.load(current_record); }
  // Sets current and previous to a typed class's initial record (constructors only).
  void initialise_value(const param_value& pv);

  std::weak_ptr<icomponent_v1> component;

 private:
  // values is a history of two records, newest first: current, and previous (what current
  // held before the last accepted change); set_param_value pushes the new record.
  static constexpr std::size_t current_record = 0, previous_record = 1;

  const std::uint32_t type;
  seqlock_record<param_value, 2> values;
  std::string name;
  uid id;
  std::weak_ptr<ihost_v1> host;
  std::atomic<bool> enabled{true};
  std::atomic<bool> is_reset{true};
};

class cparameter_continuous_v1 : public cparameter_v1 {
 public:
  cparameter_continuous_v1(std::weak_ptr<icomponent_v1> component, std::string name, float min, float max,
                           float default_value);
  virtual float get_value();
  virtual void set_value(float v, bool from_host);
  virtual float get_value_normalized();
  virtual void set_value_normalized(float n, bool from_host);
};

class cparameter_integral_v1 : public cparameter_v1 {
 public:
  cparameter_integral_v1(std::weak_ptr<icomponent_v1> component, std::string name, int min, int max,
                         int default_value);
  virtual int get_value();
  virtual void set_value(int v, bool from_host);
  virtual float get_value_normalized();
  virtual void set_value_normalized(float n, bool from_host);
};

class cparameter_boolean_v1 : public cparameter_v1 {
 public:
  cparameter_boolean_v1(std::weak_ptr<icomponent_v1> component, std::string name, bool default_value);
  virtual bool get_value();
  virtual void set_value(bool v, bool from_host);
  virtual float get_value_normalized();
  virtual void set_value_normalized(float n, bool from_host);
};

class cparameter_color_v1 : public cparameter_v1 {
 public:
  cparameter_color_v1(std::weak_ptr<icomponent_v1> component, std::string name, param_argb default_value);
  virtual param_argb get_value();
  virtual void set_value(param_argb v, bool from_host);
};

// The bool member of a stored record: any non-zero byte is true. State blocks come from
// outside, so a byte other than 0 or 1 must never be loaded into a bool as it is.
inline bool stored_bool(const param_data& d) { return d.bytes[0] != 0; }

}  // namespace kv1
