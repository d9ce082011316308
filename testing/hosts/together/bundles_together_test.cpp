// Both shipped bundles in one process. Each carries its own C++ runtime with its symbols
// hidden, so neither binds to the other's (or to the test program's): each loads, describes
// and renders the same frames as it does alone.
#include <aex_sim/host.h>
#include <aex_sim/world.h>
#include <ofxtest/bundle.h>
#include <ofxtest/host.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support.h"

namespace {

// The OFX bundle with one instance of its effect, state as a fresh instance has it.
class ofx_side {
 public:
  ofx_side() : bundle(TAVRINOFX_BUNDLE_DIR), driver(h, bundle.get_plugin(0)) {
    descriptor = h.make_descriptor();
    EXPECT_EQ(driver.load_and_describe(*descriptor), kOfxStatOK);
    instance = h.make_instance(*descriptor);
    EXPECT_EQ(driver.create(*instance), kOfxStatOK);
  }
  ~ofx_side() { EXPECT_EQ(driver.destroy(*instance), kOfxStatOK); }

  bool described_the_state_parameter() const {
    return descriptor->params.find("binaryStateParam") != nullptr;
  }

  // One float frame of a fixed pattern; the output's bytes.
  std::vector<std::uint8_t> render_frame() {
    auto source = ofxtest::make_image(32, {0, 0, 40, 20}), output = ofxtest::make_image(32, {0, 0, 40, 20});
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x)
        for (int c = 0; c < 4; ++c) source->set_channel(x, y, c, ((x * 7 + y * 13 + c * 29) % 64) / 63.0);
    instance->find_clip("Source")->pixels = source;
    instance->find_clip("Output")->pixels = output;
    EXPECT_EQ(driver.render(*instance, 1.0, {0, 0, 40, 20}), kOfxStatOK);
    EXPECT_EQ(h.images_fetched(), h.images_released());
    return output->storage;
  }

 private:
  ofxtest::host h;
  ofxtest::plugin_bundle bundle;
  ofxtest::plugin_driver driver;
  std::unique_ptr<ofxtest::effect> descriptor;
  std::unique_ptr<ofxtest::effect> instance;
};

// One 8-bit After Effects frame of a fixed pattern through instance i; the output's bytes.
std::vector<std::uint8_t> render_ae_frame(aex_sim::host& h, int i) {
  aex_sim::world in(41, 23, false, 8), out(41, 23, false, 8);
  in.fill_pattern(3);
  EXPECT_EQ(h.render(i, in, out, 2), PF_Err_NONE);
  return out.packed();
}

TEST(BundlesTogether, BothLoadDescribeAndRenderAsTheyDoAlone) {
  std::vector<std::uint8_t> ae_alone, ofx_alone;
  {
    aex_sim::testing::session ae(TAVRIN_AEX_BUNDLE, aex_sim::host_mode::after_effects);
    PF_Err err = PF_Err_NONE;
    const int i = ae.h.new_instance(&err);
    ASSERT_EQ(err, PF_Err_NONE);
    ae_alone = render_ae_frame(ae.h, i);
    ae.h.setdown(i);
  }
  {
    ofx_side ofx;
    ofx_alone = ofx.render_frame();
  }
  ASSERT_FALSE(ae_alone.empty());
  ASSERT_FALSE(ofx_alone.empty());

  // Now both at once, each rendering between the other's calls.
  aex_sim::testing::session ae(TAVRIN_AEX_BUNDLE, aex_sim::host_mode::after_effects);
  ofx_side ofx;
  EXPECT_EQ(ae.h.described().size(), 23u);
  EXPECT_TRUE(ofx.described_the_state_parameter());
  PF_Err err = PF_Err_NONE;
  const int i = ae.h.new_instance(&err);
  ASSERT_EQ(err, PF_Err_NONE);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(render_ae_frame(ae.h, i), ae_alone) << "round " << round;
    EXPECT_EQ(ofx.render_frame(), ofx_alone) << "round " << round;
  }
  ae.h.setdown(i);
}

}  // namespace
