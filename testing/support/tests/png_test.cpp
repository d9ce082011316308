// PNG files: 32-bit pixels come back as written, pictures of other formats read as ARGB,
// and what is not a readable PNG reads as nothing.
#include <kv1_test_env.h>
#include <kv1_test_files.h>
#include <kv1_test_png.h>

#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>

namespace kv1::test {
namespace {

TEST(TestPng, PremultipliedPixelsRoundTripExactly) {
  temp_folder dir;
  // Opaque, fully transparent and half-transparent pixels (colour premultiplied), on rows
  // and columns that differ, so a swapped or shifted row shows.
  argb_image image(3, 2);
  image.at(0, 0) = 0xFFFF0000u;
  image.at(1, 0) = 0xFF00FF00u;
  image.at(2, 0) = 0x00000000u;
  image.at(0, 1) = 0x80400020u;
  image.at(1, 1) = 0xFF0000FFu;
  image.at(2, 1) = 0x01010000u;
  const std::string path = dir / "round.png";
  ASSERT_TRUE(write_png(image, path));
  const std::optional<argb_image> back = read_png(path);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->width, 3);
  EXPECT_EQ(back->height, 2);
  EXPECT_EQ(back->pixels, image.pixels);
}

TEST(TestPng, APictureWithoutAlphaReadsOpaque) {
  temp_folder dir;
  const std::string path = dir / "rgb.png";
  {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> rgb(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2, 1), &cairo_surface_destroy);
    cairo_t* cr = cairo_create(rgb.get());
    cairo_set_source_rgb(cr, 0.0, 0.0, 1.0);
    cairo_paint(cr);
    cairo_rectangle(cr, 1, 0, 1, 1);
    cairo_set_source_rgb(cr, 1.0, 1.0, 0.0);
    cairo_fill(cr);
    cairo_destroy(cr);
    ASSERT_EQ(cairo_surface_write_to_png(rgb.get(), path.c_str()), CAIRO_STATUS_SUCCESS);
  }
  const std::optional<argb_image> back = read_png(path);
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->pixels.size(), 2u);
  EXPECT_EQ(back->at(0, 0), 0xFF0000FFu);
  EXPECT_EQ(back->at(1, 0), 0xFFFFFF00u);
}

TEST(TestPng, WhatIsNotAReadablePngReadsAsNothing) {
  temp_folder dir;
  write_text(dir / "text.png", "not a picture");
  write_text(dir / "empty.png", "");
  for (const std::string name : {"missing.png", "text.png", "empty.png"}) {
    EXPECT_FALSE(read_png(dir / name).has_value()) << name;
  }
  EXPECT_FALSE(write_png(argb_image(1, 1), dir / "no-such-folder/out.png"));
}

}  // namespace
}  // namespace kv1::test
