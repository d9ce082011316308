// Scales between the integer pixel formats and unit values, shared by the scalar and the
// vector apply code so that both give the same bits.
#pragma once

namespace kv1::detail {

// The largest code of each integer format: code / max is the unit value, value * max the code.
inline constexpr float rgba8_max = 255.0f;
inline constexpr float rgba16_max = 65535.0f;

// The largest float below 0.5. Added with the value's sign before truncating, it rounds halves
// away from zero like roundf, where 0.5 itself would round 0.49999997 up.
inline constexpr float below_half = 0.49999997f;

}  // namespace kv1::detail
