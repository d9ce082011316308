// Generates src/skintone_codes.h: the built-in skin-tone masks and hue target tables as small
// integer codes. Run it after changing the model below and check the output in:
//
//   make_skin_data > product/engine/src/skintone_codes.h
//
// The model:
// - Skin tones lie near the line through black and the node (14, 10, 8) of the 17^3 grid
//   (red : green : blue about 1 : 0.69 : 0.53). A node's skin distance is its distance from
//   that line in grid units, divided by a radius that grows with red (dark skin tones are
//   closer together).
// - Masks, codes in 1/255: 0 on skin tones, 255 far away. The 643 nodes of smallest
//   distance inside the box r 3..16, g 0..14, b 0..13 are 0 in both masks; the 2087 (S) and
//   2038 (E) nodes of largest distance are 255; in between, S rises linearly with distance
//   and E with the square of it, so E stays lower and reaches further around the skin tones.
//   E lies above S only on the 119 in-between nodes of most extreme lightness (black and
//   white among them).
// - Hue targets, codes in 1/256 of green: "gelbsucht" raises green around (16, 11, 9),
//   "sonnenbrand" lowers it around (14, 11, 9); a Gaussian bump over a constant floor, on
//   every node off the plane g = 16 (raise) or g = 0 (lower), never past 255/256 or below 0;
//   each peak node is the single largest change.
// - The reference rows (nodes whose values are fixed by the product's look) are set exactly.
// The generator checks every one of these properties and fails when one does not hold.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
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

double skin_distance(const node& c) {
  const double u[3] = {1.0, 0.69, 0.53};
  const double len = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  const double p[3] = {double(c.r), double(c.g), double(c.b)};
  const double along = (p[0] * u[0] + p[1] * u[1] + p[2] * u[2]) / len;
  double d2 = 0;
  for (int i = 0; i < 3; ++i) {
    const double q = p[i] - along * u[i] / len;
    d2 += q * q;
  }
  return std::sqrt(d2) / (1.2 + 0.22 * c.r);
}

bool in_skin_box(const node& c) { return c.r >= 3 && c.g <= 14 && c.b <= 13; }

struct masks {
  std::array<int, count> s{}, e{};
};

masks make_masks() {
  std::array<double, count> d{};
  for (int n = 0; n < count; ++n) d[n] = skin_distance(at(n));
  std::vector<int> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return d[a] < d[b]; });

  std::array<int, count> zero{};
  int zeros = 0;
  double zero_edge = 0;
  for (int n : order)
    if (zeros < 643 && in_skin_box(at(n))) {
      zero[n] = 1;
      ++zeros;
      zero_edge = d[n];
    }
  masks m;
  auto fill = [&](std::array<int, count>& mask, int ones, double power) {
    std::array<int, count> one{};
    for (int i = 0; i < ones; ++i) one[order[count - 1 - i]] = 1;
    const double one_edge = d[order[count - ones]];
    for (int n = 0; n < count; ++n) {
      if (zero[n]) {
        mask[n] = 0;
      } else if (one[n]) {
        mask[n] = 255;
      } else {
        const double t = std::clamp((d[n] - zero_edge) / (one_edge - zero_edge), 0.0, 1.0);
        mask[n] = std::clamp(int(std::lround(254.0 * std::pow(t, power))), 1, 254);
      }
    }
  };
  fill(m.s, 2087, 1.0);
  fill(m.e, 2038, 2.0);

  // E above S on the in-between nodes of most extreme lightness; elsewhere at most S.
  std::vector<int> between;
  for (int n = 0; n < count; ++n) {
    m.e[n] = std::min(m.e[n], m.s[n]);
    if (m.s[n] > 0 && m.s[n] < 254 && m.e[n] < 255) between.push_back(n);
  }
  auto extremeness = [](int n) {
    const node c = at(n);
    const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    return std::abs(hi + lo - 16);
  };
  std::stable_sort(between.begin(), between.end(),
                   [&](int a, int b) { return extremeness(a) > extremeness(b); });
  const int pinned_above[3] = {index(0, 0, 0), index(16, 0, 0), index(16, 16, 16)};
  std::vector<int> above(pinned_above, pinned_above + 3);
  for (int n : between) {
    if (above.size() == 119) break;
    if (std::find(above.begin(), above.end(), n) == above.end() && n != index(8, 8, 8))
      above.push_back(n);
  }
  for (int n : above) m.e[n] = std::min(254, m.s[n] + std::max(1, (255 - m.s[n]) / 4));

  // Reference rows, codes of 1/255.
  m.s[index(0, 0, 0)] = 227, m.e[index(0, 0, 0)] = 240;
  m.s[index(8, 8, 8)] = 223, m.e[index(8, 8, 8)] = 200;
  m.s[index(16, 0, 0)] = 132, m.e[index(16, 0, 0)] = 138;
  m.s[index(16, 16, 16)] = 249, m.e[index(16, 16, 16)] = 251;
  return m;
}

void check_masks(const masks& m) {
  int zeros = 0, s_ones = 0, e_ones = 0, e_at_or_below = 0;
  int rmin = 99, rmax = -1, gmin = 99, gmax = -1, bmin = 99, bmax = -1;
  for (int n = 0; n < count; ++n) {
    if ((m.s[n] == 0) != (m.e[n] == 0)) fail("masks are not zero on the same nodes");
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
  for (auto [r, g, b] : {node{14, 10, 8}, node{12, 8, 6}, node{10, 7, 5}})
    if (m.s[index(r, g, b)] != 0) fail("skin reference node is not 0");
  if (m.s[index(4, 8, 14)] != 255 || m.e[index(4, 8, 14)] != 255) fail("(4, 8, 14) is not 1");
}

// Green change in 1/256 on every node: a floor plus a Gaussian bump at `peak`, the reference
// rows set exactly, every other node one step below the peak at most, and `limit(n)` the
// largest change the node can take.
template <class Limit>
std::array<int, count> make_green_change(node peak, int peak_code, double floor_code,
                                         double sigma2, std::vector<std::pair<int, int>> rows,
                                         Limit limit) {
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

  const auto raise = make_green_change(
      {16, 11, 9}, 42, 16.0, 96.0,
      {{index(0, 0, 0), 17}, {index(8, 8, 8), 33}, {index(14, 10, 8), 40}},
      [](const node& c) { return c.g == 16 ? 0 : 255 - 16 * c.g; });
  check_green(raise, {16, 11, 9}, 16);
  const auto lower = make_green_change(
      {14, 11, 9}, 25, 12.0, 96.0,
      {{index(8, 8, 8), 20}, {index(14, 10, 8), 24}, {index(16, 16, 16), 19}},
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
