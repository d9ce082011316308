/*
 * Converts between PNG files and argb_image through cairo image surfaces. read_png has cairo
 * decode the file, paints the result into a new ARGB32 surface and copies each row out. write_png
 * copies each row into a new ARGB32 surface and has cairo encode it. Rows are copied one at a time
 * because a surface's stride can be larger than width × 4 bytes. Both functions hold their
 * surfaces in surface_ptr, so each early return destroys them.
 */
#include <kv1_test_png.h>

#include <cairo.h>

#include <cstring>
#include <memory>

namespace kv1::test {

namespace {
using surface_ptr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
}  // namespace

std::optional<argb_image> read_png(const std::string& path) {
  // A failed load still returns a surface, in an error state, so the status is checked rather than
  // a null pointer.
  surface_ptr png(cairo_image_surface_create_from_png(path.c_str()), &cairo_surface_destroy);
  if (cairo_surface_status(png.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  // Whatever the PNG's own format, draw it into 32-bit ARGB.
  const int w = cairo_image_surface_get_width(png.get());
  const int h = cairo_image_surface_get_height(png.get());
  surface_ptr argb(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), &cairo_surface_destroy);
  if (cairo_surface_status(argb.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  cairo_t* cr = cairo_create(argb.get());
  cairo_set_source_surface(cr, png.get(), 0, 0);
  // SOURCE replaces the destination pixels instead of blending over them, so the decoded alpha is
  // copied unchanged.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Flushing makes sure the drawing is finished in memory before the data pointer is read.
  cairo_surface_flush(argb.get());

  argb_image image(w, h);
  const unsigned char* data = cairo_image_surface_get_data(argb.get());
  const int stride = cairo_image_surface_get_stride(argb.get());
  // Each row copies w × 4 bytes from offset y × stride into offset y × w of the packed pixel
  // vector.
  for (int y = 0; y < h; ++y)
    std::memcpy(image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w), data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride),
                static_cast<std::size_t>(w) * 4);
  return image;
}

bool write_png(const argb_image& image, const std::string& path) {
  surface_ptr out(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height),
                  &cairo_surface_destroy);
  if (cairo_surface_status(out.get()) != CAIRO_STATUS_SUCCESS) return false;
  // Flush before writing the bytes directly; mark_dirty afterwards tells cairo they changed before
  // it encodes them.
  cairo_surface_flush(out.get());
  unsigned char* data = cairo_image_surface_get_data(out.get());
  const int stride = cairo_image_surface_get_stride(out.get());
  for (int y = 0; y < image.height; ++y)
    std::memcpy(data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride),
                image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width),
                static_cast<std::size_t>(image.width) * 4);
  cairo_surface_mark_dirty(out.get());
  return cairo_surface_write_to_png(out.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace kv1::test
