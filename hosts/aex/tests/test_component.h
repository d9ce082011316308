// A small component that stands in for the product in the adapter's tests: one parameter
// of every host parameter kind and a per-pixel operation that is easy to predict.
#pragma once

#include <kv1/component.h>
#include <kv1/parameter.h>

#include <atomic>

namespace kv1::testing {

// Parameters, in state order:
//   0 "Bypass"  boolean, default off, hidden, the bypass switch
//   1 "Gain"    continuous 0..150, default 100
//   2 "Invert"  boolean, default off
//   3 "Mode"    integral -1..4, default -1, hidden (a popup in the host)
//   4 "Steps"   integral 0..31, default 0 (a slider in the host)
//   5 "Tint"    color, default {1, 0.5, 0.25, 1}
// When the host sets "Steps" to 20 or more, the component changes parameters itself, as an
// editor would: Gain := 2 × Steps, Invert toggled, Mode := 2, Tint := {1, 0, 1, 0.5}, and
// Invert is disabled. Steps below 20 enables Invert again.
// process_pixel: each colour channel × Gain / 100, then 1 − it when Invert is on, clamped to
// 0..1; alpha passes. The values it uses are taken at event 5 (render set-up), as the
// product takes its mixed table, so frames see the values of their own set-up.
class test_component : public ccomponent_v1 {
 public:
  static constexpr int parameter_count = 6;

  void init_component() override;
  void notify(event e) override;
  void process_pixel(std::int64_t x, std::int64_t y, const argb_float& in,
                     argb_float& out) override;

  // Events this component received, by type.
  int events_of(std::uint32_t type) const { return event_counts[type % 16].load(); }
  // Live instances in this process.
  static std::atomic<int> live;

  test_component() { ++live; }
  ~test_component() override { --live; }

 private:
  std::atomic<float> gain{1.0f};
  std::atomic<bool> invert{false};
  std::atomic<int> event_counts[16] = {};
};

}  // namespace kv1::testing
