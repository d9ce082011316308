// The mix, in the exact order of operations of its definition: average group, sum group,
// clamp, skin table (Boost, Hue), skin blend, Protect.
#include <kv1/lut_mix.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace kv1 {

namespace {

float clamp01(float x) { return std::min(1.0f, std::max(0.0f, x)); }
argb_float clamp01(const argb_float& n) {
  return {clamp01(n.a), clamp01(n.r), clamp01(n.g), clamp01(n.b)};
}

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

enum class channel { red, green, blue };

argb_float boost_node(const argb_float& c, float weight, float k) {
  const float red = 255.0f * c.r, green = 255.0f * c.g, blue = 255.0f * c.b;
  const float alpha255 = 255.0f * c.a;
  float hi, lo;
  channel hi_c, lo_c;
  if (blue > red) {
    if (green > blue) {
      hi = green, hi_c = channel::green, lo = red, lo_c = channel::red;
    } else {
      hi = blue, hi_c = channel::blue;
      if (green > red)
        lo = red, lo_c = channel::red;
      else
        lo = green, lo_c = channel::green;
    }
  } else {
    if (green > red) {
      hi = green, hi_c = channel::green, lo = blue, lo_c = channel::blue;
    } else {
      hi = red, hi_c = channel::red;
      if (green > blue)
        lo = blue, lo_c = channel::blue;
      else
        lo = green, lo_c = channel::green;
    }
  }
  const double sum = static_cast<double>(hi) + static_cast<double>(lo);
  const double delta = static_cast<double>(hi) - static_cast<double>(lo);
  const double r = red, g = green, b = blue;
  double hue = 0.0;
  if (delta != 0.0) {
    if (hi_c == channel::red) {
      hue = ((g - b) * 60000.0) / delta;
      if (lo_c == channel::green) hue += 360000.0;
    } else if (hi_c == channel::green) {
      hue = ((b - r) * 60000.0) / delta + 120000.0;
    } else {
      hue = ((r - g) * 60000.0) / delta + 240000.0;
    }
  }
  if (hue >= 360000.0) hue -= 360000.0;

  const double hue_rad = hue * 1.7453292519943296e-05;
  const double chroma = delta * 0.39215686274509803;
  const double lightness = sum * 0.19607843137254902;
  float ramp;
  if (chroma <= 1.0)
    ramp = 0.0f;
  else if (chroma <= 7.0)
    ramp = (static_cast<float>(chroma) - 1.0f) / 6.0f;
  else
    ramp = 1.0f;
  const float d = ((1.0f - weight) * k) * ramp;
  const double chroma2 = std::max(chroma + static_cast<double>(d), 0.0);

  std::int64_t hue_i = static_cast<std::int64_t>(hue_rad * 180000.0 / 3.141592653589793);
  std::int64_t cm = static_cast<std::int64_t>(chroma2 > 100.0 ? 100000.0 : chroma2 * 1000.0);
  std::int64_t lm = static_cast<std::int64_t>(lightness * 1000.0);
  cm = std::max<std::int64_t>(std::min<std::int64_t>(cm, 100000), 0);
  lm = std::max<std::int64_t>(std::min<std::int64_t>(lm, 100000), 0);
  const std::int64_t off = 2 * std::llabs(lm - 50000);
  if (cm + off > 100000) cm = 100000 - off;
  if (hue_i < 0) hue_i += (std::llabs(hue_i) / 360000) * 360000 + 360000;
  hue_i %= 360000;

  const std::int64_t half = cm / 2;
  const std::int64_t low = lm - half;
  const std::int64_t high = lm + half;
  const std::int64_t sector = hue_i / 60000;
  const std::int64_t frac = hue_i - sector * 60000;
  const std::int64_t x =
      sector % 2 == 0 ? frac * high + (60000 - frac) * low : (60000 - frac) * high + frac * low;
  const std::int64_t mid = x / 60000;
  const std::int64_t hv = high * 256000 / 100000;
  const std::int64_t mv = mid * 256000 / 100000;
  const std::int64_t lv = low * 256000 / 100000;
  std::int64_t out[3];
  if (hue_i <= 60000)
    out[0] = hv, out[1] = mv, out[2] = lv;
  else if (hue_i <= 120000)
    out[0] = mv, out[1] = hv, out[2] = lv;
  else if (hue_i <= 180000)
    out[0] = lv, out[1] = hv, out[2] = mv;
  else if (hue_i <= 240000)
    out[0] = lv, out[1] = mv, out[2] = hv;
  else if (hue_i <= 300000)
    out[0] = mv, out[1] = lv, out[2] = hv;
  else
    out[0] = hv, out[1] = lv, out[2] = mv;
  auto unit = [](std::int64_t v) {
    const double scaled = static_cast<double>(v) * 0.001;
    return static_cast<float>(scaled > 255.0 ? 1.0 : scaled / 255.0);
  };
  return {alpha255 / 255.0f, unit(out[0]), unit(out[1]), unit(out[2])};
}

}  // namespace

bool mix_settings::same_as(const mix_settings& o) const {
  for (std::size_t i = 0; i < lut_slot_count; ++i)
    if (member[i] != o.member[i] || mix_mode[i] != o.mix_mode[i] ||
        !same_bits(intensity[i], o.intensity[i]))
      return false;
  return same_bits(master_average, o.master_average) && same_bits(master_all, o.master_all) &&
         same_bits(protect_skin, o.protect_skin) && same_bits(boost_skin, o.boost_skin) &&
         same_bits(skin_hue, o.skin_hue);
}

void make_boost_table(float b, const float* extreme, argb_float* out) {
  const float k = static_cast<float>(static_cast<std::int32_t>(b * 40.0f));
  for (std::size_t n = 0; n < lut_node_count; ++n)
    out[n] = boost_node(identity_node(n), extreme[n], k);
}

void mix_lut_tables(const mix_tables& t, const mix_settings& s, argb_float* mixed) {
  for (std::size_t n = 0; n < lut_node_count; ++n) mixed[n] = identity_node(n);

  const float a = s.master_average;
  const float m_all = s.master_all;
  float sum = 0.0f;
  for (std::size_t i = 0; i < lut_slot_count; ++i)
    if (s.member[i] && s.mix_mode[i] == 1) sum += std::fabs(s.intensity[i] / 100.0f);
  const float m = m_all / 100.0f;

  if (sum > 0.0f) {
    const float w_all = ((a / 100.0f) * m) / sum;
    for (std::size_t i = 0; i < lut_slot_count; ++i) {
      if (!s.member[i] || s.mix_mode[i] != 1) continue;
      const float w = (s.intensity[i] / 100.0f) * w_all;
      if (w == 0.0f) continue;
      const argb_float* slot = t.slots[i];
      for (std::size_t n = 0; n < lut_node_count; ++n)
        mixed[n] = mixed[n] + (slot[n] - identity_node(n)) * w;
    }
  }
  for (std::size_t i = 0; i < lut_slot_count; ++i) {
    if (!s.member[i] || s.mix_mode[i] != 0) continue;
    const float w = (s.intensity[i] / 100.0f) * m;
    if (w == 0.0f) continue;
    const argb_float* slot = t.slots[i];
    for (std::size_t n = 0; n < lut_node_count; ++n)
      mixed[n] = (slot[n] - identity_node(n)) * w + mixed[n];
  }
  for (std::size_t n = 0; n < lut_node_count; ++n) mixed[n] = clamp01(mixed[n]);

  const float b = s.boost_skin / 100.0f;
  const float h = s.skin_hue / 100.0f;
  std::vector<argb_float> skin(lut_node_count);
  for (std::size_t n = 0; n < lut_node_count; ++n) skin[n] = identity_node(n);
  const float* extreme = t.select_skintones_extreme;
  if (std::fabs(b) >= 0.001f) {
    std::vector<argb_float> boost(lut_node_count);
    make_boost_table(b, extreme, boost.data());
    for (std::size_t n = 0; n < lut_node_count; ++n)
      skin[n] = clamp01(skin[n] + (boost[n] - identity_node(n)));
  }
  if (std::fabs(h) >= 0.001f) {
    const argb_float* target = h < 0.0f ? t.sonnenbrand : t.gelbsucht;
    const float weight = std::fabs(h);
    for (std::size_t n = 0; n < lut_node_count; ++n) {
      const argb_float id = identity_node(n);
      const argb_float hue = (target[n] - id) * (1.0f - extreme[n]) + id;
      skin[n] = clamp01(skin[n] + (hue - id) * weight);
    }
  }
  for (std::size_t n = 0; n < lut_node_count; ++n)
    mixed[n] = clamp01(mixed[n] + (skin[n] - identity_node(n)));

  const float p = s.protect_skin / 100.0f;
  if (p >= 0.001f) {
    const float* soft = t.select_skintones;
    for (std::size_t n = 0; n < lut_node_count; ++n) {
      float k;
      if (p <= 0.5f) {
        const float u = p + p;
        k = 1.0f * (1.0f - u) + soft[n] * u;
      } else {
        const float u = (p - 0.5f) + (p - 0.5f);
        k = soft[n] * (1.0f - u) + extreme[n] * u;
      }
      mixed[n] = (skin[n] - mixed[n]) * (1.0f - k) + mixed[n];
    }
  }
}

}  // namespace kv1
