/*
 * Tests how resource names become file names, and reads resources through a probe plug-in that the
 * test copies into a bundle it builds and loads with dlopen. The probe's load-time code finds its
 * own bundle. Lookups, the reported bundle folder and the product suite name are therefore all
 * checked from inside the loaded library. A last case shows that code outside a bundle finds no
 * resources.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <kv1/utils.h>
#include <kv1_test_env.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "utils_internal.h"

namespace {

TEST(ResourceNames, SplitAtTheLastDotAsTheBundleLooksThemUp) {
  // Only names that make one plain file name pass. Any path part, "..", NUL, invalid UTF-8 or
  // empty result is refused.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"panel.png", "panel.png"},
      {"archive.tar.gz", "archive.tar.gz"},
      {"README", "README.README"},  // no dot: base name and extension are the whole name
      {"trailing.", "trailing"},    // empty extension
      {"", std::nullopt},
      {"../secret.png", std::nullopt},
      {"sub/panel.png", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"..", std::nullopt},
      {".", std::nullopt},
      {"a..png", std::nullopt},
      {std::string("a\0.png", 6), std::nullopt},
      {"\xFF.png", std::nullopt}};
  for (const auto& [name, file] : cases) {
    EXPECT_EQ(kv1::detail::resource_file_name(name), file) << name;
  }
}

// The probe plug-in, copied into a bundle of the test's own and loaded from there.
class bundle : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = place.path() + "/utils_probe.plugin";
    // The binary lies in Contents/Linux-x86-64 of the bundle folder, and the resources lie in
    // Contents/Resources.
    binary = folder + "/Contents/Linux-x86-64/utils_probe.so";
    resources = folder + "/Contents/Resources";
    std::filesystem::create_directories(folder + "/Contents/Linux-x86-64");
    std::filesystem::create_directories(resources);
    std::filesystem::copy_file(UTILS_PROBE_BUNDLE, binary);
    std::ofstream(resources + "/panel.png", std::ios::binary) << std::string("\x89PNG\0\1", 6);
    std::ofstream(resources + "/archive.tar.gz", std::ios::binary) << "tgz";
    std::ofstream(resources + "/README.README", std::ios::binary) << "readme";
    std::ofstream(resources + "/empty.png", std::ios::binary);
    // A folder and a FIFO with resource names: both exist, but neither is a regular file.
    std::filesystem::create_directory(resources + "/folder.png");
    ::mkfifo((resources + "/pipe.png").c_str(), 0644);
    // A file just outside the resource folder, reachable only through "..".
    std::ofstream(folder + "/Contents/outside.png", std::ios::binary) << "outside";

    // Loading runs the probe's load-time code, which records the bundle folder while the path the
    // library was opened with is still known.
    handle = ::dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    get_resource = reinterpret_cast<decltype(get_resource)>(::dlsym(handle, "probe_get_resource"));
    bundle_folder = reinterpret_cast<decltype(bundle_folder)>(::dlsym(handle, "probe_bundle_folder"));
    set_product_string =
        reinterpret_cast<decltype(set_product_string)>(::dlsym(handle, "probe_set_product_string"));
    ASSERT_TRUE(get_resource && bundle_folder && set_product_string);
  }
  void TearDown() override {
    if (handle != nullptr) ::dlclose(handle);
  }

  // The probe's settings go to a folder of the test's own; it is set before the probe is
  // loaded, because the utilities object reads it when it is made.
  kv1::test::temp_folder settings;
  kv1::test::scoped_env xdg{"XDG_CONFIG_HOME", settings.path()};
  kv1::test::temp_folder place;
  std::string binary, folder, resources;
  void* handle = nullptr;
  int (*get_resource)(const char*, unsigned char*, std::size_t, std::size_t*) = nullptr;
  void (*bundle_folder)(char*, std::size_t) = nullptr;
  int (*set_product_string)(const char*, const char*) = nullptr;

  std::optional<std::string> resource(const std::string& name) {
    // Results longer than the 64-byte buffer are cut to fit.
    unsigned char buffer[64] = {};
    std::size_t size = 0;
    if (get_resource(name.c_str(), buffer, sizeof buffer, &size) == 0) {
      // The probe fills its vector with three bytes before the call, so a size of zero shows that
      // get_resource cleared it on failure.
      EXPECT_EQ(size, 0u) << "a failed lookup leaves nothing";
      return std::nullopt;
    }
    return std::string(reinterpret_cast<char*>(buffer), std::min(size, sizeof buffer));
  }
};

TEST_F(bundle, ResourcesComeFromTheBundleThatHoldsTheCode) {
  char found[4096];
  bundle_folder(found, sizeof found);
  // The expected value is the canonical path of the bundle folder, the form the probe reports.
  EXPECT_EQ(std::string(found), std::filesystem::canonical(folder).string());

  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"panel.png", std::string("\x89PNG\0\1", 6)},
      {"archive.tar.gz", "tgz"},
      {"README", "readme"},
      {"empty.png", ""},
      {"missing.png", std::nullopt},
      {"folder.png", std::nullopt},  // exists but cannot be read as a file
      {"pipe.png", std::nullopt},    // and is not waited on
      {"../outside.png", std::nullopt}};
  for (const auto& [name, content] : cases) EXPECT_EQ(resource(name), content) << name;
}

TEST_F(bundle, ProductSuiteIsNamedAfterTheBinary) {
  ASSERT_EQ(set_product_string("k", "v"), 1);
  // The settings file is named after the probe binary, with the suite prefix, not after the test
  // executable.
  EXPECT_TRUE(std::filesystem::exists(settings / "com.korvane.utils_probe.json"));
}

TEST(ResourcesOutsideABundle, AreNotFound) {
  kv1::test::temp_folder dir;
  kv1::cutils_mac utils(dir.path(), "com.korvane", "com.korvane.tavrinofx");
  std::vector<kv1::u8> out{1};
  // The test executable lies in no bundle, so no folder is found, and out, which held one byte,
  // ends empty.
  EXPECT_EQ(kv1::plugin_bundle_folder(), "");
  EXPECT_FALSE(utils.get_resource("panel.png", out));
  EXPECT_TRUE(out.empty());
}

}  // namespace
