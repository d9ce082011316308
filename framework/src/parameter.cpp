/*
 * Parameters keep a current and a previous record in values, and push replaces both in one step.
 * Every typed setter and reset_to_default goes through set_param_value, which checks the type,
 * clamps numbers to the record's range and drops writes while disabled or invalid. It then
 * normalises bools, notifies the host on each accepted write and updates the view only when the
 * value changed. Typed constructors store their first record as both current and previous. Text
 * conversion uses the classic locale, so numbers always use a dot.
 */
#include <kv1/parameter.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>

namespace kv1 {

namespace {

bool color_valid(const param_argb& c) {
  auto in_unit = [](float v) { return v >= 0.0f && v <= 1.0f; };  // NaN fails
  return in_unit(c.a) && in_unit(c.r) && in_unit(c.g) && in_unit(c.b);
}

// Only integral and continuous records are clamped; bool and color values pass unchanged.
void clamp_to_record(param_value& pv) {
  if (pv.type == integral) {
    if (pv.value.i < pv.min.i) pv.value.i = pv.min.i;
    if (pv.value.i > pv.max.i) pv.value.i = pv.max.i;
  } else if (pv.type == continuous) {
    if (pv.value.f < pv.min.f) pv.value.f = pv.min.f;
    if (pv.value.f > pv.max.f) pv.value.f = pv.max.f;
  }
}

// Records from outside may carry any byte where a bool lives; keep them 0 or 1.
void normalise_bool(param_value& pv) {
  if (pv.type != boolean) return;
  pv.value.bytes[0] = stored_bool(pv.value) ? 1 : 0;
  pv.default_value.bytes[0] = stored_bool(pv.default_value) ? 1 : 0;
}

}  // namespace

// Floats compare with ==, so a NaN never equals anything and -0 equals 0. Bools compare through
// stored_bool rather than by raw byte, and other types compare every byte of the data.
bool cparameter_v1::values_equal(std::uint32_t type, const param_data& a, const param_data& b) {
  switch (type) {
    case continuous:
      return a.f == b.f;
    case integral:
      return a.i == b.i;
    case boolean:
      return stored_bool(a) == stored_bool(b);
    case color:
      return a.c.a == b.c.a && a.c.r == b.c.r && a.c.g == b.c.g && a.c.b == b.c.b;
    default:
      return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
  }
}

// Type codes other than the four known ones are never valid.
bool cparameter_v1::value_valid(const param_value& pv) {
  switch (pv.type) {
    case continuous:
      return pv.min.f <= pv.value.f && pv.value.f <= pv.max.f;
    case integral:
      return pv.min.i <= pv.value.i && pv.value.i <= pv.max.i;
    case boolean:
      return true;
    case color:
      return color_valid(pv.value.c);
    default:
      return false;
  }
}

// id is built from the member name, so name must be declared before id in the class for it to be
// set when id is made. The host is looked up once here; if the component is already gone, host
// stays empty and notifications are skipped.
cparameter_v1::cparameter_v1(std::weak_ptr<icomponent_v1> component_, std::string name_, param_type type_)
    : component(std::move(component_)),
      type(type_),
      values({param_value::zero(type_), param_value::zero()}),
      name(std::move(name_)),
      id(name) {
  if (auto c = component.lock()) host = c->get_host();
}

// Current and previous start equal, so a new parameter is not dirty.
void cparameter_v1::initialise_value(const param_value& pv) { values.store_all({pv, pv}); }

bool cparameter_v1::query_interface(const std::string& n, iobject** out) {
  return answer_interface(this, ifc_id, n, out);
}

std::string cparameter_v1::get_name() { return name; }
uid cparameter_v1::get_uid() { return id; }
param_type cparameter_v1::get_type() { return static_cast<param_type>(type); }

void cparameter_v1::set_enabled(bool e) {
  // exchange returns the old flag, so the host hears only of real changes.
  if (enabled.exchange(e) == e) return;
  if (auto h = host.lock()) h->notify(event{event_param_enabled_changed, id, {}, {}});
}

bool cparameter_v1::get_enabled() { return enabled.load(std::memory_order_relaxed); }
param_value cparameter_v1::get_param_value() { return values.load(current_record); }
param_value cparameter_v1::get_previous_param_value() { return values.load(previous_record); }

namespace {
bool records_differ(const param_value& a, const param_value& b) {
  return a.type != b.type || !cparameter_v1::values_equal(a.type, a.value, b.value);
}
}  // namespace

// Refused writes return silently: a wrong type, a disabled parameter, a type code above color, or
// a color channel outside 0 to 1. Numbers are clamped before the check, using the bounds carried
// by pv itself, so they are pulled to the nearest bound instead of being refused. For example, an
// integral value of 15 with range 0 to 10 is stored as 10.
void cparameter_v1::set_param_value(param_value pv, bool from_host) {
  if (pv.type != type) return;
  clamp_to_record(pv);
  if (!enabled.load(std::memory_order_relaxed) || pv.type > color) return;
  if (!value_valid(pv)) return;
  normalise_bool(pv);

  // previous := current and current := pv in one step, so no reader sees the new current
  // with an old previous. Whether the value changed is decided for this write.
  const bool changed = records_differ(pv, values.push(pv));
  // is_reset is cleared only here, by a value off its default; reset_to_default sets it again.
  if (!values_equal(pv.type, pv.value, pv.default_value)) is_reset.store(false, std::memory_order_relaxed);

  // The host hears of every accepted write, changed or not, while the view hears only of real
  // changes.
  if (auto h = host.lock()) {
    h->notify(event{from_host ? event_param_changed_by_host : event_param_changed, id, {}, {}});
  }
  if (changed) {
    auto c = component.lock();
    auto v = c ? c->get_view() : nullptr;
    // weak_from_this is empty unless this object is owned by a shared_ptr, and in that case the
    // view is not told.
    auto self = weak_from_this().lock();
    if (v && self) v->set_control_from_parameter(self, from_host);
  }
}

// Reads both records together, so the pair is consistent. The result is true when the last
// accepted write changed the type or value.
bool cparameter_v1::is_dirty() {
  const auto r = values.load_all();
  return records_differ(r[current_record], r[previous_record]);
}

// is_reset is stored after the write; the write's own check leaves it alone because the value
// equals the default.
void cparameter_v1::reset_to_default() {
  param_value pv = values.load(current_record);
  pv.value = pv.default_value;
  set_param_value(pv, false);
  is_reset.store(true, std::memory_order_relaxed);
}

bool cparameter_v1::get_is_reset() { return is_reset.load(std::memory_order_relaxed); }

bool cparameter_v1::get_is_default() {
  const param_value pv = values.load(current_record);
  return values_equal(pv.type, pv.value, pv.default_value);
}

// Only a valid record of this parameter's type is formatted. Continuous values use precision
// significant digits, integrals plain decimal, and bools true or false. Colors are written as
// #AARRGGBB in lowercase hex, each channel times 255 and truncated, so a = 1, r = 0.5, g = 0, b =
// 1 gives #ff7f00ff.
bool cparameter_v1::get_string_from_value(param_value pv, std::string& out, int precision) {
  if (pv.type != type || pv.type > color || !value_valid(pv)) return false;
  std::ostringstream s;
  s.imbue(std::locale::classic());
  switch (pv.type) {
    case continuous: {
      float v = pv.value.f;
      if (v < pv.min.f) v = pv.min.f;
      if (v > pv.max.f) v = pv.max.f;
      s << std::setprecision(precision) << v;
      break;
    }
    case integral: {
      int v = pv.value.i;
      if (v < pv.min.i) v = pv.min.i;
      if (v > pv.max.i) v = pv.max.i;
      s << v;
      break;
    }
    case boolean:
      s << (stored_bool(pv.value) ? "true" : "false");
      break;
    case color: {
      const param_argb& c = pv.value.c;
      s << '#' << std::hex << std::setfill('0');
      for (float ch : {c.a, c.r, c.g, c.b}) s << std::setw(2) << static_cast<unsigned>(ch * 255.0f);
      break;
    }
  }
  if (s.fail()) {
    out = "invalid";
    return false;
  }
  out = s.str();
  return true;
}

bool cparameter_v1::get_value_from_string(std::string text, param_value& pv) {
  if (pv.type != type || pv.type > color || !value_valid(pv)) return false;
  param_value result = pv;
  bool ok = false;
  switch (pv.type) {
    case continuous: {
      std::istringstream s(text);
      s.imbue(std::locale::classic());
      float v = 0;
      ok = static_cast<bool>(s >> v);
      if (ok) {
        if (v < pv.min.f) v = pv.min.f;
        if (v > pv.max.f) v = pv.max.f;
        result.value.f = v;
      }
      break;
    }
    case integral: {
      std::istringstream s(text);
      s.imbue(std::locale::classic());
      std::int32_t v = 0;
      ok = static_cast<bool>(s >> v);
      if (ok) {
        if (v < pv.min.i) v = pv.min.i;
        if (v > pv.max.i) v = pv.max.i;
        result.value.i = v;
      }
      break;
    }
    case boolean: {
      std::istringstream s(text);
      s.imbue(std::locale::classic());
      bool v = false;
      ok = static_cast<bool>(s >> std::boolalpha >> v);
      if (ok) result.value.bytes[0] = v ? 1 : 0;
      break;
    }
    case color: {
      std::string digits;
      for (char ch : text) {
        // Every non-hex character is dropped before parsing, so #ff7f00ff and ff-7f-00-ff both
        // give a = 1, r = 127/255, g = 0, b = 1. More than eight digits overflow the 32-bit read
        // and fail. Fewer digits fill the low bytes, so ff alone gives b = 1 with a, r and g at 0.
        const bool hex = (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
        if (hex) digits.push_back(ch);
      }
      std::istringstream s(digits);
      s.imbue(std::locale::classic());
      std::uint32_t x = 0;
      ok = static_cast<bool>(s >> std::hex >> x);
      if (ok) {
        result.value.c.a = static_cast<float>(x >> 24) / 255.0f;
        result.value.c.r = static_cast<float>((x >> 16) & 255u) / 255.0f;
        result.value.c.g = static_cast<float>((x >> 8) & 255u) / 255.0f;
        result.value.c.b = static_cast<float>(x & 255u) / 255.0f;
      }
      break;
    }
  }
  if (ok) pv = result;
  return ok;
}

std::uint32_t cparameter_v1::get_flags() { return 0; }

// --- continuous ---------------------------------------------------------------------------

cparameter_continuous_v1::cparameter_continuous_v1(std::weak_ptr<icomponent_v1> c, std::string n, float min,
                                                   float max, float default_value)
    : cparameter_v1(std::move(c), std::move(n), continuous) {
  // Only the current value is clamped into range and the default is stored as given. A default of
  // 2 with range 0 to 1 therefore starts at 1, and get_is_default is then false.
  param_value pv = param_value::zero(continuous);
  pv.min.f = min;
  pv.max.f = max;
  pv.default_value.f = default_value;
  float v = default_value;
  if (v < min) v = min;
  if (v > max) v = max;
  pv.value.f = v;
  initialise_value(pv);
}

float cparameter_continuous_v1::get_value() { return get_param_value().value.f; }

void cparameter_continuous_v1::set_value(float v, bool from_host) {
  param_value pv = current_value();
  pv.value.f = v;
  set_param_value(pv, from_host);
}

float cparameter_continuous_v1::get_value_normalized() {
  const param_value pv = get_param_value();
  // Maps the value onto 0 to 1: a range of -10 to 10 with value 5 gives 0.75.
  return (pv.value.f - pv.min.f) / (pv.max.f - pv.min.f);
}

void cparameter_continuous_v1::set_value_normalized(float n, bool from_host) {
  const param_value pv = get_param_value();
  // An n outside 0 to 1 gives a value beyond the range, which set_param_value clamps.
  set_value(pv.min.f + n * (pv.max.f - pv.min.f), from_host);
}

// --- integral -----------------------------------------------------------------------------

namespace {
// The i32 difference, wrapping like the 32-bit machine arithmetic it stands for.
std::int32_t wrapping_sub(std::int32_t a, std::int32_t b) {
  // Subtracting as uint32 avoids signed overflow, which C++ leaves undefined; for 10 and -10 both
  // ways give 20.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
}  // namespace

cparameter_integral_v1::cparameter_integral_v1(std::weak_ptr<icomponent_v1> c, std::string n, int min,
                                               int max, int default_value)
    : cparameter_v1(std::move(c), std::move(n), integral) {
  param_value pv = param_value::zero(integral);
  pv.min.i = min;
  pv.max.i = max;
  pv.default_value.i = default_value;
  int v = default_value;
  if (v < min) v = min;
  if (v > max) v = max;
  pv.value.i = v;
  initialise_value(pv);
}

int cparameter_integral_v1::get_value() { return get_param_value().value.i; }

void cparameter_integral_v1::set_value(int v, bool from_host) {
  param_value pv = current_value();
  pv.value.i = v;
  set_param_value(pv, from_host);
}

float cparameter_integral_v1::get_value_normalized() {
  const param_value pv = get_param_value();
  return static_cast<float>(wrapping_sub(pv.value.i, pv.min.i)) /
         static_cast<float>(wrapping_sub(pv.max.i, pv.min.i));
}

void cparameter_integral_v1::set_value_normalized(float n, bool from_host) {
  const param_value pv = get_param_value();
  // For range 0 to 4 and n = 0.6, t is 2.4, which the conversion below truncates to 2.
  const float t = static_cast<float>(wrapping_sub(pv.max.i, pv.min.i)) * n + static_cast<float>(pv.min.i);
  // A NaN has no integer; values beyond the i32 range saturate and are clamped afterwards.
  if (std::isnan(t)) return;
  int v;
  // 2147483648.0f is exactly 2^31, the first float above the int range, and converting such a
  // float to int would be undefined.
  if (t >= 2147483648.0f)
    v = std::numeric_limits<int>::max();
  else if (t < -2147483648.0f)
    v = std::numeric_limits<int>::min();
  else
    v = static_cast<int>(t);
  set_value(v, from_host);
}

// --- boolean ------------------------------------------------------------------------------

cparameter_boolean_v1::cparameter_boolean_v1(std::weak_ptr<icomponent_v1> c, std::string n,
                                             bool default_value)
    : cparameter_v1(std::move(c), std::move(n), boolean) {
  param_value pv = param_value::zero(boolean);
  pv.value.bytes[0] = default_value ? 1 : 0;
  pv.default_value.bytes[0] = default_value ? 1 : 0;
  initialise_value(pv);
}

bool cparameter_boolean_v1::get_value() { return stored_bool(get_param_value().value); }

void cparameter_boolean_v1::set_value(bool v, bool from_host) {
  param_value pv = current_value();
  pv.value.bytes[0] = v ? 1 : 0;
  set_param_value(pv, from_host);
}

float cparameter_boolean_v1::get_value_normalized() { return get_value() ? 1.0f : 0.0f; }

// The threshold is strict, so exactly 0.5 gives false.
void cparameter_boolean_v1::set_value_normalized(float n, bool from_host) { set_value(n > 0.5f, from_host); }

// --- color --------------------------------------------------------------------------------

cparameter_color_v1::cparameter_color_v1(std::weak_ptr<icomponent_v1> c, std::string n,
                                         param_argb default_value)
    : cparameter_v1(std::move(c), std::move(n), color) {
  param_value pv = param_value::zero(color);
  pv.value.c = default_value;
  pv.default_value.c = default_value;
  initialise_value(pv);
}

param_argb cparameter_color_v1::get_value() { return get_param_value().value.c; }

// Channels outside 0 to 1 are refused by set_param_value, not clamped.
void cparameter_color_v1::set_value(param_argb v, bool from_host) {
  param_value pv = current_value();
  pv.value.c = v;
  set_param_value(pv, from_host);
}

}  // namespace kv1
