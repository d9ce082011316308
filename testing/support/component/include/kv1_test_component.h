// The component that stands in for the product in the tests of the framework, both host
// adapters and the simulated hosts: one parameter of every kind and flag a host describes, a
// per-pixel operation that is easy to predict, a record of the events it receives, and
// switches that make it fail.
#pragma once

#include <kv1/component.h>
#include <kv1/iview.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kv1::test {

// What notify throws when component_faults::throw_on_event names the event type.
enum class thrown { int_code, int_zero, out_of_memory, standard, foreign };

// Process-wide switches, since the adapters make their components themselves.
struct component_faults {
  std::atomic<bool> fail_init{false};   // init_component throws
  std::atomic<bool> fail_pixel{false};  // process_pixel throws
  std::atomic<int> throw_on_event{-1};  // -1: notify throws nothing
  std::atomic<thrown> throw_what{thrown::int_code};
  void clear();
};
component_faults& faults();

// Parameters, in state order (the names below are their indexes):
//   bypass        "Bypass"        boolean, default off, hidden, the bypass switch
//   gain          "Gain"          continuous 0..2, default 1
//   invert        "Invert"        boolean, default off
//   mode          "Mode"          integral -1..4, default -1, hidden (a popup in After Effects)
//   steps         "Steps"         integral 0..31, default 0 (a slider in After Effects)
//   tint          "Tint"          colour, default a 1, r 0.5, g 0.25, b 0
//   secret_level  "Secret Level"  continuous -1..1, default 0, hidden
//   secret_color  "Secret Color"  colour, default a 1, r 0, g 0, b 0, hidden
//
// When the host sets "Steps" to 20 or more, the component changes parameters itself, as an
// editor would: Gain := Steps / 20, Invert toggled, Mode := 2, Tint := (a 1, r 0, g 1, b 0.5),
// and Invert is disabled. Steps below 20 enables Invert again.
//
// process_pixel: each colour channel × Gain, clamped to 0..1, then 1 − it when Invert is on;
// alpha passes. Gain and Invert are taken at render set-up (event 5), as the product takes its
// mixed table, so every frame sees the values of its own set-up.
class test_component : public ccomponent_v1 {
 public:
  enum : int { bypass, gain, invert, mode, steps, tint, secret_level, secret_color };
  static constexpr int parameter_count = 8;
  static constexpr int steps_that_edit = 20;

  void init_component() override;
  void notify(event e) override;
  void process_pixel(std::int64_t x, std::int64_t y, const argb_float& in, argb_float& out) override;

  // Event types received, in order, since initialisation or the last forget_events.
  std::vector<std::uint32_t> received() const;
  int events_of(std::uint32_t type) const;
  void forget_events();

  // The last input of pixel (0, 0) that reached process_pixel.
  argb_float last_in() const;

  // Gives tests the view slot that a product fills in create_view.
  void attach_view(std::shared_ptr<iview_v1> v) { set_view(std::move(v)); }
  int ring_pos() const { return pos; }
  int ring_top() const { return top; }

 private:
  void apply_steps_edit();

  std::atomic<float> gain_{1.0f};
  std::atomic<bool> invert_{false};
  mutable std::mutex lock_;
  std::vector<std::uint32_t> received_;
  argb_float last_in_{};
};

}  // namespace kv1::test
