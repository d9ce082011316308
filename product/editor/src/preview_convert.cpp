#include <kv1/preview_convert.h>

#include <cstring>

namespace kv1 {

namespace {

// Byte scale factors of the integer formats, applied in single precision.
constexpr float argb16_to_byte = 1.0f / 256.0f;       // 65535 -> 255.99
constexpr float argb15_to_byte = 0.007781982421875f;  // 255 / 32768: 32768 -> 255
constexpr float float_to_byte = 255.0f;               // 1.0 -> 255, 0.999 -> 254

// Truncation towards zero, held to the byte range; NaN fails the first test and gives 0.
inline std::uint8_t to_byte(float scaled) {
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<std::uint8_t>(scaled);
}

inline void store(std::uint8_t* d, display_order order, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  switch (order) {
    case display_order::argb:
      d[0] = 255;
      d[1] = r;
      d[2] = g;
      d[3] = b;
      break;
    case display_order::rgba:
      d[0] = r;
      d[1] = g;
      d[2] = b;
      d[3] = 255;
      break;
    case display_order::abgr:
      d[0] = 255;
      d[1] = b;
      d[2] = g;
      d[3] = r;
      break;
    case display_order::bgra:
      d[0] = b;
      d[1] = g;
      d[2] = r;
      d[3] = 255;
      break;
  }
}

// Channel positions of red, green and blue within a pixel of each layout.
struct layout {
  int r, g, b;
};
constexpr layout argb_layout{1, 2, 3};
constexpr layout rgba_layout{0, 1, 2};

template <class T, class ToByte>
void convert(const std::uint8_t* row, std::uint64_t width, std::uint8_t* d, display_order order, layout l,
             ToByte to) {
  for (std::uint64_t x = 0; x < width; ++x, d += 4) {
    T px[4];
    std::memcpy(px, row + x * sizeof px, sizeof px);  // rows need not be aligned for T
    store(d, order, to(px[l.r]), to(px[l.g]), to(px[l.b]));
  }
}

}  // namespace

bool is_displayable_format(std::uint32_t format) { return format <= rgba32f; }

void convert_display_row(const image& source, std::uint64_t y, std::uint8_t* destination,
                         display_order order) {
  if (source.pixels == nullptr || y >= source.height) return;
  const std::uint8_t* row = source.row(y);
  const std::uint64_t w = source.width;
  auto u8 = [](std::uint8_t v) { return v; };
  auto u16_by = [](float factor) {
    return [factor](std::uint16_t v) { return to_byte(static_cast<float>(v) * factor); };
  };
  auto f32 = [](float v) { return to_byte(v * float_to_byte); };
  switch (source.format) {
    case argb8:
      convert<std::uint8_t>(row, w, destination, order, argb_layout, u8);
      break;
    case argb16:
      convert<std::uint16_t>(row, w, destination, order, argb_layout, u16_by(argb16_to_byte));
      break;
    case argb15:
      convert<std::uint16_t>(row, w, destination, order, argb_layout, u16_by(argb15_to_byte));
      break;
    case argb32f:
      convert<float>(row, w, destination, order, argb_layout, f32);
      break;
    case rgba8:
      convert<std::uint8_t>(row, w, destination, order, rgba_layout, u8);
      break;
    case rgba16:
      convert<std::uint16_t>(row, w, destination, order, rgba_layout, u16_by(argb16_to_byte));
      break;
    case rgba32f:
      convert<float>(row, w, destination, order, rgba_layout, f32);
      break;
    default:
      break;
  }
}

double fit_scale(double w, double h, double W, double H) {
  if (w <= 0 || h <= 0) return 1.0;
  double s;
  if (w > h) {
    s = W / w;
    if (s * h > H) s = H / h;
  } else {
    s = H / h;
    if (s * w > W) s = W / w;
  }
  return s;
}

}  // namespace kv1
