// The product component: 23 parameters, five LUT slots, the mixed table applied to pixels,
// the LUT block of the component state and the table export.
//
// Threads. process_pixel and the process_row_* entry points run on any number of threads at
// once; they read the current mixed table without lock and without allocating (see
// published_lut.h). Every other operation is called by one thread at a time per kind of
// caller (host thread, editor thread); rebuilds of the tables (event 0, event 5, load_lut,
// set_state) are serialised inside the component, build new tables aside and publish them
// whole, so a render running meanwhile sees either the old or the new table, never a mix.
//
// Row entry points (for the adapters' row loops; bit for bit the result of process_pixel on
// each pixel, with the conversions listed in lut_apply.h):
//   process_row_rgba32f   RGBA float rows (OFX float images)
//   process_row_rgba8     RGBA 8-bit rows (OFX byte images)
//   process_row_rgba16    RGBA 16-bit rows, 0..65535 (OFX short images)
//   process_row_argb32f   argb_float rows (previews)
// Each takes the row's first input pixel, its first output pixel (the same row for in-place
// processing) and the pixel count. One table is used for the whole row. The caller clips the
// row to the pixels both images have. Typical use, one task per row:
//   dispatch_apply(height, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0),
//                  [&](size_t y) { component->process_row_rgba32f(src(y), dst(y), width); });
#pragma once

#include <kv1/component.h>
#include <kv1/lut.h>
#include <kv1/lut_exporter.h>
#include <kv1/lut_mix.h>
#include <kv1/parameter.h>
#include <kv1/published_lut.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kv1 {

class tavrin_hidden_integral_param : public cparameter_integral_v1 {
 public:
  using cparameter_integral_v1::cparameter_integral_v1;
  std::uint32_t get_flags() override { return param_flag_hidden; }
};

class tavrin_hidden_boolean_param : public cparameter_boolean_v1 {
 public:
  using cparameter_boolean_v1::cparameter_boolean_v1;
  std::uint32_t get_flags() override { return param_flag_hidden; }
};

class tavrin_bypass_parameter : public tavrin_hidden_boolean_param {
 public:
  using tavrin_hidden_boolean_param::tavrin_hidden_boolean_param;
  std::uint32_t get_flags() override { return param_flag_hidden | param_flag_bypass; }
};

// Layout of the LUT block that follows the parameter block in the component state.
namespace lut_state {
inline constexpr std::uint32_t block_magic = 0x74767631u;                        // bytes "1vvt"
inline constexpr std::uint32_t record_magic = 0x6c697631u;                       // bytes "1vil"
inline constexpr std::size_t table_bytes = lut_node_count * sizeof(argb_float);  // 78,608
inline constexpr std::size_t path_field = 256;
inline constexpr std::size_t record_size = 8 + table_bytes + 4 + path_field;  // 78,876
inline constexpr std::size_t block_header = 8;
inline constexpr std::size_t block_size = block_header + lut_slot_count * record_size;  // 394,388
// Longest path that fits the field with its NUL; longer paths are stored cut to this.
inline constexpr std::size_t max_stored_path = path_field - 1;
}  // namespace lut_state

class tavrin : public ccomponent_v1, public lut_exporter {
 public:
  tavrin();
  ~tavrin() override;

  bool query_interface(const std::string& name, iobject** out) override;
  std::shared_ptr<iview_v1> create_view() override;
  bool is_state_rejected(std::vector<u8>& state, bool from_host, std::string& reason) override;
  void init_component() override;
  bool set_state(std::vector<u8>& state, bool from_host) override;
  std::vector<u8> get_state() override;
  std::size_t get_state_size() override;
  void notify(event e) override;
  void process_pixel(std::int64_t x, std::int64_t y, const argb_float& in, argb_float& out) override;
  bool get_lut(lut_argb_variable* out) override;

  // Reads a ".cube" or ".3dl" file into slot 0..4 and rebuilds the mixed table at once
  // (the identity while "Global Bypass" is on). False when the slot is out of range, the
  // extension is neither or the file cannot be opened; a malformed file throws lut_error.
  // Nothing changes unless the whole file was read.
  bool load_lut(const std::string& path, std::size_t slot);
  // Rebuilds the mixed table from the slots and the parameters now (ignoring the bypass).
  void mix_luts();

  bool lut_loaded(std::size_t slot) const;
  std::string lut_path(std::size_t slot) const;
  std::shared_ptr<const lut_grid> slot_lut(std::size_t slot) const;
  std::shared_ptr<const published_grid> mixed_lut() const { return mixed.snapshot(); }

  void process_row_rgba32f(const float* in, float* out, std::size_t pixels) const;
  void process_row_rgba8(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels) const;
  void process_row_rgba16(const std::uint16_t* in, std::uint16_t* out, std::size_t pixels) const;
  void process_row_argb32f(const argb_float* in, argb_float* out, std::size_t pixels) const;

 private:
  struct slot_set {
    std::array<std::shared_ptr<const lut_grid>, lut_slot_count> table;
    std::array<bool, lut_slot_count> loaded{};
    std::array<std::string, lut_slot_count> path;
  };
  struct mix_record {
    bool valid = false;
    bool bypass = false;
    mix_settings settings;
    std::shared_ptr<const slot_set> slots;
  };

  std::shared_ptr<const slot_set> current_slots() const;
  void publish_slots(std::shared_ptr<const slot_set> s);
  mix_settings read_settings(const slot_set& slots) const;
  bool bypass_on() const;
  // Mixed table := identity while bypassed (when honoured), else the mix. Unless forced,
  // nothing is done when nothing the mix reads changed since the last rebuild: the result
  // would have the same bits. Caller holds rebuild_mutex.
  void rebuild_locked(bool honour_bypass, bool force);
  bool apply_lut_block(const std::vector<u8>& state, std::size_t offset);

  std::shared_ptr<cparameter_boolean_v1> global_bypass;
  std::array<std::shared_ptr<cparameter_continuous_v1>, lut_slot_count> intensity;
  std::array<std::shared_ptr<cparameter_boolean_v1>, lut_slot_count> enabled;
  std::array<std::shared_ptr<cparameter_integral_v1>, lut_slot_count> mix_mode;
  std::shared_ptr<cparameter_continuous_v1> master_average;
  std::shared_ptr<cparameter_continuous_v1> master_all;
  std::shared_ptr<cparameter_integral_v1> solo_selector;
  std::shared_ptr<cparameter_integral_v1> saved_mute_state;
  std::shared_ptr<cparameter_continuous_v1> protect_skin_tones;
  std::shared_ptr<cparameter_continuous_v1> boost_skin_tones;
  std::shared_ptr<cparameter_continuous_v1> skin_tone_hue;

  std::shared_ptr<const lut_grid> identity_lut;
  mutable std::mutex slots_mutex;  // guards the slots pointer only; never on the pixel path
  std::shared_ptr<const slot_set> slots;
  published_lut mixed;
  std::atomic<bool> mix_needed{false};
  std::mutex rebuild_mutex;
  mix_record last_mix;
};

}  // namespace kv1

// The exported factory: a new product component owned by the caller.
extern "C" __attribute__((visibility("default"))) kv1::ccomponent_v1* create_ccomponent();
