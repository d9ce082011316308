// Loading the built bundle and describing the effect, as a host does.
#include "fixture.h"

#include <kv1_test_elf.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace ofxtest {
namespace {

// The fixture has already loaded the bundle and taken its plugin. After the log is cleared, a new
// lookup logs the registration again but not the wrapper version line.
TEST_F(BundleTest, TheRecordNamesTheProductAndItsVersion) {
  EXPECT_EQ(bundle->number_of_plugins(), 1);
  EXPECT_TRUE(log_contains("Wrapper version is 4"));
  EXPECT_TRUE(log_contains("Register plugin: com.korvane.tavrinofx"));
  EXPECT_STREQ(plugin->pluginApi, "OfxImageEffectPluginAPI");
  EXPECT_EQ(plugin->apiVersion, 1);
  EXPECT_STREQ(plugin->pluginIdentifier, "com.korvane.tavrinofx");
  EXPECT_EQ(plugin->pluginVersionMajor, 3u);
  EXPECT_EQ(plugin->pluginVersionMinor, 4u);

  clear_log();
  // Only one plugin is counted, so index 1 yields null, while index 0 returns the very pointer the
  // fixture holds.
  EXPECT_EQ(bundle->get_plugin(1), nullptr);
  EXPECT_EQ(bundle->get_plugin(0), plugin);
  EXPECT_FALSE(log_contains("Wrapper version is 4"));
  EXPECT_TRUE(log_contains("Register plugin: com.korvane.tavrinofx"));
}

// The shared object inside the bundle.
const std::string bundle_binary = std::string(TAVRINOFX_BUNDLE_DIR) + "/Contents/Linux-x86-64/tavrinofx.ofx";

// The exported dynamic symbols must equal these five names exactly, so any further exported name
// fails the comparison.
TEST(Bundle, ExportsOnlyTheEntryPoints) {
  const std::set<std::string> expected = {"OfxGetPlugin", "OfxGetNumberOfPlugins", "GetHostMainWindowHandle",
                                          "gHostSuites", "create_ccomponent"};
  EXPECT_EQ(kv1::test::exported_names(bundle_binary), expected);
}

// The bundle carries its C++ runtime and {fmt}: it needs none of them from the machine, so
// hosts with an older or their own runtime load it.
TEST(Bundle, NeedsNoCppRuntimeOfTheMachine) {
  // An empty list would let the runtime check below pass with nothing in it, so it must be
  // non-empty and still name libc.
  const std::vector<std::string> needed = kv1::test::needed_libraries(bundle_binary);
  ASSERT_FALSE(needed.empty());
  EXPECT_NE(std::find(needed.begin(), needed.end(), "libc.so.6"), needed.end());
  // Sanitizer builds link the shared runtime on purpose (the sanitizers intercept its
  // allocation and exception functions); the plain build in CI checks the shipped form.
  if (TAVRIN_SANITIZED) GTEST_SKIP() << "sanitizer build: the bundle uses the shared C++ runtime";
  // The skip comes after the libc check, so sanitizer builds still verify that part.
  EXPECT_EQ(kv1::test::cpp_runtimes_among(needed), std::vector<std::string>{});
}

// Each .png directly in the artwork folder needs a byte-identical copy of the same name under
// Contents/Resources. The count must be positive, so an empty or wrong artwork folder cannot pass.
TEST(Bundle, ResourcesHoldEveryEditorImage) {
  namespace fs = std::filesystem;
  const fs::path artwork(TAVRIN_ARTWORK_DIR);
  const fs::path resources = fs::path(TAVRINOFX_BUNDLE_DIR) / "Contents" / "Resources";
  // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
  auto bytes = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::size_t images = 0;
  // directory_iterator does not recurse, so images in subfolders are not checked.
  for (const auto& entry : fs::directory_iterator(artwork)) {
    if (entry.path().extension() != ".png") continue;
    ++images;
    const fs::path copy = resources / entry.path().filename();
    ASSERT_TRUE(fs::exists(copy)) << copy;
    EXPECT_EQ(bytes(copy), bytes(entry.path())) << copy;
  }
  EXPECT_GT(images, 0u);
}

// A fresh bundle whose first request is out of range must still log the version and the
// registration, and index 0 must then work.
TEST(Bundle, AskingForAnotherPluginFirstStillRegistersTheEffect) {
  clear_log();
  plugin_bundle fresh(TAVRINOFX_BUNDLE_DIR);
  EXPECT_EQ(fresh.get_plugin(1), nullptr);
  EXPECT_TRUE(log_contains("Wrapper version is 4"));
  EXPECT_TRUE(log_contains("Register plugin: com.korvane.tavrinofx"));
  OfxPlugin* p = fresh.get_plugin(0);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->pluginIdentifier, "com.korvane.tavrinofx");
}

// Each required suite is withheld alone, and the load fails with the missing-feature status both
// on its own and through load_and_describe.
TEST_F(BundleTest, LoadNeedsTheThreeRequiredSuites) {
  for (const char* suite : {kOfxImageEffectSuite, kOfxPropertySuite, kOfxParameterSuite}) {
    host lacking;
    lacking.withhold_suite(suite);
    plugin_driver partial(lacking, plugin);
    EXPECT_EQ(partial.load(), kOfxStatErrMissingHostFeature) << suite;
    // Readied in one call, the failed load ends it.
    host lacking_too;
    lacking_too.withhold_suite(suite);
    EXPECT_EQ(plugin_driver(lacking_too, plugin).load_and_describe(*lacking_too.make_descriptor()),
              kOfxStatErrMissingHostFeature)
        << suite;
  }
  // Missing optional suites still load, and the fixture's driver answers unload with the default
  // reply and logs it.
  host optional_missing;
  optional_missing.withhold_suite(kOfxInteractSuite);
  optional_missing.withhold_suite(kOfxMessageSuite);
  plugin_driver fine(optional_missing, plugin);
  EXPECT_EQ(fine.load(), kOfxStatOK);
  EXPECT_EQ(s->action(kOfxActionUnload, nullptr), kOfxStatReplyDefault);
  EXPECT_TRUE(log_contains("OFX action received: OfxActionUnload"));
}

// Describes the fixture's descriptor again and a fresh one, then the filter context. The host's
// count of parameters defined more than once must stay 0.
TEST_F(BundleTest, DescribesTheFilterWithItsParameters) {
  load_and_describe();
  // A host may describe again; every parameter is still defined once.
  ASSERT_EQ(s->describe(*descriptor), kOfxStatOK);
  auto again = h.make_descriptor();
  ASSERT_EQ(s->describe(*again), kOfxStatOK);
  ASSERT_EQ(s->describe_in_context(*again, kOfxImageEffectContextFilter), kOfxStatOK);
  EXPECT_EQ(h.duplicate_defines(), 0);

  auto& p = again->props;
  EXPECT_EQ(p.get_string(kOfxPropLabel), "Tavrin");
  EXPECT_EQ(p.get_string(kOfxImageEffectPluginPropGrouping), "Korvane");
  EXPECT_EQ(p.get_string(kOfxImageEffectPropSupportedContexts), kOfxImageEffectContextFilter);
  EXPECT_EQ(p.get_string(kOfxImageEffectPropSupportedPixelDepths), kOfxBitDepthFloat);
  EXPECT_EQ(p.get_string(kOfxImageEffectPluginRenderThreadSafety), kOfxImageEffectRenderInstanceSafe);
  ASSERT_EQ(again->clips.size(), 2u);
  EXPECT_EQ(again->clips[0]->name, "Output");
  EXPECT_EQ(again->clips[1]->name, "Source");
  EXPECT_EQ(again->clips[1]->props.get_string(kOfxImageEffectPropSupportedComponents),
            kOfxImageComponentRGBA);

  auto& params = again->params.ordered;
  // 25 parameters in definition order: the button, then the hidden persistent custom state, then
  // Global Bypass.
  ASSERT_EQ(params.size(), 25u);
  EXPECT_EQ(params[0]->name, "Open GUI");
  EXPECT_EQ(params[0]->type, kOfxParamTypePushButton);
  EXPECT_EQ(params[1]->name, "binaryStateParam");
  EXPECT_EQ(params[1]->type, kOfxParamTypeCustom);
  EXPECT_EQ(params[1]->props.get_int(kOfxParamPropSecret), 1);
  EXPECT_EQ(params[1]->props.get_int(kOfxParamPropPersistant), 1);
  EXPECT_EQ(params[2]->name, "Global Bypass");

  // Booleans check only default and secret; their min and max are placeholders. Integer values
  // compare exactly with the doubles because they are small whole numbers.
  struct expected {
    const char* name;
    const char* type;
    double def, min, max;
    int secret;
  };
  const expected table[] = {
      {"Global Bypass", kOfxParamTypeBoolean, 0, 0, 0, 1},
      {"LUT 1 Intensity", kOfxParamTypeDouble, 100, 0, 150, 0},
      {"LUT 1 Enabled", kOfxParamTypeBoolean, 1, 0, 0, 0},
      {"LUT 1 Mix Mode", kOfxParamTypeInteger, 0, 0, 1, 1},
      {"LUT 4 Intensity", kOfxParamTypeDouble, 100, -150, 150, 0},
      {"Solo Selector", kOfxParamTypeInteger, -1, -1, 4, 1},
      {"Saved Mute State", kOfxParamTypeInteger, 0, 0, 31, 1},
      {"Master Average", kOfxParamTypeDouble, 100, 0, 150, 0},
      {"Boost Skin Tones", kOfxParamTypeDouble, 0, -100, 100, 0},
  };
  // Each parameter's name is also its script name and label. For doubles the display range equals
  // the real range, so LUT 4 Intensity expects -150 to 150 while LUT 1 expects 0 to 150.
  for (const auto& e : table) {
    SCOPED_TRACE(e.name);
    param* q = again->params.find(e.name);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->type, e.type);
    EXPECT_EQ(q->props.get_int(kOfxParamPropSecret), e.secret);
    EXPECT_EQ(q->props.get_string(kOfxParamPropScriptName), e.name);
    EXPECT_EQ(q->props.get_string(kOfxPropLabel), e.name);
    if (q->type == kOfxParamTypeDouble) {
      EXPECT_EQ(q->props.get_double(kOfxParamPropDefault), e.def);
      EXPECT_EQ(q->props.get_double(kOfxParamPropMin), e.min);
      EXPECT_EQ(q->props.get_double(kOfxParamPropMax), e.max);
      EXPECT_EQ(q->props.get_double(kOfxParamPropDisplayMin), e.min);
      EXPECT_EQ(q->props.get_double(kOfxParamPropDisplayMax), e.max);
    } else {
      EXPECT_EQ(q->props.get_int(kOfxParamPropDefault), e.def);
      if (q->type == kOfxParamTypeInteger) {
        EXPECT_EQ(q->props.get_int(kOfxParamPropMin), e.min);
        EXPECT_EQ(q->props.get_int(kOfxParamPropMax), e.max);
      }
    }
  }
}

}  // namespace
}  // namespace ofxtest
