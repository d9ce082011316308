// A small component for the adapter's in-process tests: one parameter of every type plus a
// hidden continuous and a hidden colour parameter, a simple per-pixel operation, and
// switches that make it fail.
#pragma once

#include <kv1/component.h>

#include <atomic>
#include <memory>

namespace kv1::testing {

// What notify throws when `throw_on_event` names the event type.
enum class thrown { int_code, int_zero, out_of_memory, standard, foreign };

struct component_faults {
  std::atomic<bool> fail_init{false};
  std::atomic<bool> fail_pixel{false};
  std::atomic<int> throw_on_event{-1};  // -1: notify throws nothing
  std::atomic<thrown> throw_what{thrown::int_code};
};
component_faults& faults();

// out = (a, r * Gain, g, Invert ? 1 - b : b)
class test_component : public ccomponent_v1 {
 public:
  void init_component() override;
  void process_pixel(std::int64_t x, std::int64_t y, const argb_float& in,
                     argb_float& out) override;
  void notify(event e) override;

  std::atomic<int> render_setups{0};
  // The last input of pixel (0, 0) that reached process_pixel.
  argb_float last_in{};
};

}  // namespace kv1::testing
