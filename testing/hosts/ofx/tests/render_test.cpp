// Frames rendered by the built bundle at the three depths, compared with the reference
// apply of a product component with the same state.
#include "fixture.h"

#include <cmath>
#include <limits>

namespace ofxtest {
namespace {

// One layout: channel depth, padding bytes at the end of each row, and whether source or output
// rows run bottom-up.
struct frame_case {
  int depth;
  int padding;
  bool source_bottom_up;
  bool output_bottom_up;
};

// A linear congruential sequence gives every channel (v>>8)%1000/999, a unit value in 0 to 1. At 8
// bits, unit 0.5 becomes round(127.5) = 128. At 32 bits, unit*1.2-0.1 spans -0.1 to 1.1, so float
// frames hold out-of-range values.
void fill(image_spec& img, unsigned seed) {
  const double full = img.depth == 8 ? 255 : img.depth == 16 ? 65535 : 1;
  unsigned v = seed;
  for (int y = img.bounds.y1; y < img.bounds.y2; ++y)
    for (int x = img.bounds.x1; x < img.bounds.x2; ++x)
      for (int ch = 0; ch < 4; ++ch) {
        v = v * 1103515245u + 12345u;
        const double unit = ((v >> 8) % 1000) / 999.0;
        img.set_channel(x, y, ch, img.depth == 32 ? unit * 1.2 - 0.1 : std::round(unit * full));
      }
}

// Bounds are 40 × 23 starting at -3,-2, and the window 0..33 × 1..19 lies strictly inside. Inside
// pixels must equal the reference apply exactly, and outside pixels must keep the output's earlier
// contents.
TEST_F(BundleTest, FramesEqualTheReferenceApplyAtEveryDepthAndLayout) {
  load_and_describe();
  const std::string saved = state_with_lut();
  reference_apply reference(saved);
  const frame_case cases[] = {{8, 0, false, false},
                              {8, 12, true, false},
                              {16, 0, false, true},
                              {16, 6, true, true},
                              {32, 0, false, false},
                              {32, 16, false, true},
                              // Row bytes that leave rows off the channel alignment.
                              {16, 3, false, false},
                              {16, 1, true, true},
                              {32, 5, true, false},
                              {32, 2, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "depth " << c.depth << " padding " << c.padding << " bottom-up "
                                      << c.source_bottom_up << c.output_bottom_up);
    auto inst = create_instance(saved);
    const OfxRectI bounds{-3, -2, 37, 21};
    auto source = make_image(c.depth, bounds, c.padding, c.source_bottom_up);
    auto output = make_image(c.depth, bounds, c.padding, c.output_bottom_up);
    fill(*source, 7u + c.depth);
    fill(*output, 99u);
    // The snapshot serves both the outside-pixel and the padding comparisons.
    const std::vector<std::uint8_t> before = output->storage;
    inst->find_clip("Source")->pixels = source;
    inst->find_clip("Output")->pixels = output;

    const OfxRectI window{0, 1, 33, 19};
    ASSERT_EQ(s->render(*inst, 12.0, window), kOfxStatOK);
    EXPECT_EQ(h.images_fetched(), h.images_released());

    image_spec untouched = *output;
    untouched.storage = before;
    int differences = 0;
    for (int y = bounds.y1; y < bounds.y2; ++y)
      for (int x = bounds.x1; x < bounds.x2; ++x) {
        const bool inside = x >= window.x1 && x < window.x2 && y >= window.y1 && y < window.y2;
        const std::vector<double> expected =
            inside ? reference.pixel(*source, x, y)
                   : std::vector<double>{untouched.channel(x, y, 0), untouched.channel(x, y, 1),
                                         untouched.channel(x, y, 2), untouched.channel(x, y, 3)};
        // Every mismatch is counted, but only the first four are reported.
        for (int ch = 0; ch < 4; ++ch)
          if (output->channel(x, y, ch) != expected[ch] && ++differences < 5)
            ADD_FAILURE() << (inside ? "pixel " : "outside pixel ") << x << "," << y << " ch " << ch << ": "
                          << output->channel(x, y, ch) << " != " << expected[ch];
      }
    EXPECT_EQ(differences, 0);
    // Padding bytes between rows are never written.
    if (c.padding > 0) {
      // row_bytes is negative for bottom-up images, so its magnitude is the stride. With a
      // 323-byte stride and padding 3, bytes 320 to 322 of every row are checked.
      const long long stride = std::llabs(output->row_bytes);
      for (std::size_t row = 0; row < static_cast<std::size_t>(output->height()); ++row)
        for (long long i = stride - c.padding; i < stride; ++i)
          EXPECT_EQ(output->storage[row * stride + i], before[row * stride + i]);
    }
    s->destroy(*inst);
  }
}

// Float source, 8-bit output. NaN and negative channels, including -inf, are expected as 0. For
// example, x = 1 with channel 0 NaN becomes 0 and its 0.4 channels become 102, compared with
// tolerance 1 and alpha unchecked.
TEST_F(BundleTest, MixedDepthsAndNaNPixels) {
  load_and_describe();
  const std::string saved = state_with_lut();
  reference_apply reference(saved);
  auto inst = create_instance(saved);
  auto source = make_image(32, {0, 0, 4, 1});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int x = 0; x < 4; ++x)
    for (int ch = 0; ch < 4; ++ch) source->set_channel(x, 0, ch, 0.2 * (x + 1));
  source->set_channel(1, 0, 0, nan);
  source->set_channel(2, 0, 1, nan);
  source->set_channel(3, 0, 2, -std::numeric_limits<double>::infinity());
  auto output = make_image(8, {0, 0, 4, 1});
  inst->find_clip("Source")->pixels = source;
  inst->find_clip("Output")->pixels = output;
  ASSERT_EQ(s->render(*inst, 0.0, {0, 0, 4, 1}), kOfxStatOK);
  // Colour channels that were NaN count as 0, so the output is that of the cleaned pixel.
  auto clean = make_image(8, {0, 0, 4, 1});
  for (int x = 0; x < 4; ++x)
    for (int ch = 0; ch < 4; ++ch) {
      const double v = source->channel(x, 0, ch);
      clean->set_channel(x, 0, ch, std::isnan(v) || v < 0 ? 0 : std::round(v * 255));
    }
  for (int x = 0; x < 4; ++x) {
    const auto expected = reference.pixel(*clean, x, 0);
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_NEAR(output->channel(x, 0, ch), expected[ch], 1.0) << x << " ch " << ch;
  }
}

// Each spoiled image must fail the render, leave the output bytes unchanged and be released. A
// failed source fetch fails too. With abort_value set, the render returns OK, and no release may
// be bad.
TEST_F(BundleTest, BadImagesFailWithoutTouchingPixelsAndAreReleased) {
  load_and_describe();
  auto inst = create_instance();
  struct bad_case {
    const char* name;
    std::function<void(image_spec& source, image_spec& output)> spoil;
  } cases[] = {
      {"output without data", [](image_spec&, image_spec& o) { o.null_data = true; }},
      {"half-float output", [](image_spec&, image_spec& o) { o.depth = 5; }},
      {"alpha-only source", [](image_spec& src, image_spec&) { src.components = kOfxImageComponentAlpha; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = make_image(32, {0, 0, 3, 3});
    auto output = make_image(32, {0, 0, 3, 3});
    fill(*source, 5);
    fill(*output, 6);
    const auto before = output->storage;
    c.spoil(*source, *output);
    inst->find_clip("Source")->pixels = source;
    inst->find_clip("Output")->pixels = output;
    EXPECT_EQ(s->render(*inst, 0.0, {0, 0, 3, 3}), kOfxStatFailed);
    EXPECT_EQ(output->storage, before);
    EXPECT_EQ(h.images_fetched(), h.images_released());
  }
  inst->find_clip("Source")->fetch_status = kOfxStatFailed;
  EXPECT_EQ(s->render(*inst, 0.0, {0, 0, 3, 3}), kOfxStatFailed);
  inst->abort_value = 1;
  EXPECT_EQ(s->render(*inst, 0.0, {0, 0, 3, 3}), kOfxStatOK);
  EXPECT_EQ(h.images_fetched(), h.images_released());
  EXPECT_EQ(h.bad_releases(), 0);
}

}  // namespace
}  // namespace ofxtest
