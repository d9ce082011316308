// The adapter in this process, driven through the simulated OFX host, with the test
// component in place of the product.
#include "ofx_globals.h"
#include "ofx_registry.h"
#include "ofx_state_codec.h"
#include "refusing_log.h"

#include <kv1/host.h>
#include <kv1/parameter.h>
#include <kv1_test_component.h>

#include <ofxtest/bundle.h>
#include <ofxtest/host.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

// The bundle's two C entry points, declared here so that the tests reach the adapter exactly as a
// host does: OfxGetNumberOfPlugins gives the count and OfxGetPlugin(n) the record of plug-in n, or
// null past the end.
extern "C" OfxPlugin* OfxGetPlugin(int nth);
extern "C" int OfxGetNumberOfPlugins(void);

namespace kv1 {
namespace {

using ofxtest::effect;
using ofxtest::image_spec;
using ofxtest::make_image;

// Looks the instance's kOfxPropInstanceData address up in gTokenMap, as each action of the adapter
// does, and gives the component behind it; null when that address is not a live record (destroyed,
// refused at create, or set by someone else), so a test can see whether the registry still knows
// an instance.
std::shared_ptr<icomponent_v1> component_of(effect& instance) {
  auto entry = gTokenMap.find(instance.props.get_pointer(kOfxPropInstanceData));
  return entry ? entry->component : nullptr;
}

// The component's parameter of that name cast to T; null when the instance has no live component
// or the parameter is not a T, so a wrong type fails an ASSERT_NE rather than crashing.
template <class T>
std::shared_ptr<T> param_of(effect& instance, const std::string& name) {
  auto c = component_of(instance);
  return c ? std::dynamic_pointer_cast<T>(c->get_parameter(name)) : nullptr;
}

// Each test gets a new simulated host with plug-in 0 loaded and described into a fresh descriptor,
// and starts from an empty log, so that log checks see only lines the test itself caused.
class OfxAdapter : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fault switches of the test component are shared by every instance; clearing them first
    // keeps a switch that an earlier test left on from failing this one.
    test::faults().clear();
    plugin = OfxGetPlugin(0);
    ASSERT_NE(plugin, nullptr);
    // The driver calls the plug-in's main entry with host h; describe has to succeed here because
    // every instance below is made from this descriptor.
    s = std::make_unique<ofxtest::plugin_driver>(h, plugin);
    descriptor = h.make_descriptor();
    ASSERT_EQ(s->load_and_describe(*descriptor), kOfxStatOK);
    ofxtest::clear_log();
  }

  // EXPECT rather than ASSERT, since ASSERT cannot return from a function that returns a value; a
  // failed create still hands back the instance.
  std::unique_ptr<effect> created() {
    auto inst = h.make_instance(*descriptor);
    EXPECT_EQ(s->create(*inst), kOfxStatOK);
    return inst;
  }

  // The simulated clips hand these pixels out on fetch; the names have to match the clips the
  // describe action declared.
  void give_images(effect& inst, std::shared_ptr<image_spec> source, std::shared_ptr<image_spec> output) {
    inst.find_clip("Source")->pixels = std::move(source);
    inst.find_clip("Output")->pixels = std::move(output);
  }

  ofxtest::host h;
  OfxPlugin* plugin = nullptr;
  std::unique_ptr<ofxtest::plugin_driver> s;
  std::unique_ptr<effect> descriptor;
};

// The plug-in record, then a host that withholds the parameter suite: load answers
// kOfxStatErrMissingHostFeature with that suite's global left null while the memory and interact
// globals are set.
TEST(OfxAdapterEntry, PluginRecordAndMissingSuites) {
  EXPECT_EQ(OfxGetNumberOfPlugins(), 1);
  EXPECT_EQ(OfxGetPlugin(1), nullptr);
  OfxPlugin* p = OfxGetPlugin(0);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->pluginApi, "OfxImageEffectPluginAPI");
  EXPECT_EQ(p->apiVersion, 1);
  EXPECT_STREQ(p->pluginIdentifier, "com.korvane.tavrin");
  EXPECT_EQ(p->pluginVersionMajor, 3u);
  EXPECT_EQ(p->pluginVersionMinor, 4u);

  ofxtest::host lacking;
  lacking.withhold_suite(kOfxParameterSuite);
  ofxtest::plugin_driver s(lacking, p);
  EXPECT_EQ(s.load(), kOfxStatErrMissingHostFeature);
  EXPECT_EQ(gParameterSuite, nullptr);
  EXPECT_NE(gMemorySuite, nullptr);
  EXPECT_NE(gInteractSuite, nullptr);
  // Without its suites the adapter answers no instance action.
  auto d = lacking.make_descriptor();
  EXPECT_EQ(s.describe(*d), kOfxStatErrMissingHostFeature);

  // A complete host loads again afterwards, so a refused load does not stop the next one.
  ofxtest::host full;
  ofxtest::plugin_driver again(full, p);
  EXPECT_EQ(again.load(), kOfxStatOK);
}

// A log that fails while the record is made (no memory for a line) fails the call: the host
// gets no record, and nothing thrown leaves the entry point.
TEST(OfxAdapterEntry, AFailingLogMakesNoRecordAndThrowsNothing) {
  // The refusing_log answers true for every line, so each log write fails; OfxGetPlugin must catch
  // that and give null instead of throwing, and once the log is back to normal plug-in 0 is there
  // again.
  ASSERT_NE(OfxGetPlugin(0), nullptr);
  {
    const test::refusing_log log([](const std::string&) { return true; });
    OfxPlugin* p = nullptr;
    EXPECT_NO_THROW(p = OfxGetPlugin(0));
    EXPECT_EQ(p, nullptr);
  }
  EXPECT_NE(OfxGetPlugin(0), nullptr);
}

// Actions the adapter does not handle, including unknown names, get kOfxStatReplyDefault so that
// the host does its default, and each one is logged; a null action on a null handle is refused as
// a bad handle.
TEST_F(OfxAdapter, UnhandledActionsAreAnsweredWithReplyDefault) {
  for (const char* action : {kOfxActionUnload, kOfxActionPurgeCaches,
                             kOfxImageEffectActionGetRegionOfDefinition, "NoSuchAction"}) {
    EXPECT_EQ(s->action(action, descriptor->handle()), kOfxStatReplyDefault) << action;
    EXPECT_TRUE(ofxtest::log_contains(std::string("OFX action received: ") + action));
  }
  EXPECT_EQ(s->action(nullptr, nullptr), kOfxStatErrBadHandle);
}

// Only the filter context and only float pixels (a dimension of exactly 1), multiple clip depths
// and host frame threading both present and set to 0, and instance-safe rendering; the render
// spreads the rows of a frame over threads itself.
TEST_F(OfxAdapter, DescribeDeclaresAFloatFilterThatIsInstanceSafe) {
  auto& p = descriptor->props;
  EXPECT_EQ(p.get_string(kOfxPropLabel), "Tavrin");
  EXPECT_EQ(p.get_string(kOfxImageEffectPluginPropGrouping), "Korvane");
  EXPECT_EQ(p.get_string(kOfxImageEffectPropSupportedContexts), kOfxImageEffectContextFilter);
  EXPECT_EQ(p.get_string(kOfxImageEffectPropSupportedPixelDepths), kOfxBitDepthFloat);
  EXPECT_EQ(p.dimension(kOfxImageEffectPropSupportedPixelDepths), 1u);
  EXPECT_TRUE(p.has(kOfxImageEffectPropSupportsMultipleClipDepths));
  EXPECT_EQ(p.get_int(kOfxImageEffectPropSupportsMultipleClipDepths), 0);
  EXPECT_EQ(p.get_string(kOfxImageEffectPluginRenderThreadSafety), kOfxImageEffectRenderInstanceSafe);
  EXPECT_TRUE(p.has(kOfxImageEffectPluginPropHostFrameThreading));
  EXPECT_EQ(p.get_int(kOfxImageEffectPluginPropHostFrameThreading), 0);

  // The descriptor holds its clips in this order, Output first.
  ASSERT_EQ(descriptor->clips.size(), 2u);
  EXPECT_EQ(descriptor->clips[0]->name, "Output");
  EXPECT_EQ(descriptor->clips[1]->name, "Source");
  for (auto& c : descriptor->clips)
    EXPECT_EQ(c->props.get_string(kOfxImageEffectPropSupportedComponents), kOfxImageComponentRGBA);
}

// SetUp has described once already; two more describes and a describe in context must define no
// parameter twice on one descriptor, which duplicate_defines counts.
TEST_F(OfxAdapter, RepeatedDescribesDefineEachParameterOnce) {
  ASSERT_EQ(s->describe(*descriptor), kOfxStatOK);
  auto second = h.make_descriptor();
  ASSERT_EQ(s->describe(*second), kOfxStatOK);
  ASSERT_EQ(s->describe_in_context(*second, kOfxImageEffectContextFilter), kOfxStatOK);
  EXPECT_EQ(h.duplicate_defines(), 0);

  // One expected parameter: secret 1 hides it from the host's parameter page.
  struct expected_param {
    const char* name;
    const char* type;
    std::vector<double> defaults;  // empty: no default
    std::vector<double> range;     // min, max, display min, display max; empty: none
    int secret;
  };
  // Rows follow the order of definition: the adapter's two parameters first, then those of the
  // component.
  const expected_param table[] = {
      {"Open GUI", kOfxParamTypePushButton, {}, {}, 0},
      {"binaryStateParam", kOfxParamTypeCustom, {}, {}, 1},
      {"Bypass", kOfxParamTypeBoolean, {0}, {}, 1},
      {"Gain", kOfxParamTypeDouble, {1.0}, {0, 2, 0, 2}, 0},
      {"Invert", kOfxParamTypeBoolean, {0}, {}, 0},
      {"Mode", kOfxParamTypeInteger, {-1}, {-1, 4, -1, 4}, 1},
      {"Steps", kOfxParamTypeInteger, {0}, {0, 31, 0, 31}, 0},
      {"Tint", kOfxParamTypeRGBA, {0.5, 0.25, 0.0, 1.0}, {}, 0},
      {"Secret Level", kOfxParamTypeDouble, {0.0}, {-1, 1, -1, 1}, 1},
      {"Secret Color", kOfxParamTypeRGBA, {0, 0, 0, 1}, {}, 0},  // colours are never secret
  };
  auto& params = second->params.ordered;
  ASSERT_EQ(params.size(), std::size(table));
  for (std::size_t i = 0; i < params.size(); ++i) {
    const auto& e = table[i];
    const auto& p = *params[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(p.name, e.name);
    EXPECT_EQ(p.type, e.type);
    // Integer and boolean parameters keep their numbers as int properties, the others as doubles;
    // number reads whichever applies, so one table serves every type.
    const bool integral = p.type == kOfxParamTypeInteger || p.type == kOfxParamTypeBoolean;
    auto number = [&](const char* prop, int index) {
      return integral ? p.props.get_int(prop, index) : p.props.get_double(prop, index);
    };
    ASSERT_EQ(p.props.dimension(kOfxParamPropDefault), e.defaults.size());
    for (std::size_t k = 0; k < e.defaults.size(); ++k)
      EXPECT_EQ(number(kOfxParamPropDefault, static_cast<int>(k)), e.defaults[k]);
    // A parameter without a range must carry no kOfxParamPropMin at all, not a zero.
    if (!e.range.empty()) {
      EXPECT_EQ(number(kOfxParamPropMin, 0), e.range[0]);
      EXPECT_EQ(number(kOfxParamPropMax, 0), e.range[1]);
      EXPECT_EQ(number(kOfxParamPropDisplayMin, 0), e.range[2]);
      EXPECT_EQ(number(kOfxParamPropDisplayMax, 0), e.range[3]);
    } else {
      EXPECT_FALSE(p.props.has(kOfxParamPropMin));
    }
    EXPECT_EQ(p.props.get_int(kOfxParamPropSecret), e.secret);
    // The adapter's own two parameters, at indices 0 and 1, are left out of the name and label
    // check.
    if (i >= 2) {
      EXPECT_EQ(p.props.get_string(kOfxParamPropScriptName), e.name);
      EXPECT_EQ(p.props.get_string(kOfxPropLabel), e.name);
    }
  }
  // The button must not make the host render on its own, and the state text must be saved with the
  // project.
  EXPECT_EQ(params[0]->props.get_int(kOfxParamPropEvaluateOnChange), 0);
  EXPECT_TRUE(params[0]->props.has(kOfxParamPropEvaluateOnChange));
  EXPECT_EQ(params[1]->props.get_int(kOfxParamPropPersistant), 1);
}

// A state that differs from the defaults in "Secret Level", which the host below does not
// know as a parameter: only the state can bring its value.
std::string saved_state_text(float level) {
  // A test component with its own chost_v1; the changed value is read back from get_state and
  // encoded as the adapter writes binaryStateParam.
  auto c = std::make_shared<test::test_component>();
  c->initialize(std::make_shared<chost_v1>(c));
  std::dynamic_pointer_cast<cparameter_continuous_v1>(c->get_parameter(std::string("Secret Level")))
      ->set_value(level, true);
  return encode_state(c->get_state());
}

// With "Secret Level" taken out of the host's parameters, 0.75 can only come from the state text
// read at create.
TEST_F(OfxAdapter, CreateRestoresTheSavedState) {
  auto inst = h.make_instance(*descriptor);
  std::erase_if(inst->params.ordered, [](auto& p) { return p->name == "Secret Level"; });
  inst->params.find("binaryStateParam")->text = saved_state_text(0.75f);
  ASSERT_EQ(s->create(*inst), kOfxStatOK);
  auto level = param_of<cparameter_continuous_v1>(*inst, "Secret Level");
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->get_value(), 0.75f);
  EXPECT_EQ(s->destroy(*inst), kOfxStatOK);
}

// Hosts and people wrap long texts: the state survives line breaks, indents and a trailing
// newline.
TEST_F(OfxAdapter, CreateRestoresAWrappedStateText) {
  const std::string good = saved_state_text(0.75f);
  std::string wrapped;
  // Each 76-character chunk is indented by two spaces and ended with CRLF: a 100-character text
  // becomes "  " + 76 chars + "\r\n" + "  " + 24 chars + "\r\n", so whitespace stands at the
  // start, in the middle and at the end.
  for (std::size_t at = 0; at < good.size(); at += 76) wrapped += "  " + good.substr(at, 76) + "\r\n";
  ASSERT_NE(wrapped, good);
  auto inst = h.make_instance(*descriptor);
  std::erase_if(inst->params.ordered, [](auto& p) { return p->name == "Secret Level"; });
  inst->params.find("binaryStateParam")->text = wrapped;
  ofxtest::clear_log();
  ASSERT_EQ(s->create(*inst), kOfxStatOK);
  auto level = param_of<cparameter_continuous_v1>(*inst, "Secret Level");
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->get_value(), 0.75f);
  // No such line means the wrapped text was decoded and used, not dropped.
  EXPECT_FALSE(ofxtest::log_contains("starts from its initial state"));
  EXPECT_EQ(s->destroy(*inst), kOfxStatOK);
}

// Each case is either text that decode_state refuses or decodable bytes that are not a usable
// state; either way "Secret Level" keeps its default 0, the host's text is left as it was, and
// only a non-empty text is logged.
TEST_F(OfxAdapter, UnusableStateTextChangesNothing) {
  const std::string good = saved_state_text(0.75f);
  const struct {
    const char* name;
    std::string text;
    bool logged;
  } cases[] = {
      {"empty", "", false},
      {"too short", "QQ=", true},
      {"vertical tab", good.substr(0, 8) + "\v" + good.substr(8), true},
      {"only line breaks", "\r\n\r\n", true},
      {"foreign characters", "!!!!" + good.substr(4), true},
      {"not a state", encode_state({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), true},
      {"truncated state", good.substr(0, good.size() / 8 * 4), true},
  };
  // For a good text of 100 characters the truncated case keeps 100 / 8 * 4 = 48, whole groups of
  // four, so it is valid Base64 of a cut-off state.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ofxtest::clear_log();
    auto inst = h.make_instance(*descriptor);
    std::erase_if(inst->params.ordered, [](auto& p) { return p->name == "Secret Level"; });
    inst->params.find("binaryStateParam")->text = c.text;
    ASSERT_EQ(s->create(*inst), kOfxStatOK);
    auto level = param_of<cparameter_continuous_v1>(*inst, "Secret Level");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->get_value(), 0.0f);
    bool logged = false;
    for (auto& line : ofxtest::log_lines())
      logged |= line.find("starts from its initial state") != std::string::npos;
    EXPECT_EQ(logged, c.logged);
    EXPECT_EQ(inst->params.find("binaryStateParam")->text, c.text);
    s->destroy(*inst);
  }
}

// A create whose component fails to initialise answers kOfxStatFailed, leaves the registry size as
// it was and stores no instance data; the actions that follow on that instance answer without a
// component and write nothing to the host.
TEST_F(OfxAdapter, AComponentThatFailsToInitialiseIsRefused) {
  auto inst = h.make_instance(*descriptor);
  inst->params.find("binaryStateParam")->text = saved_state_text(0.5f);
  test::faults().fail_init = true;
  const std::size_t before = gTokenMap.size();
  EXPECT_EQ(s->create(*inst), kOfxStatFailed);
  test::faults().fail_init = false;
  EXPECT_TRUE(ofxtest::log_contains("Exception in InitComponent"));
  EXPECT_EQ(gTokenMap.size(), before);
  EXPECT_FALSE(inst->props.has(kOfxPropInstanceData));
  EXPECT_EQ(s->instance_changed(*inst, "Open GUI"), kOfxStatOK);
  give_images(*inst, make_image(32, {0, 0, 2, 2}), make_image(32, {0, 0, 2, 2}));
  EXPECT_EQ(s->render(*inst, 0, {0, 0, 2, 2}), kOfxStatFailed);
  EXPECT_TRUE(h.writes().empty());
  EXPECT_EQ(s->destroy(*inst), kOfxStatOK);
}

// depth in bits, padding bytes added to each row, and negative for a bottom-up layout, as the
// trace says.
struct layout_case {
  int depth;
  int padding;
  bool negative;
};

// Each layout is rendered with source and output laid out opposite ways, so rows are found through
// each image's own description.
TEST_F(OfxAdapter, RendersTheWindowAtEveryDepthAndLayoutWithKeyedParameters) {
  const layout_case cases[] = {{8, 0, false}, {8, 12, false}, {8, 4, true},    {16, 0, false},
                               {16, 8, true}, {32, 0, false}, {32, 32, false}, {32, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "depth " << c.depth << " padding " << c.padding << (c.negative ? " bottom-up" : ""));
    auto inst = created();
    // Gain animated from 0 at frame 0 to 1 at frame 10; Invert on.
    auto& gain = *inst->params.find("Gain");
    // Gain is interpolated to 0.5 at frame 5, the time the render below asks for.
    gain.keys = {{0.0, {0.0}}, {10.0, {1.0}}};
    inst->params.find("Invert")->value = {1};

    const OfxRectI bounds{-2, 3, 6, 8};
    auto source = make_image(c.depth, bounds, c.padding, c.negative);
    auto output = make_image(c.depth, bounds, c.padding, !c.negative);
    // The largest channel value of each depth: 255, 65535, or 1 for float.
    const double full = c.depth == 8 ? 255 : c.depth == 16 ? 65535 : 1;
    for (int y = bounds.y1; y < bounds.y2; ++y)
      for (int x = bounds.x1; x < bounds.x2; ++x) {
        for (int ch = 0; ch < 4; ++ch) {
          // A ramp over x, y and channel: at (5, 7) channel 3 it is full * 71 / 64, above full,
          // which the expected values below cap at 1 with fmin.
          source->set_channel(x, y, ch, std::round(full * ((x + 2) * 8 + (y - 3) * 3 + ch) / 64.0));
          // A third of full everywhere, so that a pixel the render did not touch can be
          // recognised.
          output->set_channel(x, y, ch, full / 3);
        }
      }
    give_images(*inst, source, output);

    // The window lies inside the bounds, 6 pixels wide and 3 high, leaving a margin that must stay
    // untouched.
    const OfxRectI window{-1, 4, 5, 7};
    ofxtest::clear_log();
    ASSERT_EQ(s->render(*inst, 5.0, window), kOfxStatOK);
    // 3 x 65536 + (6 mod 32768) x 2 + 1
    EXPECT_TRUE(ofxtest::log_contains("OFX Render 6 3 196621 "));
    // Every image the render fetched has been released.
    EXPECT_EQ(h.images_fetched(), h.images_released());

    for (int y = bounds.y1; y < bounds.y2; ++y)
      for (int x = bounds.x1; x < bounds.x2; ++x) {
        // Outside the window the third of full must remain; inside, float pixels match exactly and
        // integer pixels match the expectation scaled and rounded, e.g. an input of 0.4 gives 1 -
        // 0.2 = 0.8, or 204 at 8 bits.
        const bool inside = x >= window.x1 && x < window.x2 && y >= window.y1 && y < window.y2;
        float in[4], expect[4];
        for (int ch = 0; ch < 4; ++ch)
          in[ch] = std::fmin(static_cast<float>(source->channel(x, y, ch)) / static_cast<float>(full), 1.0f);
        // Gain 0.5 at frame 5, then inverted; alpha passes.
        for (int ch = 0; ch < 3; ++ch) expect[ch] = 1.0f - std::clamp(in[ch] * 0.5f, 0.0f, 1.0f);
        expect[3] = in[3];
        for (int ch = 0; ch < 4; ++ch) {
          const double got = output->channel(x, y, ch);
          if (!inside) {
            EXPECT_EQ(got, static_cast<float>(full / 3)) << x << "," << y;
          } else if (c.depth == 32) {
            EXPECT_EQ(got, expect[ch]) << x << "," << y << " ch " << ch;
          } else {
            EXPECT_EQ(got, std::roundf(expect[ch] * static_cast<float>(full)))
                << x << "," << y << " ch " << ch;
          }
        }
      }
    s->destroy(*inst);
  }
}

// The source covers only 2 × 2 pixels of a 6 × 6 window: only those are written, and every other
// output pixel keeps -1, which alpha shows.
TEST_F(OfxAdapter, ASourceSmallerThanTheWindowLeavesTheRestUntouched) {
  auto inst = created();
  auto source = make_image(32, {2, 2, 4, 4});
  auto output = make_image(32, {0, 0, 6, 6});
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x)
      for (int ch = 0; ch < 4; ++ch) output->set_channel(x, y, ch, -1.0);
  for (int y = 2; y < 4; ++y)
    for (int x = 2; x < 4; ++x)
      for (int ch = 0; ch < 4; ++ch) source->set_channel(x, y, ch, 0.25);
  give_images(*inst, source, output);
  ASSERT_EQ(s->render(*inst, 0.0, {0, 0, 6, 6}), kOfxStatOK);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool in_source = x >= 2 && x < 4 && y >= 2 && y < 4;
      EXPECT_EQ(output->channel(x, y, 3), in_source ? 0.25 : -1.0) << x << "," << y;
    }
}

// Without kOfxImagePropRowBytes rows are packed; bounds wider than an int can count still
// address their pixels.
TEST_F(OfxAdapter, ImagesWithoutRowBytesArePacked) {
  // Without row bytes the stride is (x2 - x1) × pixel bytes: 3 float RGBA pixels give 3 × 16 = 48
  // bytes per row.
  auto inst = created();
  auto source = make_image(32, {0, 0, 3, 2});
  auto output = make_image(32, {0, 0, 3, 2});
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int ch = 0; ch < 4; ++ch) source->set_channel(x, y, ch, 0.1 * (y * 3 + x) + 0.01 * ch);
  source->row_bytes_missing = output->row_bytes_missing = true;
  give_images(*inst, source, output);
  ASSERT_EQ(s->render(*inst, 0.0, {0, 0, 3, 2}), kOfxStatOK);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ(output->channel(x, y, ch), source->channel(x, y, ch)) << x << "," << y;

  // One pixel of storage behind bounds from -2 to INT_MAX both ways: only that pixel is
  // rendered.
  auto wide_source = make_image(32, {-2, -2, -1, -1});
  auto wide_output = make_image(32, {-2, -2, -1, -1});
  wide_source->set_channel(-2, -2, 1, 0.5);
  for (auto* img : {wide_source.get(), wide_output.get()}) {
    // Bounds from -2 to INT_MAX span INT_MAX + 2 pixels, more than an int holds; the stride is
    // computed in ptrdiff_t, so pixel (-2, -2) is still the first pixel of the data.
    img->bounds.x2 = img->bounds.y2 = std::numeric_limits<int>::max();
    img->row_bytes_missing = true;
  }
  give_images(*inst, wide_source, wide_output);
  ASSERT_EQ(s->render(*inst, 0.0, {-2, -2, -1, -1}), kOfxStatOK);
  EXPECT_EQ(wide_output->channel(-2, -2, 1), 0.5);
  EXPECT_EQ(h.images_fetched(), h.images_released());
}

// NaN channels reach the component as 0. The source is r g b a and last_in is argb_float, a r g b:
// with a, r and b NaN and g 0.5 the component sees {0, 0, 0.5, 0}.
TEST_F(OfxAdapter, ANaNPixelReachesTheComponentAsZero) {
  auto inst = created();
  auto source = make_image(32, {0, 0, 1, 1});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  source->set_channel(0, 0, 0, nan);
  source->set_channel(0, 0, 1, 0.5);
  source->set_channel(0, 0, 2, nan);
  source->set_channel(0, 0, 3, nan);
  give_images(*inst, source, make_image(32, {0, 0, 1, 1}));
  ASSERT_EQ(s->render(*inst, 0.0, {0, 0, 1, 1}), kOfxStatOK);
  auto c = std::dynamic_pointer_cast<test::test_component>(component_of(*inst));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->last_in(), (argb_float{0.0f, 0.0f, 0.5f, 0.0f}));
}

// Each case spoils one thing and expects its status; every fetched image goes back exactly once
// either way.
TEST_F(OfxAdapter, RenderFailuresAreReportedAndReleaseTheImages) {
  struct failure_case {
    const char* name;
    std::function<void(effect&)> spoil;
    OfxRectI window;
    OfxStatus expected;
  };
  // The empty window fails before the render starts, with no event_render_setup; the same empty
  // window while the host is aborting answers kOfxStatOK, because a render with nothing to do
  // reports success to a host that is cancelling.
  const failure_case cases[] = {
      {"output without data",
       [](effect& e) { e.find_clip("Output")->pixels->null_data = true; },
       {0, 0, 4, 4},
       kOfxStatFailed},
      {"half-float source",
       [](effect& e) { e.find_clip("Source")->pixels->depth = 17; },
       {0, 0, 4, 4},
       kOfxStatFailed},
      {"RGB output",
       [](effect& e) { e.find_clip("Output")->pixels->components = kOfxImageComponentRGB; },
       {0, 0, 4, 4},
       kOfxStatFailed},
      {"empty window", [](effect&) {}, {2, 0, 2, 4}, kOfxStatFailed},
      {"empty window while aborting", [](effect& e) { e.abort_value = 1; }, {0, 3, 4, 3}, kOfxStatOK},
      {"no source image",
       [](effect& e) { e.find_clip("Source")->fetch_status = kOfxStatFailed; },
       {0, 0, 4, 4},
       kOfxStatFailed},
      {"no output image",
       [](effect& e) { e.find_clip("Output")->fetch_status = kOfxStatErrMemory; },
       {0, 0, 4, 4},
       kOfxStatFailed},
      {"component throws",
       [](effect&) { test::faults().fail_pixel = true; },
       {0, 0, 4, 4},
       kOfxStatErrUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto inst = created();
    auto output = make_image(32, {0, 0, 4, 4});
    give_images(*inst, make_image(32, {0, 0, 4, 4}), output);
    c.spoil(*inst);
    auto comp = std::dynamic_pointer_cast<test::test_component>(component_of(*inst));
    EXPECT_EQ(s->render(*inst, 0.0, c.window), c.expected);
    // Reset at once, so the destroy and the next case run without the fault.
    test::faults().fail_pixel = false;
    EXPECT_EQ(h.images_fetched(), h.images_released());
    EXPECT_EQ(h.bad_releases(), 0);
    if (std::string(c.name) == "empty window") {
      EXPECT_EQ(comp->events_of(event_render_setup), 0);
    }
    s->destroy(*inst);
  }
}

// The host's abort is asked once per row: a host that cancels gets no more rows processed,
// a render that ends well, and the images back.
TEST_F(OfxAdapter, AHostThatAbortsTheRenderGetsNoMoreRows) {
  // With abort 1 the first row asked sets the flag and every row is skipped: no 0.5 reaches the
  // output and event_render is not sent, yet event_render_setdown is sent once and the status is
  // kOfxStatOK.
  for (const int abort : {0, 1}) {
    SCOPED_TRACE(abort);
    auto inst = created();
    auto source = make_image(32, {0, 0, 4, 64});
    auto output = make_image(32, {0, 0, 4, 64});
    for (int y = 0; y < 64; ++y) source->set_channel(3, y, 1, 0.5);
    give_images(*inst, source, output);
    inst->abort_value = abort;
    auto comp = std::dynamic_pointer_cast<test::test_component>(component_of(*inst));
    ASSERT_NE(comp, nullptr);
    // The counts below cover this render alone.
    comp->forget_events();
    EXPECT_EQ(s->render(*inst, 0.0, {0, 0, 4, 64}), kOfxStatOK);
    int written = 0;
    for (int y = 0; y < 64; ++y) written += output->channel(3, y, 1) == 0.5 ? 1 : 0;
    EXPECT_EQ(written, abort != 0 ? 0 : 64);
    EXPECT_EQ(comp->events_of(event_render), abort != 0 ? 0 : 1);
    EXPECT_EQ(comp->events_of(event_render_setdown), 1);
    EXPECT_EQ(h.images_fetched(), h.images_released());
    s->destroy(*inst);
  }
}

// What the component throws becomes a status and a log line: during the parameter copy
// through the main entry's handlers, from the image fetch on through the render's own
// (which hand anything but a standard exception on). The images go back either way.
TEST_F(OfxAdapter, ExceptionsBecomeStatusCodesAndLogLines) {
  using test::thrown;
  // Faults thrown while the host's parameters are copied into the component reach the main entry's
  // handlers; faults at render set-up are caught by the render itself, which logs "Exception:" for
  // standard exceptions and bad_alloc and passes ints and foreign objects on to the main entry.
  const int copy = event_param_changed_by_host;
  const int setup = event_render_setup;
  const struct {
    const char* name;
    int event;
    thrown what;
    OfxStatus expected;
    const char* line;
  } cases[] = {
      {"int in the copy", copy, thrown::int_code, 5, "OFX Plugin error code: 5"},
      // A thrown 0 would report the failed render as done.
      {"int 0 in the copy", copy, thrown::int_zero, kOfxStatErrUnknown, "OFX Plugin error code: 0"},
      {"no memory in the copy", copy, thrown::out_of_memory, kOfxStatErrMemory, "OFX Plugin Memory error."},
      {"standard in the copy", copy, thrown::standard, kOfxStatErrUnknown,
       "OFX Plugin error: component failure"},
      {"foreign in the copy", copy, thrown::foreign, kOfxStatErrUnknown, "OFX Plugin error (unknown)"},
      {"int at set-up", setup, thrown::int_code, 5, "OFX Plugin error code: 5"},
      {"no memory at set-up", setup, thrown::out_of_memory, kOfxStatErrMemory, "Exception: std::bad_alloc"},
      {"standard at set-up", setup, thrown::standard, kOfxStatErrUnknown, "Exception: component failure"},
      {"foreign at set-up", setup, thrown::foreign, kOfxStatErrUnknown, "OFX Plugin error (unknown)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto inst = created();
    give_images(*inst, make_image(32, {0, 0, 2, 2}), make_image(32, {0, 0, 2, 2}));
    ofxtest::clear_log();
    test::faults().throw_what = c.what;
    test::faults().throw_on_event = c.event;
    EXPECT_EQ(s->render(*inst, 0.0, {0, 0, 2, 2}), c.expected);
    test::faults().throw_on_event = -1;
    EXPECT_TRUE(ofxtest::log_contains(c.line));
    EXPECT_EQ(h.images_fetched(), h.images_released());
    EXPECT_EQ(h.bad_releases(), 0);
    // The instance renders again once the component behaves.
    EXPECT_EQ(s->render(*inst, 0.0, {0, 0, 2, 2}), kOfxStatOK);
    s->destroy(*inst);
  }
}

// The main entry's handlers cannot log either (no memory for the line): each still answers
// with its status, and nothing thrown leaves the entry point for the host.
TEST_F(OfxAdapter, HandlersWhoseLogLineFailsStillAnswerAndThrowNothing) {
  using test::thrown;
  const struct {
    const char* name;
    thrown what;
    OfxStatus expected;
  } cases[] = {
      {"int", thrown::int_code, 5},
      {"no memory", thrown::out_of_memory, kOfxStatErrMemory},
      {"standard", thrown::standard, kOfxStatErrUnknown},
      {"foreign", thrown::foreign, kOfxStatErrUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto inst = created();
    give_images(*inst, make_image(32, {0, 0, 2, 2}), make_image(32, {0, 0, 2, 2}));
    {
      // Only lines starting with "OFX Plugin", the handlers' own, are refused; the render's other
      // lines still go through.
      const test::refusing_log log(test::starting_with("OFX Plugin"));
      test::faults().throw_what = c.what;
      test::faults().throw_on_event = event_param_changed_by_host;
      OfxStatus status = kOfxStatOK;
      EXPECT_NO_THROW(status = s->render(*inst, 0.0, {0, 0, 2, 2}));
      test::faults().throw_on_event = -1;
      EXPECT_EQ(status, c.expected);
    }
    EXPECT_EQ(h.images_fetched(), h.images_released());
    EXPECT_EQ(s->render(*inst, 0.0, {0, 0, 2, 2}), kOfxStatOK);
    s->destroy(*inst);
  }
  // Every line fails: the first, the action's own, gives the memory handler, whose line fails.
  const test::refusing_log log([](const std::string&) { return true; });
  OfxStatus status = kOfxStatOK;
  EXPECT_NO_THROW(status = s->action(kOfxActionPurgeCaches, descriptor->handle()));
  EXPECT_EQ(status, kOfxStatErrMemory);
}

// A changed Gain alone arms nothing and the render writes nothing; "Open GUI" arms exactly one
// render, which here finds no parent window and then writes the state back once; the flag is
// cleared on use, so the following render writes nothing.
TEST_F(OfxAdapter, OpenGuiArmsOneRenderThatWritesTheStateBack) {
  auto inst = created();
  give_images(*inst, make_image(8, {0, 0, 2, 2}), make_image(8, {0, 0, 2, 2}));
  EXPECT_EQ(s->instance_changed(*inst, "Gain"), kOfxStatOK);
  ASSERT_EQ(s->render(*inst, 1.0, {0, 0, 2, 2}), kOfxStatOK);
  EXPECT_TRUE(h.writes().empty());

  ofxtest::property_set no_name(&h);
  // An instance-changed action whose arguments carry no name is refused.
  EXPECT_NE(s->action(kOfxActionInstanceChanged, inst->handle(), &no_name), kOfxStatOK);

  EXPECT_EQ(s->instance_changed(*inst, "Open GUI"), kOfxStatOK);
  EXPECT_TRUE(ofxtest::log_contains("Open GUI requested!"));
  ASSERT_EQ(s->render(*inst, 1.0, {0, 0, 2, 2}), kOfxStatOK);
  EXPECT_TRUE(ofxtest::log_contains("No parent window handle."));
  auto writes = h.writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].name, "binaryStateParam");
  EXPECT_EQ(writes[0].text, encode_state(component_of(*inst)->get_state()));

  h.clear_writes();
  ASSERT_EQ(s->render(*inst, 2.0, {0, 0, 2, 2}), kOfxStatOK);
  EXPECT_TRUE(h.writes().empty());
  EXPECT_EQ(h.images_fetched(), h.images_released());
}

TEST_F(OfxAdapter, PluginChangesAreWrittenAsKeysOnlyAfterTheEditorStep) {
  auto inst = created();
  give_images(*inst, make_image(32, {0, 0, 1, 1}), make_image(32, {0, 0, 1, 1}));
  auto& gain = *inst->params.find("Gain");
  // Keys of 0.2 at frame 0 and 0.4 at frame 20 give 0.3 at frame 10.
  gain.keys = {{0.0, {0.2}}, {20.0, {0.4}}};

  // Changed before a render: the render starts by reading the host's values, then writes the
  // queue back as plain values.
  param_of<cparameter_continuous_v1>(*inst, "Gain")->set_value(1.5f, false);
  // The render first copies the host's value 0.3 over the component's 1.5, so the queued change is
  // written back as a plain 0.3, not as a key.
  ASSERT_EQ(s->render(*inst, 10.0, {0, 0, 1, 1}), kOfxStatOK);
  auto writes = h.writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].name, "Gain");
  EXPECT_FALSE(writes[0].at_time);
  EXPECT_NEAR(writes[0].values.at(0), 0.3, 1e-6);
  h.clear_writes();

  // Changed while the frame is being fetched (where the editor runs): keys at the frame time
  // for the animated parameter, plain values for the others, r g b a for colours.
  inst->find_clip("Source")->on_fetch = [&] {
    param_of<cparameter_continuous_v1>(*inst, "Gain")->set_value(1.5f, false);
    param_of<cparameter_color_v1>(*inst, "Tint")->set_value({0.5f, 0.1f, 0.2f, 0.3f}, false);
    param_of<cparameter_boolean_v1>(*inst, "Invert")->set_value(true, false);
    param_of<cparameter_integral_v1>(*inst, "Steps")->set_value(4, false);
  };
  EXPECT_EQ(s->instance_changed(*inst, "Open GUI"), kOfxStatOK);
  ASSERT_EQ(s->render(*inst, 10.0, {0, 0, 1, 1}), kOfxStatOK);
  inst->find_clip("Source")->on_fetch = nullptr;
  writes = h.writes();
  ASSERT_EQ(writes.size(), 5u);
  EXPECT_EQ(writes[0].name, "Gain");
  EXPECT_TRUE(writes[0].at_time);
  EXPECT_EQ(writes[0].time, 10.0);
  EXPECT_EQ(writes[0].values, std::vector<double>{1.5});
  // Gain had two keys; the write at frame 10 adds a third instead of replacing the value.
  EXPECT_EQ(gain.keys.size(), 3u);
  EXPECT_EQ(writes[1].name, "Invert");
  EXPECT_FALSE(writes[1].at_time);
  EXPECT_EQ(writes[1].values, std::vector<double>{1});
  EXPECT_EQ(writes[2].name, "Steps");
  EXPECT_EQ(writes[2].values, std::vector<double>{4});
  EXPECT_EQ(writes[3].name, "Tint");
  // The component holds colours as a r g b, so {0.5, 0.1, 0.2, 0.3} reaches the host as r g b a
  // {0.1, 0.2, 0.3, 0.5}.
  EXPECT_EQ(writes[3].values, (std::vector<double>{0.1f, 0.2f, 0.3f, 0.5f}));
  EXPECT_EQ(writes[4].name, "binaryStateParam");
  EXPECT_TRUE(ofxtest::log_contains("Setting keypoint, because parameter has keypoints activated!"));
}

// Instance tokens come from the registry's own generator: after the same seed, rand gives the same
// three numbers whether or not two instances were created in between; the two tokens still differ,
// and the log names the first.
TEST_F(OfxAdapter, InstanceTokensLeaveTheHostsRandomNumbersAlone) {
  // The host's sequence after a seed of its own is the same with or without new instances.
  std::srand(20240611);
  std::vector<int> expected;
  for (int i = 0; i < 3; ++i) expected.push_back(std::rand());
  std::srand(20240611);
  auto a = created();
  auto b = created();
  std::vector<int> drawn;
  for (int i = 0; i < 3; ++i) drawn.push_back(std::rand());
  EXPECT_EQ(drawn, expected);
  const auto ta = gTokenMap.find(a->props.get_pointer(kOfxPropInstanceData))->record->token;
  const auto tb = gTokenMap.find(b->props.get_pointer(kOfxPropInstanceData))->record->token;
  EXPECT_NE(ta, tb);
  EXPECT_TRUE(ofxtest::log_contains("New component token is " + std::to_string(ta)));
  s->destroy(*a);
  s->destroy(*b);
}

// A second destroy and the destroy of unknown instances answer kOfxStatOK; a render of a destroyed
// instance fails while another instance keeps rendering.
TEST_F(OfxAdapter, DestroyedAndUnknownInstancesAreHarmless) {
  auto a = created();
  auto b = created();
  EXPECT_NE(a->props.get_pointer(kOfxPropInstanceData), b->props.get_pointer(kOfxPropInstanceData));
  give_images(*b, make_image(32, {0, 0, 2, 2}), make_image(32, {0, 0, 2, 2}));
  give_images(*a, make_image(32, {0, 0, 2, 2}), make_image(32, {0, 0, 2, 2}));
  EXPECT_EQ(s->destroy(*a), kOfxStatOK);
  EXPECT_EQ(s->destroy(*a), kOfxStatOK);
  EXPECT_EQ(s->render(*a, 0.0, {0, 0, 2, 2}), kOfxStatFailed);
  EXPECT_EQ(s->render(*b, 0.0, {0, 0, 2, 2}), kOfxStatOK);

  // Instance data that no create action stored is never followed.
  auto stranger = h.make_instance(*descriptor);
  int not_a_record = 42;
  // Instance data that no create stored is looked up but never found, so nothing is read or
  // written through it and the int stays 42.
  stranger->props.set_pointer(kOfxPropInstanceData, {&not_a_record});
  give_images(*stranger, make_image(32, {0, 0, 2, 2}), make_image(32, {0, 0, 2, 2}));
  EXPECT_EQ(s->render(*stranger, 0.0, {0, 0, 2, 2}), kOfxStatFailed);
  EXPECT_EQ(s->instance_changed(*stranger, "Open GUI"), kOfxStatOK);
  EXPECT_EQ(s->destroy(*stranger), kOfxStatOK);
  EXPECT_EQ(not_a_record, 42);

  auto no_props = h.make_instance(*descriptor);
  // Without a property set create fails, and destroy still answers kOfxStatOK.
  no_props->no_property_set = true;
  EXPECT_EQ(s->create(*no_props), kOfxStatFailed);
  EXPECT_EQ(s->destroy(*no_props), kOfxStatOK);
  s->destroy(*b);
}

// Three threads render 15 frames each while a fourth creates and destroys 15 instances; each
// instance has its own gain, so a mixed-up component would show in the output.
TEST_F(OfxAdapter, InstancesRenderWhileOthersAreCreatedAndDestroyed) {
  constexpr int renderers = 3;
  std::vector<std::unique_ptr<effect>> instances;
  for (int i = 0; i < renderers; ++i) {
    instances.push_back(created());
    auto src = make_image(32, {0, 0, 16, 16});
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) src->set_channel(x, y, 0, 0.5);
    give_images(*instances.back(), src, make_image(32, {0, 0, 16, 16}));
    instances.back()->params.find("Gain")->value = {0.5 * (i + 1)};
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < renderers; ++i)
    threads.emplace_back([&, i] {
      for (int frame = 0; frame < 15; ++frame)
        if (s->render(*instances[i], frame, {0, 0, 16, 16}) != kOfxStatOK) ++failures;
    });
  threads.emplace_back([&] {
    for (int n = 0; n < 15; ++n) {
      auto inst = h.make_instance(*descriptor);
      if (s->create(*inst) != kOfxStatOK) ++failures;
      if (s->destroy(*inst) != kOfxStatOK) ++failures;
    }
  });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  for (int i = 0; i < renderers; ++i) {
    auto out = instances[i]->find_clip("Output")->pixels;
    // Red 0.5 times the instance's gain 0.5 × (i + 1): 0.25, 0.5 and 0.75.
    EXPECT_EQ(out->channel(15, 15, 0), 0.25 * (i + 1)) << i;
    s->destroy(*instances[i]);
  }
  EXPECT_EQ(h.images_fetched(), h.images_released());
}

}  // namespace
}  // namespace kv1
