// Instances of the built bundle: the state round trip through "binaryStateParam", parameter
// values at the frame time, "Open GUI" and the registry.
#include "fixture.h"

#include <thread>

namespace ofxtest {
namespace {

// Runs the built bundle's instances through the fixture's host: states are built with
// `state_with_lut`, passed in through "binaryStateParam" and read back from the host's recorded
// writes, while renders fill the clips' images and the captured log shows how a state was taken.
// Every test calls `load_and_describe` before `create_instance`. Checks cover an exact state round
// trip, the fallback for unusable states, keyframed values read at the render's time, separate
// lifetimes of instances, and renders running on several threads while other instances are created
// and destroyed.
TEST_F(BundleTest, TheStateWithALoadedLutRoundTripsByteForByte) {
  load_and_describe();
  const std::string saved = state_with_lut();
  // A lower bound on the length, so the round trip below is made with a large state and not a
  // near-empty one.
  ASSERT_GT(saved.size(), 500000u);
  auto inst = create_instance(saved);
  inst->find_clip("Source")->pixels = make_image(32, {0, 0, 1, 1});
  inst->find_clip("Output")->pixels = make_image(32, {0, 0, 1, 1});

  // "Open GUI" makes the next render write the state back (the editor itself is not there).
  EXPECT_EQ(s->instance_changed(*inst, "Open GUI"), kOfxStatOK);
  ASSERT_EQ(s->render(*inst, 3.0, {0, 0, 1, 1}), kOfxStatOK);
  const auto writes = h.writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].name, "binaryStateParam");
  EXPECT_EQ(writes[0].text.size(), saved.size());
  // `EXPECT_TRUE` on `==` keeps a failure from printing both long strings.
  EXPECT_TRUE(writes[0].text == saved);
  EXPECT_EQ(inst->params.find("binaryStateParam")->text, saved);
  // Every image fetched during the render was released.
  EXPECT_EQ(h.images_fetched(), h.images_released());
}

TEST_F(BundleTest, AnUnusableStateLeavesTheProjectTextAlone) {
  load_and_describe();
  const std::string saved = state_with_lut();
  // A state cut short by four characters, one with its first character changed and a newline
  // inserted, and a short Base64 text of eight bytes.
  for (const std::string& text :
       {saved.substr(0, saved.size() - 4), "A" + saved.substr(1, 100) + "\n" + saved.substr(101),
        base64({0x73, 0x31, 0x76, 0x63, 0xff, 0xff, 0xff, 0x7f})}) {
    clear_log();
    auto inst = create_instance(text);
    EXPECT_EQ(inst->params.find("binaryStateParam")->text, text);
    bool logged = false;
    // Matched as a substring, since the logged line may carry more text around the phrase.
    for (auto& line : log_lines()) logged |= line.find("starts from its initial state") != std::string::npos;
    EXPECT_TRUE(logged);
    // The instance renders as a fresh one: the identity.
    auto source = make_image(8, {0, 0, 2, 1});
    // Pixel (0, 0) gets 200 in channel 0 and pixel (1, 0) gets 17 in channel 2, checked unchanged
    // after the render.
    source->set_channel(0, 0, 0, 200);
    source->set_channel(1, 0, 2, 17);
    inst->find_clip("Source")->pixels = source;
    inst->find_clip("Output")->pixels = make_image(8, {0, 0, 2, 1});
    ASSERT_EQ(s->render(*inst, 0.0, {0, 0, 2, 1}), kOfxStatOK);
    EXPECT_EQ(inst->find_clip("Output")->pixels->channel(0, 0, 0), 200);
    EXPECT_EQ(inst->find_clip("Output")->pixels->channel(1, 0, 2), 17);
    s->destroy(*inst);
  }
}

TEST_F(BundleTest, ParametersAreReadAtTheFrameTime) {
  load_and_describe();
  const std::string saved = state_with_lut();
  auto inst = create_instance(saved);
  // LUT 1 at full strength at frame 0, off (intensity 0) from frame 10 on.
  inst->params.find("LUT 1 Intensity")->keys = {{0.0, {100.0}}, {10.0, {0.0}}};
  auto source = make_image(32, {0, 0, 1, 1});
  // R, G, B, A become 0, 0.25, 0.5 and 0.75.
  for (int ch = 0; ch < 4; ++ch) source->set_channel(0, 0, ch, 0.25 * ch);
  inst->find_clip("Source")->pixels = source;
  inst->find_clip("Output")->pixels = make_image(32, {0, 0, 1, 1});

  ASSERT_EQ(s->render(*inst, 10.0, {0, 0, 1, 1}), kOfxStatOK);
  auto out = inst->find_clip("Output")->pixels;
  // At frame 10 the LUT is off, so the output equals the source: 0, 0.25, 0.5.
  EXPECT_NEAR(out->channel(0, 0, 0), 0.0, 1e-6);
  EXPECT_NEAR(out->channel(0, 0, 1), 0.25, 1e-6);
  EXPECT_NEAR(out->channel(0, 0, 2), 0.5, 1e-6);

  // `out` still points at the same output image, which this render overwrites.
  ASSERT_EQ(s->render(*inst, 0.0, {0, 0, 1, 1}), kOfxStatOK);
  // The swap LUT: (1 - r, b, g).
  EXPECT_NEAR(out->channel(0, 0, 0), 1.0, 1e-6);
  // With (r, g, b) = (0, 0.25, 0.5), (1 - r, b, g) gives (1, 0.5, 0.25); alpha passes through
  // exactly.
  EXPECT_NEAR(out->channel(0, 0, 1), 0.5, 1e-6);
  EXPECT_NEAR(out->channel(0, 0, 2), 0.25, 1e-6);
  EXPECT_EQ(out->channel(0, 0, 3), 0.75);
  // Nothing was changed in the plug-in, so nothing was written back.
  EXPECT_TRUE(h.writes().empty());
}

TEST_F(BundleTest, InstancesLiveAndDieIndependently) {
  load_and_describe();
  auto a = create_instance(state_with_lut());
  auto b = create_instance();
  // Each instance gets its own instance data.
  EXPECT_NE(a->props.get_pointer(kOfxPropInstanceData), b->props.get_pointer(kOfxPropInstanceData));
  for (auto* inst : {a.get(), b.get()}) {
    auto source = make_image(32, {0, 0, 1, 1});
    source->set_channel(0, 0, 0, 0.25);
    inst->find_clip("Source")->pixels = source;
    inst->find_clip("Output")->pixels = make_image(32, {0, 0, 1, 1});
  }
  EXPECT_EQ(s->destroy(*a), kOfxStatOK);
  // Rendering a destroyed instance fails, while the other instance still renders.
  EXPECT_EQ(s->render(*a, 0.0, {0, 0, 1, 1}), kOfxStatFailed);
  ASSERT_EQ(s->render(*b, 0.0, {0, 0, 1, 1}), kOfxStatOK);
  EXPECT_NEAR(b->find_clip("Output")->pixels->channel(0, 0, 0), 0.25, 1e-6);
  EXPECT_EQ(s->destroy(*b), kOfxStatOK);
  // A second destroy of the same instance still returns `kOfxStatOK`.
  EXPECT_EQ(s->destroy(*b), kOfxStatOK);
}

TEST_F(BundleTest, ConcurrentRendersOfDifferentInstances) {
  load_and_describe();
  const std::string saved = state_with_lut();
  std::vector<std::unique_ptr<effect>> instances;
  for (int i = 0; i < 3; ++i) {
    // Only the first instance gets the LUT; the other two start fresh and act as the identity.
    instances.push_back(create_instance(i == 0 ? saved : std::string()));
    auto source = make_image(16, {0, 0, 32, 8});
    // Row 3 carries red = 1000 * x in 16-bit units, so x = 31 gives 31000.
    for (int x = 0; x < 32; ++x) source->set_channel(x, 3, 0, 1000 * x);
    instances.back()->find_clip("Source")->pixels = source;
    instances.back()->find_clip("Output")->pixels = make_image(16, {0, 0, 32, 8});
  }
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (auto& inst : instances)
    threads.emplace_back([&, e = inst.get()] {
      for (int frame = 0; frame < 10; ++frame)
        if (s->render(*e, frame, {0, 0, 32, 8}) != kOfxStatOK) ++failures;
    });
  // Creates and destroys instances while the three renders run.
  threads.emplace_back([&] {
    for (int n = 0; n < 5; ++n) {
      auto extra = create_instance();
      if (s->destroy(*extra) != kOfxStatOK) ++failures;
    }
  });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  // The expected pixels come from a product restored from the same state, computed after all
  // threads have joined.
  reference_apply swap(saved);
  for (int x = 0; x < 32; ++x)
    EXPECT_EQ(instances[0]->find_clip("Output")->pixels->channel(x, 3, 0),
              swap.pixel(*instances[0]->find_clip("Source")->pixels, x, 3)[0]);
  // A fresh instance leaves red unchanged: 1000 * 31 = 31000.
  EXPECT_EQ(instances[1]->find_clip("Output")->pixels->channel(31, 3, 0), 31000);
  EXPECT_EQ(h.images_fetched(), h.images_released());
}

}  // namespace
}  // namespace ofxtest
