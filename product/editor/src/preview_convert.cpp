#include <kv1/preview_convert.h>

#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kv1 {

namespace {

// Byte scale factors of the integer formats, applied in single precision.
constexpr float argb16_to_byte = 1.0f / 256.0f;       // 65535 -> 255.99
constexpr float argb15_to_byte = 0.007781982421875f;  // 255 / 32768: 32768 -> 255
constexpr float float_to_byte = 255.0f;               // 1.0 -> 255, 0.999 -> 254

// Truncation towards zero, held to the byte range; NaN fails the first test and gives 0.
inline std::uint8_t to_byte(float scaled) {
  const float held = scaled > 0.0f ? (scaled < 255.0f ? scaled : 255.0f) : 0.0f;
  return static_cast<std::uint8_t>(static_cast<int>(held));
}

// Positions of the opaque alpha byte and of red, green and blue in a destination pixel.
struct order_slots {
  int a, r, g, b;
};
constexpr order_slots slots_of(display_order order) {
  switch (order) {
    case display_order::argb:
      return {0, 1, 2, 3};
    case display_order::rgba:
      return {3, 0, 1, 2};
    case display_order::abgr:
      return {0, 3, 2, 1};
    case display_order::bgra:
      return {3, 2, 1, 0};
  }
  return {0, 1, 2, 3};
}

// Channel positions of red, green and blue within a source pixel of each layout.
struct layout {
  int r, g, b;
};
constexpr layout argb_layout{1, 2, 3};
constexpr layout rgba_layout{0, 1, 2};

// One row, with the pixel orders fixed at compile time: one pass, no per-pixel decisions.
template <class T, layout L, display_order O, class ToByte>
void convert_row(const std::uint8_t* row, std::uint64_t width, std::uint8_t* d, ToByte to) {
  constexpr order_slots s = slots_of(O);
  for (std::uint64_t x = 0; x < width; ++x) {
    T px[4];
    std::memcpy(px, row + x * sizeof px, sizeof px);  // rows need not be aligned for T
    std::uint8_t out[4];
    out[s.a] = 255;
    out[s.r] = to(px[L.r]);
    out[s.g] = to(px[L.g]);
    out[s.b] = to(px[L.b]);
    std::memcpy(d + x * 4, out, 4);
  }
}

#if defined(__SSE2__)
// The source channel that destination byte `byte` shows; the alpha byte takes red, and is
// set to 255 afterwards.
constexpr int source_channel(order_slots s, layout l, int byte) {
  return byte == s.r ? l.r : byte == s.g ? l.g : byte == s.b ? l.b : l.r;
}

// Float rows four pixels at a time, with the product by 255 in single precision and the
// truncation of to_byte: max against 0 gives 0 for NaN (the instruction returns its second
// operand then), min against 255 holds the top, and the conversion truncates. The channels
// are put in destination order before they are narrowed; the alpha byte is then forced to
// 255. Pixels past the last group of four go through convert_row.
template <layout L, display_order O, class ToByte>
void convert_float_row(const std::uint8_t* row, std::uint64_t width, std::uint8_t* d, ToByte to) {
  constexpr order_slots s = slots_of(O);
  constexpr int pick = _MM_SHUFFLE(source_channel(s, L, 3), source_channel(s, L, 2), source_channel(s, L, 1),
                                   source_channel(s, L, 0));
  const __m128 scale = _mm_set1_ps(float_to_byte);
  const __m128 zero = _mm_setzero_ps();
  const __m128 top = _mm_set1_ps(255.0f);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFFu << (8 * s.a)));
  std::uint64_t x = 0;
  for (; x + 4 <= width; x += 4) {
    __m128i q[4];
    for (int i = 0; i < 4; ++i) {
      __m128 p = _mm_loadu_ps(reinterpret_cast<const float*>(row + (x + i) * 16));
      p = _mm_shuffle_ps(p, p, pick);
      p = _mm_min_ps(_mm_max_ps(_mm_mul_ps(p, scale), zero), top);
      q[i] = _mm_cvttps_epi32(p);
    }
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x * 4), _mm_or_si128(bytes, alpha));
  }
  convert_row<float, L, O>(row + x * 16, width - x, d + x * 4, to);
}
#endif

template <class T, layout L, display_order O, class ToByte>
void convert_in_order(const std::uint8_t* row, std::uint64_t width, std::uint8_t* d, ToByte to) {
#if defined(__SSE2__)
  if constexpr (std::is_same_v<T, float>) {
    convert_float_row<L, O>(row, width, d, to);
    return;
  }
#endif
  convert_row<T, L, O>(row, width, d, to);
}

template <class T, layout L, class ToByte>
void convert(const std::uint8_t* row, std::uint64_t width, std::uint8_t* d, display_order order, ToByte to) {
  switch (order) {
    case display_order::argb:
      convert_in_order<T, L, display_order::argb>(row, width, d, to);
      break;
    case display_order::rgba:
      convert_in_order<T, L, display_order::rgba>(row, width, d, to);
      break;
    case display_order::abgr:
      convert_in_order<T, L, display_order::abgr>(row, width, d, to);
      break;
    case display_order::bgra:
      convert_in_order<T, L, display_order::bgra>(row, width, d, to);
      break;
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
      convert<std::uint8_t, argb_layout>(row, w, destination, order, u8);
      break;
    case argb16:
      convert<std::uint16_t, argb_layout>(row, w, destination, order, u16_by(argb16_to_byte));
      break;
    case argb15:
      convert<std::uint16_t, argb_layout>(row, w, destination, order, u16_by(argb15_to_byte));
      break;
    case argb32f:
      convert<float, argb_layout>(row, w, destination, order, f32);
      break;
    case rgba8:
      convert<std::uint8_t, rgba_layout>(row, w, destination, order, u8);
      break;
    case rgba16:
      convert<std::uint16_t, rgba_layout>(row, w, destination, order, u16_by(argb16_to_byte));
      break;
    case rgba32f:
      convert<float, rgba_layout>(row, w, destination, order, f32);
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
