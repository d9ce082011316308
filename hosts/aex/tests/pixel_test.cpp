// The per-pixel functions handed to the host's iteration: conversion to and from the
// component's float pixels.
#include <kv1/component.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "aex_handlers.h"

namespace {

// Hands back whatever colour it is told to, with the input's alpha, and records its input.
class fixed_output : public kv1::ccomponent_v1 {
 public:
  kv1::argb_float colour{};
  kv1::argb_float seen{};
  void process_pixel(std::int64_t, std::int64_t, const kv1::argb_float& in, kv1::argb_float& out) override {
    seen = in;
    out = {in.a, colour.r, colour.g, colour.b};
  }
};

TEST(ProcessPixel8, ScalesBothWaysAndPassesAlpha) {
  fixed_output c;
  const struct {
    A_u_char alpha;
    kv1::argb_float colour;
    PF_Pixel expected;
  } cases[] = {
      {255, {0, 1.0f, 0.0f, 0.5f}, {255, 255, 0, 127}},
      {0, {0, 1.0f, 1.0f, 1.0f}, {0, 255, 255, 255}},
      {128, {0, 0.2f, 0.4f, 0.6f}, {128, 51, 102, 153}},
      // Values the component should never produce still give defined bytes.
      {7, {0, std::numeric_limits<float>::quiet_NaN(), 1e30f, -2.0f}, {7, 0, 0, 2}},
  };
  for (const auto& t : cases) {
    c.colour = t.colour;
    PF_Pixel in{t.alpha, 10, 20, 30}, out{};
    EXPECT_EQ(kv1::aex::ProcessPixel8(&c, 3, 4, &in, &out), PF_Err_NONE);
    EXPECT_EQ(out.alpha, t.expected.alpha);
    EXPECT_EQ(out.red, t.expected.red);
    EXPECT_EQ(out.green, t.expected.green);
    EXPECT_EQ(out.blue, t.expected.blue);
  }
  PF_Pixel in{255, 255, 0, 51}, out{};
  kv1::aex::ProcessPixel8(&c, 0, 0, &in, &out);
  EXPECT_EQ(c.seen.a, 1.0f);
  EXPECT_EQ(c.seen.r, 1.0f);
  EXPECT_EQ(c.seen.g, 0.0f);
  EXPECT_FLOAT_EQ(c.seen.b, 0.2f);
}

TEST(ProcessPixel16, UsesThe32767ScaleBothWays) {
  fixed_output c;
  c.colour = {0, 1.0f, 0.0f, 0.5f};
  PF_Pixel16 in{32768, 32767, 0, 16384}, out{};
  EXPECT_EQ(kv1::aex::ProcessPixel16(&c, 0, 0, &in, &out), PF_Err_NONE);
  EXPECT_EQ(out.alpha, 32768) << "alpha 32768 comes back as 32768";
  EXPECT_EQ(out.red, 32767);
  EXPECT_EQ(out.green, 0);
  EXPECT_EQ(out.blue, 16383);
  EXPECT_EQ(c.seen.r, 32767 * 3.0518509e-5f);
  EXPECT_GT(c.seen.a, 1.0f);
}

// A component whose per-pixel operation fails the way a faulty one might.
class throwing_output : public kv1::ccomponent_v1 {
 public:
  bool out_of_memory = false;
  void process_pixel(std::int64_t, std::int64_t, const kv1::argb_float&, kv1::argb_float&) override {
    if (out_of_memory) throw std::bad_alloc();
    throw std::runtime_error("pixel");
  }
};

// The pixel functions run inside the host's iteration: an exception must end it with an
// error code and leave the output pixel alone, never unwind through the host.
TEST(ProcessPixel, ComponentExceptionBecomesAnErrorCode) {
  const struct {
    bool out_of_memory;
    PF_Err expected;
  } cases[] = {{false, PF_Err_INTERNAL_STRUCT_DAMAGED}, {true, PF_Err_OUT_OF_MEMORY}};
  for (const auto& t : cases) {
    throwing_output c;
    c.out_of_memory = t.out_of_memory;
    PF_Pixel in8{255, 1, 2, 3}, out8{9, 9, 9, 9};
    PF_Err err = PF_Err_NONE;
    EXPECT_NO_THROW(err = kv1::aex::ProcessPixel8(&c, 0, 0, &in8, &out8));
    EXPECT_EQ(err, t.expected);
    EXPECT_EQ((std::array<int, 4>{out8.alpha, out8.red, out8.green, out8.blue}),
              (std::array<int, 4>{9, 9, 9, 9}));

    PF_Pixel16 in16{32768, 1, 2, 3}, out16{9, 9, 9, 9};
    err = PF_Err_NONE;
    EXPECT_NO_THROW(err = kv1::aex::ProcessPixel16(&c, 0, 0, &in16, &out16));
    EXPECT_EQ(err, t.expected);
    EXPECT_EQ((std::array<int, 4>{out16.alpha, out16.red, out16.green, out16.blue}),
              (std::array<int, 4>{9, 9, 9, 9}));
  }
}

}  // namespace

namespace {

// Preview sizes: the longer side is capped at 1600 pixels and never enlarged.
TEST(AexPreview, SizesFollowTheLongerSide) {
  struct case_t {
    std::uint64_t w, h, pw, ph;
  };
  for (const case_t c : {case_t{1920, 1080, 1600, 900}, case_t{1080, 1920, 900, 1600},
                         case_t{1000, 500, 1000, 500}, case_t{4000, 4000, 1600, 1600}, case_t{0, 0, 0, 0}}) {
    std::vector<std::uint8_t> pixels(c.w * c.h * 4, 0x80);
    kv1::image source;
    source.pixels = pixels.empty() ? nullptr : pixels.data();
    source.width = c.w;
    source.height = c.h;
    source.row_bytes = c.w * 4;
    source.format = kv1::argb8;
    kv1::image preview;
    kv1::aex::MakePreviewImage(preview, source);
    EXPECT_EQ(preview.width, c.pw) << c.w << " x " << c.h;
    EXPECT_EQ(preview.height, c.ph) << c.w << " x " << c.h;
    EXPECT_EQ(preview.format, kv1::argb32f);
    if (c.pw != 0) {
      ASSERT_TRUE(preview.owns_pixels);
      const auto* last = reinterpret_cast<const kv1::argb_float*>(preview.row(c.ph - 1)) + (c.pw - 1);
      EXPECT_NEAR(last->r, 128.0f / 255.0f, 1e-5f);
    }
    // Rebuilding frees the old pixels (checked by the address sanitizer).
    kv1::aex::MakePreviewImage(preview, source);
    EXPECT_EQ(preview.width, c.pw);
  }
}

}  // namespace
