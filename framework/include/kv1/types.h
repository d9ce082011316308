// The framework's vocabulary: name hashes, value records and events.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

static_assert(std::endian::native == std::endian::little,
              "state blocks are stored little-endian and copied as they lie in memory");

namespace kv1 {

using u8 = std::uint8_t;

// 32-bit FNV-1a hash of a name's bytes. Parameters and interfaces are known by it.
class uid {
 public:
  constexpr uid() = default;
  constexpr explicit uid(std::uint32_t value) : value_(value) {}
  constexpr explicit uid(std::string_view name) : value_(hash(name)) {}
  explicit uid(const std::string& name) : value_(hash(name)) {}
  explicit uid(const char* name) : value_(hash(name)) {}

  constexpr std::uint32_t value() const { return value_; }
  friend constexpr bool operator==(uid a, uid b) { return a.value_ == b.value_; }

  static constexpr std::uint32_t hash(std::string_view name) {
    std::uint32_t h = 0x811C9DC5u;
    for (char c : name) {
      h ^= static_cast<std::uint8_t>(c);
      h *= 0x01000193u;
    }
    return h;
  }

 private:
  std::uint32_t value_ = 0x811C9DC5u;
};

// "no parameter"
inline constexpr uid invalid_uid{std::string_view("invalid_id")};
static_assert(invalid_uid.value() == 0x6F12B008u);

enum param_type : std::uint32_t {
  continuous = 0,
  integral = 1,
  boolean = 2,
  color = 3,
};
// Placeholder type of a parameter under construction.
inline constexpr std::uint32_t param_type_unset = 0xFFFFFFFFu;

struct param_argb {
  float a, r, g, b;
};

// The 16-byte value union of a parameter record. Bytes beyond the active member stay zero.
union param_data {
  float f;
  std::int32_t i;
  bool b;
  param_argb c;
  std::uint8_t bytes[16];
};
static_assert(sizeof(param_data) == 16);

union param_bound {
  float f;
  std::int32_t i;
};
static_assert(sizeof(param_bound) == 4);

// One parameter value with its default and range. Its 44 bytes are also the record layout
// of the component state block, so the layout is fixed.
struct param_value {
  std::uint32_t type;
  param_data value;
  param_data default_value;
  param_bound min;
  param_bound max;

  // An all-zero record of a type.
  static param_value zero(std::uint32_t type = param_type_unset) {
    param_value pv;
    std::memset(&pv, 0, sizeof pv);
    pv.type = type;
    return pv;
  }
};
static_assert(sizeof(param_value) == 44);
static_assert(offsetof(param_value, value) == 4);
static_assert(offsetof(param_value, default_value) == 20);
static_assert(offsetof(param_value, min) == 36);
static_assert(offsetof(param_value, max) == 40);

// A pixel or LUT node: alpha, red, green, blue.
struct argb_float {
  float a, r, g, b;
};
static_assert(sizeof(argb_float) == 16);

inline argb_float operator+(const argb_float& x, const argb_float& y) {
  return {x.a + y.a, x.r + y.r, x.g + y.g, x.b + y.b};
}
inline argb_float operator-(const argb_float& x, const argb_float& y) {
  return {x.a - y.a, x.r - y.r, x.g - y.g, x.b - y.b};
}
inline argb_float operator*(const argb_float& x, float s) { return {x.a * s, x.r * s, x.g * s, x.b * s}; }
inline bool operator==(const argb_float& x, const argb_float& y) {
  return x.a == y.a && x.r == y.r && x.g == y.g && x.b == y.b;
}
inline bool operator!=(const argb_float& x, const argb_float& y) { return !(x == y); }

struct rect {
  std::int32_t width;
  std::int32_t height;
};

struct version {
  std::uint32_t major, minor, patch, build;
};

struct project_info {
  std::uint64_t first;
  std::uint64_t second;
};

enum language_id : std::uint32_t {
  language_english = 0,
  language_german = 1,
};

using host_type = std::int32_t;
inline constexpr host_type host_type_unknown = -1;
inline constexpr host_type host_type_standalone = 0;
inline constexpr host_type host_type_after_effects = 1;
inline constexpr host_type host_type_premiere = 2;
inline constexpr host_type host_type_final_cut = 3;
inline constexpr host_type host_type_ofx = 6;

inline const std::array<std::string, 7> host_type_names = {
    "Standalone", "After Effects", "Premiere", "FCP", "", "", ""};

class image;

enum event_type : std::uint32_t {
  event_initialize = 0,
  event_terminate = 1,
  event_param_changed_by_host = 2,
  event_param_changed = 3,
  event_param_enabled_changed = 4,
  event_render_setup = 5,
  event_render = 6,
  event_render_setdown = 7,
  event_schedule_render = 8,
  event_cancel_effect = 9,
  event_unknown_parameter = 10,
};

// A notification passed by value. The image references are weak: an event never keeps an
// image alive. Members are destroyed in reverse order, so `output` goes before `input`.
struct event {
  std::uint32_t type = event_initialize;
  uid id = invalid_uid;
  std::weak_ptr<image> input;
  std::weak_ptr<image> output;
};
static_assert(sizeof(event) == 40);

// Root of every interface.
class iobject {
 public:
  virtual ~iobject() = default;
  virtual bool query_interface(const std::string& name, iobject** out) = 0;
};

// The rule every framework class follows for query_interface: answer its own class id.
inline bool answer_interface(iobject* self, uid own_id, const std::string& name, iobject** out) {
  const bool match = uid(name) == own_id;
  if (out != nullptr) *out = match ? self : nullptr;
  return match && out != nullptr;
}

}  // namespace kv1
