// Turning preview images into opaque 8-bit display pixels, one row at a time.
#pragma once

#include <kv1/image.h>

#include <cstdint>

namespace kv1 {

// Byte order of a destination pixel (the toolkit's pixel formats, in the same order).
enum class display_order : std::uint8_t { argb = 0, rgba = 1, abgr = 2, bgra = 3 };

// Whether images of this format can be shown: every format with pixels (0 to 6).
bool is_displayable_format(std::uint32_t format);

// Writes pixels 0 .. width - 1 of display row y from the image: the image's row y counted
// from the top, so a bottom-up image shows the right way up. Every pixel is opaque; the
// source alpha is ignored. A channel becomes a byte by truncation towards zero, after
// clamping to 0 .. 255; NaN becomes 0. Formats without pixels write nothing.
void convert_display_row(const image& source, std::uint64_t y, std::uint8_t* destination,
                         display_order order);

// The largest scale at which content of w x h fits a rectangle of W x H, decided along the
// content's longer side first.
double fit_scale(double w, double h, double W, double H);

}  // namespace kv1
