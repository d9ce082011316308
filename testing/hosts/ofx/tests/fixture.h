// Shared set-up of the end-to-end tests: a freshly loaded copy of the built bundle, the
// simulated host, and helpers for images, LUT files and the reference apply.
#pragma once

#include <ofxtest/bundle.h>
#include <ofxtest/host.h>

#include <kv1/types.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ofxtest {

class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // setHost, load, describe and describe-in-context of the filter context.
  void load_and_describe();
  // An instance of the described effect with `state` in "binaryStateParam", created.
  std::unique_ptr<effect> create_instance(const std::string& state = {});

  // A LUT file in the test's folder: an edge-2 ".cube" that maps (r, g, b) to
  // (1 - r, b, g), so every channel moves.
  std::string write_cube_file();
  // The state of a product component with that LUT loaded into slot 1, as Base64.
  std::string state_with_lut();

  host h;
  std::unique_ptr<plugin_bundle> bundle;
  OfxPlugin* plugin = nullptr;
  std::unique_ptr<plugin_driver> s;
  std::unique_ptr<effect> descriptor;
  std::string folder;
};

// Pixel (x, y) of `source` through a product component restored from `state` (Base64),
// converted as the render loop converts: the expected output pixel, channel by channel
// R, G, B, A in the image's own units.
class reference_apply {
 public:
  explicit reference_apply(const std::string& state);
  ~reference_apply();
  std::vector<double> pixel(image_spec& source, int x, int y) const;

 private:
  struct impl;
  std::unique_ptr<impl> p;
};

std::string base64(const std::vector<kv1::u8>& bytes);
std::vector<kv1::u8> unbase64(const std::string& text);

}  // namespace ofxtest
