// Generates src/skintone_codes.h: the built-in skin-tone masks and hue target tables as small
// integer codes. Run it after changing the model below and check the output in:
//
//   ninja -C build-dev kv1_make_skin_data
//   build-dev/product/engine/kv1_make_skin_data > product/engine/src/skintone_codes.h
//
// The ctest kv1_engine_skin_data_is_generated fails while the checked-in file differs.
//
// Masks S (select_skintones) and E (select_skintones_extreme), codes in 1/255.
// Every grid node c = (r, g, b) / 16 is described by
// - its lightness Y = 0.299 R + 0.587 G + 0.114 B (Rec. 601 luma);
// - its point in the opponent chroma plane, x = R - (G + B) / 2, y = sqrt(3) / 2 (G - B):
//   hue = atan2(y, x) in degrees (red 0, yellow 60, blue -120), chroma = hypot(x, y);
// - its saturation = chroma / f(Y), f(Y) = f0 + (1 - f0) (4 Y (1 - Y))^fp: near black and
//   near white the same chroma counts for more, so that one saturation floor fits dark, mid
//   and pale skin tones alike.
// Skin tones are the region of hue in [hue_low, hue_high], lightness in [light_low,
// light_high] and saturation in [sat_low, sat_high(Y)], sat_high(Y) = k0 + k1 clamp(Y).
// A node's distance from that region has five parts, each 0 inside it:
// - hue: with a = the angle from the nearer hue edge (0 inside the hue range),
//   saturation x sin(a), the sideways offset from the edge;
// - too little saturation: sat_low - saturation x cos(a) when positive, so a grey lies
//   sat_low away and a colour across grey from skin tones lies further still;
// - too much saturation: saturation x cos(a) - sat_high(Y) when positive;
// - too dark: light_low - Y, too light: Y - light_high, when positive.
// Each part is divided by its weight; d is the root of the sum of squares, a smooth field
// that is 0 exactly on the skin region and grows with the distance in hue, saturation and
// lightness. A mask is min(1, d)^gamma, stored rounded up to the next 1/255, so that only
// nodes of the skin region store 0 and every other node at least 1/255.
// Every grey within the lightness range lies sat_low from skin tones, so the neutral axis
// stays high in both masks (S 0.87 from dark grey to light grey, rising to 0.89 at black
// and 0.98 at white).
// S and E share the region, so they are 0 on the same nodes. E weighs the distance towards
// grey more loosely and rises more slowly near skin tones (gamma), so it reaches further
// around them (mid-grey 0.78 in E against 0.87 in S); it weighs lightness and too much
// saturation more strictly (black, white and pure red lie further from skin in E).
// The region bounds, weights and exponents were fitted once so that the reference rows of
// the product's look (black, mid-grey, white, pure red, the skin and blue nodes) and the
// node counts come out of the model; the generator computes every code from the model
// alone and then checks those rows, counts and the zero region, failing when one does not
// hold.
//
// Hue targets, codes in 1/256 of green: "gelbsucht" raises green around (16, 11, 9),
// "sonnenbrand" lowers it around (14, 11, 9); a Gaussian bump over a constant floor, on every
// node off the plane g = 16 (raise) or g = 0 (lower), never past 255/256 or below 0; each peak
// node is the single largest change. Their reference rows are set exactly, and the generator
// checks these properties too.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int edge = 17;
constexpr int count = edge * edge * edge;

struct node {
  int r, g, b;
};
node at(int n) { return {n / (edge * edge), (n / edge) % edge, n % edge}; }
int index(int r, int g, int b) { return (r * edge + g) * edge + b; }

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "make_skin_data: %s\n", what);
  std::exit(1);
}

// The mask model; see the file header.
constexpr double pi = 3.14159265358979323846;

struct skin_region {
  double hue_low, hue_high;  // degrees
  double sat_low;            // saturation floor
  double k0, k1;             // saturation ceiling k0 + k1 clamp(Y)
  double light_low, light_high;
  double f0, fp;  // f(Y) = f0 + (1 - f0) (4 Y (1 - Y))^fp
};
constexpr skin_region region{-21.24, 62.1, 0.2109, 0.5159, 0.2145, 0.0746, 0.862, 0.8432, 2.34};

struct mask_shape {
  double hue, too_grey, too_saturated, too_dark, too_light;  // weights
  double gamma;
};
constexpr mask_shape shape_s{0.4366, 0.2435, 0.956, 0.44, 0.31, 0.9492};
constexpr mask_shape shape_e{0.4375, 0.269, 0.8756, 0.144, 0.233, 1.013};

// The five parts of a node's distance from the skin region, unweighted.
struct offsets {
  double hue, too_grey, too_saturated, too_dark, too_light;
  bool skin() const {
    return hue == 0 && too_grey == 0 && too_saturated == 0 && too_dark == 0 && too_light == 0;
  }
};

offsets skin_offsets(const node& c) {
  const double r = c.r / 16.0, g = c.g / 16.0, b = c.b / 16.0;
  const double y_light = 0.299 * r + 0.587 * g + 0.114 * b;
  const double x = r - (g + b) / 2, y = std::sqrt(3.0) / 2 * (g - b);
  const double chroma = std::hypot(x, y);
  const double hue = std::atan2(y, x) * 180 / pi;
  const double f = region.f0 + (1 - region.f0) * std::pow(4 * y_light * (1 - y_light), region.fp);
  const double saturation = chroma / f;
  double angle = 0;  // from the nearer hue edge, degrees
  if (chroma > 0 && (hue < region.hue_low || hue > region.hue_high))
    angle =
        std::min(std::fmod(region.hue_low - hue + 720, 360.0), std::fmod(hue - region.hue_high + 720, 360.0));
  const double along = saturation * std::cos(angle * pi / 180);
  const double sat_high = region.k0 + region.k1 * std::clamp(y_light, region.light_low, region.light_high);
  offsets o;
  o.hue = saturation * std::sin(angle * pi / 180);
  o.too_grey = std::max(0.0, region.sat_low - along);
  o.too_saturated = std::max(0.0, along - sat_high);
  o.too_dark = std::max(0.0, region.light_low - y_light);
  o.too_light = std::max(0.0, y_light - region.light_high);
  return o;
}

// The mask value times 255, before rounding up.
double mask_value(const offsets& o, const mask_shape& w) {
  auto sq = [](double v) { return v * v; };
  const double d =
      std::sqrt(sq(o.hue / w.hue) + sq(o.too_grey / w.too_grey) + sq(o.too_saturated / w.too_saturated) +
                sq(o.too_dark / w.too_dark) + sq(o.too_light / w.too_light));
  return 255.0 * std::pow(std::min(d, 1.0), w.gamma);
}

struct masks {
  std::array<int, count> s{}, e{};
};

masks make_masks() {
  masks m;
  for (int n = 0; n < count; ++n) {
    const offsets o = skin_offsets(at(n));
    const double vs = mask_value(o, shape_s), ve = mask_value(o, shape_e);
    // A value within a hair of a code boundary could round differently with another
    // maths library; the fitted model keeps every value well clear of one.
    for (double v : {vs, ve})
      if (v > 0 && v < 255 && std::min(v - std::floor(v), std::ceil(v) - v) < 1e-9)
        fail("a mask value lies on a code boundary");
    m.s[n] = static_cast<int>(std::ceil(vs));
    m.e[n] = static_cast<int>(std::ceil(ve));
    if ((m.s[n] == 0) != o.skin() || (m.e[n] == 0) != o.skin())
      fail("a mask is 0 off the skin region or above 0 on it");
  }
  return m;
}

void check_masks(const masks& m) {
  int zeros = 0, s_ones = 0, e_ones = 0, e_at_or_below = 0;
  int rmin = 99, rmax = -1, gmin = 99, gmax = -1, bmin = 99, bmax = -1;
  for (int n = 0; n < count; ++n) {
    if ((m.s[n] == 0) != (m.e[n] == 0)) fail("masks are not zero on the same nodes");
    if (m.s[n] < 0 || m.s[n] > 255 || m.e[n] < 0 || m.e[n] > 255) fail("code out of range");
    if (m.s[n] == 0) {
      ++zeros;
      const node c = at(n);
      rmin = std::min(rmin, c.r), rmax = std::max(rmax, c.r);
      gmin = std::min(gmin, c.g), gmax = std::max(gmax, c.g);
      bmin = std::min(bmin, c.b), bmax = std::max(bmax, c.b);
    }
    s_ones += m.s[n] == 255;
    e_ones += m.e[n] == 255;
    e_at_or_below += m.e[n] <= m.s[n];
  }
  if (zeros != 643) fail("zero count");
  if (rmin != 3 || rmax != 16 || gmin != 0 || gmax != 14 || bmin != 0 || bmax != 13)
    fail("zero region is not the box r 3..16, g 0..14, b 0..13");
  if (s_ones != 2087 || e_ones != 2038) fail("count of ones");
  if (e_at_or_below != 4794) fail("E at or below S");
  struct row {
    node c;
    int s, e;
  };
  const row rows[] = {
      {{14, 10, 8}, 0, 0},   {{12, 8, 6}, 0, 0},    {{10, 7, 5}, 0, 0},     {{4, 8, 14}, 255, 255},
      {{0, 0, 0}, 227, 240}, {{8, 8, 8}, 223, 200}, {{16, 0, 0}, 132, 138}, {{16, 16, 16}, 249, 251},
  };
  for (const row& w : rows) {
    const int n = index(w.c.r, w.c.g, w.c.b);
    if (m.s[n] != w.s || m.e[n] != w.e) fail("a reference row of the masks does not hold");
  }
}

// Green change in 1/256 on every node: a floor plus a Gaussian bump at `peak`, the reference
// rows set exactly, every other node one step below the peak at most, and `limit(n)` the
// largest change the node can take.
template <class Limit>
std::array<int, count> make_green_change(node peak, int peak_code, double floor_code, double sigma2,
                                         std::vector<std::pair<int, int>> rows, Limit limit) {
  std::array<int, count> out{};
  for (int n = 0; n < count; ++n) {
    const node c = at(n);
    const double dr = c.r - peak.r, dg = c.g - peak.g, db = c.b - peak.b;
    const double x = dr * dr + dg * dg + 4.0 * db * db;
    const double v = floor_code + (peak_code - floor_code) * std::exp(-x / (2.0 * sigma2));
    out[n] = std::min(int(std::lround(v)), peak_code - 1);
  }
  out[index(peak.r, peak.g, peak.b)] = peak_code;
  for (auto [n, code] : rows) out[n] = code;
  for (int n = 0; n < count; ++n) out[n] = std::min(out[n], limit(at(n)));
  return out;
}

void check_green(const std::array<int, count>& change, node peak, int flat_plane) {
  const int p = index(peak.r, peak.g, peak.b);
  for (int n = 0; n < count; ++n) {
    const node c = at(n);
    if (c.g == flat_plane ? change[n] != 0 : change[n] < 1) fail("green change off its plane");
    if (n != p && change[n] >= change[p]) fail("peak is not the single largest change");
  }
}

void print(const char* name, const std::array<int, count>& codes) {
  std::printf("inline constexpr std::uint8_t %s[%d] = {", name, count);
  for (int n = 0; n < count; ++n) std::printf("%s%d,", n % 32 == 0 ? "\n" : "", codes[n]);
  std::printf("\n};\n\n");
}

}  // namespace

int main() {
  const masks m = make_masks();
  check_masks(m);

  const auto raise = make_green_change({16, 11, 9}, 42, 16.0, 96.0,
                                       {{index(0, 0, 0), 17}, {index(8, 8, 8), 33}, {index(14, 10, 8), 40}},
                                       [](const node& c) { return c.g == 16 ? 0 : 255 - 16 * c.g; });
  check_green(raise, {16, 11, 9}, 16);
  const auto lower = make_green_change(
      {14, 11, 9}, 25, 12.0, 96.0, {{index(8, 8, 8), 20}, {index(14, 10, 8), 24}, {index(16, 16, 16), 19}},
      [](const node& c) { return 16 * c.g; });
  check_green(lower, {14, 11, 9}, 0);

  std::printf(
      "// Generated by product/engine/tools/make_skin_data.cpp; do not edit.\n"
      "// Skin-tone masks in 1/255 and green changes of the hue targets in 1/256, grid order.\n"
      "#pragma once\n\n#include <cstdint>\n\nnamespace kv1::skin_codes {\n\n");
  print("select_skintones", m.s);
  print("select_skintones_extreme", m.e);
  print("gelbsucht_green_raise", raise);
  print("sonnenbrand_green_lower", lower);
  std::printf("}  // namespace kv1::skin_codes\n");
  return 0;
}
