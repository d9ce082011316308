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

// Controls are percentages; the mix works with fractions of them.
constexpr float percent = 100.0f;
// A skin control closer to zero than this is off.
constexpr float skin_control_off = 0.001f;
// Halfway along "Protect Skin Tones": below it the soft mask fades in, above it the extreme one.
constexpr float protect_half = 0.5f;
// "Boost Skin Tones" at full strength adds 40 points of chroma.
constexpr float boost_full_chroma = 40.0f;

// The Boost table works on 8-bit code values.
constexpr float code_max = 255.0f;
constexpr double code_max_d = code_max;
// Hue in milli-degrees: one sixth of the colour wheel per sector. The integer scales serve
// the exact conversion back to RGB; the floating ones are the same values.
constexpr std::int64_t hue_sector_i = 60000;
constexpr std::int64_t hue_turn_i = 6 * hue_sector_i;
constexpr double hue_sector = hue_sector_i;
constexpr double hue_green = 2 * hue_sector;  // where green is the largest channel
constexpr double hue_blue = 4 * hue_sector;   // where blue is the largest channel
constexpr double hue_turn = hue_turn_i;
constexpr double hue_half_turn = hue_turn / 2;
constexpr double pi = 3.141592653589793;
// pi/180000: milli-degrees to radians.
constexpr double radians_per_milli_degree = 1.7453292519943296e-05;
// 100/255: chroma (largest minus smallest code) in percent.
constexpr double chroma_percent_per_code = 0.39215686274509803;
// 50/255: lightness (mean of largest and smallest code) in percent, from their sum.
constexpr double lightness_percent_per_code_sum = 0.19607843137254902;
// Boost fades in between 1 and 7 percent chroma, so grey stays grey.
constexpr double boost_ramp_start = 1.0;
constexpr double boost_ramp_end = 7.0;
constexpr float boost_ramp_start_f = boost_ramp_start;
constexpr float boost_ramp_width = boost_ramp_end - boost_ramp_start;
// Chroma and lightness back to integers in thousandths of a percent.
constexpr double milli = 1000.0;
constexpr double percent_d = percent;
constexpr std::int64_t full_scale_milli = 100000;  // 100 percent
constexpr std::int64_t half_scale_milli = full_scale_milli / 2;
constexpr double full_scale_milli_d = full_scale_milli;
constexpr double milli_to_unit = 0.001;
// 256 code steps in thousandths: a channel's share of full scale in milli-codes.
constexpr std::int64_t code_steps_milli = 256000;

// A NaN becomes 0: std::max(0, NaN) returns its first operand, and std::min(1, 0) keeps it.
float clamp01(float x) { return std::min(1.0f, std::max(0.0f, x)); }
argb_float clamp01(const argb_float& n) { return {clamp01(n.a), clamp01(n.r), clamp01(n.g), clamp01(n.b)}; }

// Compares representations, not values, so equal NaNs match and 0.0 differs from -0.0; same_as
// uses it so that a change of sign or NaN payload counts as a change.
bool same_bits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

enum class channel { red, green, blue };

// Adds chroma to one node: scales it to 8-bit codes, finds hue in milli-degrees and chroma and
// lightness in percent, adds d, then rebuilds RGB with integer arithmetic. Alpha passes through
// unchanged.
argb_float boost_node(const argb_float& c, float weight, float k) {
  const float red = code_max * c.r, green = code_max * c.g, blue = code_max * c.b;
  const float alpha255 = code_max * c.a;
  float hi, lo;
  channel hi_c, lo_c;
  // Ties go to the channel tested first; for grey, hi is red and lo is green.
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
  // A grey node (delta 0) keeps hue 0.
  if (delta != 0.0) {
    if (hi_c == channel::red) {
      hue = ((g - b) * hue_sector) / delta;
      // When red is largest and green smallest, g - b is negative or zero, so a whole turn is
      // added; with green equal to blue this gives exactly 360000, which the next line folds back
      // to 0.
      if (lo_c == channel::green) hue += hue_turn;
    } else if (hi_c == channel::green) {
      hue = ((b - r) * hue_sector) / delta + hue_green;
    } else {
      hue = ((r - g) * hue_sector) / delta + hue_blue;
    }
  }
  if (hue >= hue_turn) hue -= hue_turn;

  const double hue_rad = hue * radians_per_milli_degree;
  const double chroma = delta * chroma_percent_per_code;
  const double lightness = sum * lightness_percent_per_code_sum;
  float ramp;
  // Example: chroma 4 percent gives ramp (4 - 1) / 6 = 0.5.
  if (chroma <= boost_ramp_start)
    ramp = 0.0f;
  else if (chroma <= boost_ramp_end)
    ramp = (static_cast<float>(chroma) - boost_ramp_start_f) / boost_ramp_width;
  else
    ramp = 1.0f;
  // Where weight is 1 the node gets no boost; where it is 0 it gets the full k scaled by the ramp.
  const float d = ((1.0f - weight) * k) * ramp;
  const double chroma2 = std::max(chroma + static_cast<double>(d), 0.0);

  // Back from radians to milli-degrees, truncated toward zero.
  std::int64_t hue_i = static_cast<std::int64_t>(hue_rad * hue_half_turn / pi);
  std::int64_t cm = static_cast<std::int64_t>(chroma2 > percent_d ? full_scale_milli_d : chroma2 * milli);
  std::int64_t lm = static_cast<std::int64_t>(lightness * milli);
  cm = std::max<std::int64_t>(std::min<std::int64_t>(cm, full_scale_milli), 0);
  lm = std::max<std::int64_t>(std::min<std::int64_t>(lm, full_scale_milli), 0);
  // Chroma is limited so that low stays at or above 0 and high at or below full scale: lightness
  // 80000 gives off 60000, cm at most 40000, so high is 100000 and low 60000.
  const std::int64_t off = 2 * std::llabs(lm - half_scale_milli);
  if (cm + off > full_scale_milli) cm = full_scale_milli - off;
  // Adds enough whole turns to make a negative hue non-negative before the modulo; -1000 becomes
  // 359000.
  if (hue_i < 0) hue_i += (std::llabs(hue_i) / hue_turn_i) * hue_turn_i + hue_turn_i;
  hue_i %= hue_turn_i;

  const std::int64_t half = cm / 2;
  const std::int64_t low = lm - half;
  const std::int64_t high = lm + half;
  const std::int64_t sector = hue_i / hue_sector_i;
  const std::int64_t frac = hue_i - sector * hue_sector_i;
  // The middle channel moves linearly between low and high across a sector, rising in even sectors
  // and falling in odd ones; hue 30000 in sector 0 gives mid = (high + low) / 2.
  const std::int64_t x =
      sector % 2 == 0 ? frac * high + (hue_sector_i - frac) * low : (hue_sector_i - frac) * high + frac * low;
  const std::int64_t mid = x / hue_sector_i;
  // Thousandths of a percent to milli-codes, a factor of 2.56: full scale 100000 becomes 256000,
  // that is 256 codes, which unit() turns into 1.
  const std::int64_t hv = high * code_steps_milli / full_scale_milli;
  const std::int64_t mv = mid * code_steps_milli / full_scale_milli;
  const std::int64_t lv = low * code_steps_milli / full_scale_milli;
  std::int64_t out[3];
  // A hue exactly on a sector boundary falls into the lower branch, so 60000 still has red
  // highest.
  if (hue_i <= hue_sector_i)
    out[0] = hv, out[1] = mv, out[2] = lv;
  else if (hue_i <= 2 * hue_sector_i)
    out[0] = mv, out[1] = hv, out[2] = lv;
  else if (hue_i <= 3 * hue_sector_i)
    out[0] = lv, out[1] = hv, out[2] = mv;
  else if (hue_i <= 4 * hue_sector_i)
    out[0] = lv, out[1] = mv, out[2] = hv;
  else if (hue_i <= 5 * hue_sector_i)
    out[0] = mv, out[1] = lv, out[2] = hv;
  else
    out[0] = hv, out[1] = lv, out[2] = mv;
  // Milli-codes to a fraction of 255; anything above 255 codes becomes 1.
  auto unit = [](std::int64_t v) {
    const double scaled = static_cast<double>(v) * milli_to_unit;
    return static_cast<float>(scaled > code_max_d ? 1.0 : scaled / code_max_d);
  };
  return {alpha255 / code_max, unit(out[0]), unit(out[1]), unit(out[2])};
}

}  // namespace

bool mix_settings::same_as(const mix_settings& o) const {
  for (std::size_t i = 0; i < lut_slot_count; ++i)
    if (member[i] != o.member[i] || mix_mode[i] != o.mix_mode[i] || !same_bits(intensity[i], o.intensity[i]))
      return false;
  return same_bits(master_average, o.master_average) && same_bits(master_all, o.master_all) &&
         same_bits(protect_skin, o.protect_skin) && same_bits(boost_skin, o.boost_skin) &&
         same_bits(skin_hue, o.skin_hue);
}

// The boost is whole chroma points, truncated toward zero: b = 0.33 gives 13, b = -0.33 gives -13.
void make_boost_table(float b, const float* extreme, argb_float* out) {
  const float k = static_cast<float>(static_cast<std::int32_t>(b * boost_full_chroma));
  for (std::size_t n = 0; n < lut_node_count; ++n) out[n] = boost_node(identity_node(n), extreme[n], k);
}

void mix_lut_tables(const mix_tables& t, const mix_settings& s, argb_float* mixed) {
  // Every group adds its slots' offsets from identity to this start, so a weight of 0 leaves
  // identity.
  for (std::size_t n = 0; n < lut_node_count; ++n) mixed[n] = identity_node(n);

  const float a = s.master_average;
  const float m_all = s.master_all;
  float sum = 0.0f;
  for (std::size_t i = 0; i < lut_slot_count; ++i)
    if (s.member[i] && s.mix_mode[i] == mix_mode::average) sum += std::fabs(s.intensity[i] / percent);
  const float m = m_all / percent;

  if (sum > 0.0f) {
    // Average weights are normalised by the sum of absolute intensities: slots at 50 and 150 with
    // both masters at 100 give sum 2, w_all 0.5, and weights 0.25 and 0.75.
    const float w_all = ((a / percent) * m) / sum;
    for (std::size_t i = 0; i < lut_slot_count; ++i) {
      if (!s.member[i] || s.mix_mode[i] != mix_mode::average) continue;
      const float w = (s.intensity[i] / percent) * w_all;
      if (w == 0.0f) continue;
      const argb_float* slot = t.slots[i];
      for (std::size_t n = 0; n < lut_node_count; ++n) mixed[n] = mixed[n] + (slot[n] - identity_node(n)) * w;
    }
  }
  // Sum-mode slots are not normalised; each adds its offset scaled only by its intensity and
  // master_all.
  for (std::size_t i = 0; i < lut_slot_count; ++i) {
    if (!s.member[i] || s.mix_mode[i] != mix_mode::sum) continue;
    const float w = (s.intensity[i] / percent) * m;
    if (w == 0.0f) continue;
    const argb_float* slot = t.slots[i];
    for (std::size_t n = 0; n < lut_node_count; ++n) mixed[n] = (slot[n] - identity_node(n)) * w + mixed[n];
  }
  // The clamp comes after both groups, so intermediate sums may leave [0, 1].
  for (std::size_t n = 0; n < lut_node_count; ++n) mixed[n] = clamp01(mixed[n]);

  const float b = s.boost_skin / percent;
  const float h = s.skin_hue / percent;
  // The skin table is built from identity separately, so that Protect below can blend towards it.
  std::vector<argb_float> skin(lut_node_count);
  for (std::size_t n = 0; n < lut_node_count; ++n) skin[n] = identity_node(n);
  const float* extreme = t.select_skintones_extreme;
  // Boost and Hue each count only when their control is at least 0.001 away from zero.
  if (std::fabs(b) >= skin_control_off) {
    std::vector<argb_float> boost(lut_node_count);
    make_boost_table(b, extreme, boost.data());
    for (std::size_t n = 0; n < lut_node_count; ++n)
      skin[n] = clamp01(skin[n] + (boost[n] - identity_node(n)));
  }
  if (std::fabs(h) >= skin_control_off) {
    // The sign of the hue control picks the target table; its offset is damped by (1 - extreme)
    // before the weight is applied.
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

  // Protect blends mixed towards skin by 1 - k, where k runs from 1 at p = 0 to the soft mask at p
  // = 0.5 and to the extreme mask at p = 1; where k is 1 the mix is kept, where 0 the node becomes
  // the skin table.
  const float p = s.protect_skin / percent;
  if (p >= skin_control_off) {
    const float* soft = t.select_skintones;
    for (std::size_t n = 0; n < lut_node_count; ++n) {
      float k;
      if (p <= protect_half) {
        const float u = p + p;
        // Example: p = 0.25 gives u = 0.5 and k = 0.5 + 0.5 * soft[n].
        k = 1.0f * (1.0f - u) + soft[n] * u;
      } else {
        const float u = (p - protect_half) + (p - protect_half);
        k = soft[n] * (1.0f - u) + extreme[n] * u;
      }
      mixed[n] = (skin[n] - mixed[n]) * (1.0f - k) + mixed[n];
    }
  }
}

}  // namespace kv1
