/*
 * Tests the settings store of cutils_mac, which keeps two suites of keyed values: a vendor suite
 * shared by every object built with the same second constructor argument, and a product suite
 * named by the third. Each suite is a .json file named after it, either in the folder passed first
 * or in the user's configuration folder. The tests cover round trips of bytes, strings and
 * unsigned 32-bit numbers, reads across types, deletion, refused keys and suite names, failing
 * disk writes, and two objects writing the vendor suite at once.
 */
#include <gtest/gtest.h>
#include <kv1/utils.h>
#include <kv1_test_env.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using bytes = std::vector<kv1::u8>;

// Each test gets a fresh temporary folder, so the suite files checked below can only have come
// from this object.
struct settings : ::testing::Test {
  kv1::test::temp_folder dir;
  kv1::cutils_mac utils{dir.path(), "com.korvane", "com.korvane.tavrinofx"};
};

TEST_F(settings, ProductAndVendorSuitesAreSeparateFiles) {
  ASSERT_TRUE(utils.set_bytes("k", {1, 2, 3}));
  ASSERT_TRUE(utils.set_vendor_bytes("k", {9}));
  bytes product, vendor;
  ASSERT_TRUE(utils.get_bytes("k", product));
  ASSERT_TRUE(utils.get_vendor_bytes("k", vendor));
  EXPECT_EQ(product, (bytes{1, 2, 3}));
  EXPECT_EQ(vendor, (bytes{9}));
  // The vendor file is named from the second constructor argument and the product file from the
  // third, both directly in the folder.
  EXPECT_TRUE(std::filesystem::exists(dir / "com.korvane.json"));
  EXPECT_TRUE(std::filesystem::exists(dir / "com.korvane.tavrinofx.json"));

  // The other bundle shares the vendor suite only.
  kv1::cutils_mac other(dir.path(), "com.korvane", "com.korvane.tavrinpremiereae");
  // Same vendor name, other product name: the vendor key written above is visible here, but this
  // object's product file has no "k".
  EXPECT_TRUE(other.get_vendor_bytes("k", vendor));
  EXPECT_FALSE(other.get_bytes("k", product));
}

TEST_F(settings, StringsRoundTripInBothSuites) {
  std::string out = "stale";
  // A UTF-8 value must come back byte for byte.
  ASSERT_TRUE(utils.set_string("name", "Hautt\xC3\xB6ne"));
  ASSERT_TRUE(utils.get_string("name", out));
  EXPECT_EQ(out, "Hautt\xC3\xB6ne");
  // An empty string is a stored value, unlike a missing key: the read succeeds and overwrites
  // "stale" with "".
  ASSERT_TRUE(utils.set_vendor_string("name", ""));
  out = "stale";
  ASSERT_TRUE(utils.get_vendor_string("name", out));
  EXPECT_EQ(out, "");
}

TEST_F(settings, Uint32KeepsAllBitsAndLeavesOutAloneWhenMissing) {
  std::uint32_t out = 77;
  // A missing number leaves the output at 77, whereas failed byte and string reads clear theirs.
  EXPECT_FALSE(utils.get_vendor_uint32("never", out));
  EXPECT_EQ(out, 77u);
  // Zero, one, the top bit alone and all bits set: a signed or narrower storage would change one
  // of them.
  for (const std::uint32_t value : {0u, 1u, 0x80000000u, 4294967295u}) {
    ASSERT_TRUE(utils.set_vendor_uint32("n", value));
    ASSERT_TRUE(utils.get_vendor_uint32("n", out));
    EXPECT_EQ(out, value);
  }
}

// Reading a key as the wrong type fails and clears the output.
TEST_F(settings, TypeMismatchesFailAndClearTheOutput) {
  ASSERT_TRUE(utils.set_string("s", "text"));
  ASSERT_TRUE(utils.set_bytes("b", {1}));
  bytes data{7};
  EXPECT_FALSE(utils.get_bytes("s", data));
  EXPECT_TRUE(data.empty());
  std::string text = "stale";
  EXPECT_FALSE(utils.get_string("b", text));
  EXPECT_TRUE(text.empty());
  EXPECT_FALSE(utils.get_string("missing", text));

  // A number read from a vendor string follows the platform: its leading integer.
  ASSERT_TRUE(utils.set_vendor_string("v", "12 monkeys"));
  std::uint32_t number = 0;
  // "12 monkeys" read as a number gives 12; the text after the leading integer is ignored.
  ASSERT_TRUE(utils.get_vendor_uint32("v", number));
  EXPECT_EQ(number, 12u);
}

TEST_F(settings, DeletedKeysAreGone) {
  ASSERT_TRUE(utils.set_bytes("k", {1}));
  ASSERT_TRUE(utils.set_vendor_uint32("u", 5));
  EXPECT_TRUE(utils.del_bytes("k"));
  EXPECT_TRUE(utils.del_vendor_key("u"));
  bytes out;
  std::uint32_t number = 3;
  EXPECT_FALSE(utils.get_bytes("k", out));
  EXPECT_FALSE(utils.get_vendor_uint32("u", number));
  // Deleting an absent key reports success.
  EXPECT_TRUE(utils.del_bytes("k")) << "deleting what is not there succeeds";
}

// Every operation on `key` fails: reads empty what they hand back (a number is left as it was).
void expect_every_operation_fails(kv1::cutils_mac& utils, const std::string& key) {
  // The outputs start non-empty and non-zero, so a read that clears can be told from one that
  // leaves them alone.
  bytes data{1};
  std::string text = "x";
  std::uint32_t number = 4;
  EXPECT_FALSE(utils.set_bytes(key, {1}));
  EXPECT_FALSE(utils.get_bytes(key, data));
  EXPECT_TRUE(data.empty());
  EXPECT_FALSE(utils.del_bytes(key));
  EXPECT_FALSE(utils.set_string(key, "v"));
  EXPECT_FALSE(utils.get_string(key, text));
  EXPECT_TRUE(text.empty());
  EXPECT_FALSE(utils.set_vendor_bytes(key, {1}));
  EXPECT_FALSE(utils.get_vendor_bytes(key, data));
  EXPECT_FALSE(utils.del_vendor_key(key));
  EXPECT_FALSE(utils.set_vendor_uint32(key, 1));
  EXPECT_FALSE(utils.get_vendor_uint32(key, number));
  // A failed number read leaves it at 4.
  EXPECT_EQ(number, 4u);
  EXPECT_FALSE(utils.set_vendor_string(key, "v"));
  EXPECT_FALSE(utils.get_vendor_string(key, text));
}

TEST_F(settings, EmptyKeysTouchNothing) {
  expect_every_operation_fails(utils, "");
  // Even the set calls with an empty key create no suite file.
  EXPECT_FALSE(std::filesystem::exists(dir / "com.korvane.json"));
  EXPECT_FALSE(std::filesystem::exists(dir / "com.korvane.tavrinofx.json"));
}

TEST(SettingsSuites, RefusedSuitesFailEveryOperation) {
  kv1::test::temp_folder dir;
  // An empty vendor name and a product name containing a slash are both refused.
  kv1::cutils_mac utils(dir.path(), "", "bad/name");
  expect_every_operation_fails(utils, "k");
}

TEST(SettingsSuites, WriteThatFailsOnDiskReportsFalse) {
  kv1::test::temp_folder dir;
  // The folder argument is a regular file, so no suite file can be created under it.
  const std::string blocked = dir / "file";
  { std::ofstream(blocked) << "x"; }
  kv1::cutils_mac utils(blocked, "com.korvane", "com.korvane.tavrinofx");
  EXPECT_FALSE(utils.set_bytes("k", {1}));
  EXPECT_FALSE(utils.set_vendor_uint32("k", 1));
  EXPECT_FALSE(utils.set_vendor_string("k", "v"));
}

TEST(SettingsSuites, UserSettingsFolderFromTheEnvironment) {
  kv1::test::temp_folder dir;
  kv1::test::scoped_env home("HOME", dir / "home");
  kv1::test::scoped_env xdg("XDG_CONFIG_HOME", dir / "config");
  // Built without a folder, the suites land directly in XDG_CONFIG_HOME; HOME points into the
  // temporary folder too.
  kv1::cutils_mac utils("com.korvane", "com.korvane.tavrinpremiereae");
  ASSERT_TRUE(utils.set_string("k", "v"));
  ASSERT_TRUE(utils.set_vendor_string("k", "v"));
  EXPECT_TRUE(std::filesystem::exists(dir / "config/com.korvane.json"));
  EXPECT_TRUE(std::filesystem::exists(dir / "config/com.korvane.tavrinpremiereae.json"));
}

// Two objects on two threads write the same vendor file; neither may drop the other's keys.
TEST(SettingsSuites, TwoBundlesWritingTheVendorSuiteLoseNothing) {
  kv1::test::temp_folder dir;
  kv1::cutils_mac ofx(dir.path(), "com.korvane", "com.korvane.tavrinofx");
  kv1::cutils_mac aex(dir.path(), "com.korvane", "com.korvane.tavrinpremiereae");
  constexpr std::uint32_t count = 40;
  std::thread a([&] {
    for (std::uint32_t i = 0; i < count; ++i)
      EXPECT_TRUE(ofx.set_vendor_uint32("ofx" + std::to_string(i), i));
  });
  std::thread b([&] {
    for (std::uint32_t i = 0; i < count; ++i)
      EXPECT_TRUE(aex.set_vendor_uint32("aex" + std::to_string(i), i));
  });
  a.join();
  b.join();
  for (std::uint32_t i = 0; i < count; ++i) {
    // ~0u matches no i below, so a read that left x or y untouched fails the check.
    std::uint32_t x = ~0u, y = ~0u;
    EXPECT_TRUE(ofx.get_vendor_uint32("aex" + std::to_string(i), x));
    EXPECT_TRUE(aex.get_vendor_uint32("ofx" + std::to_string(i), y));
    EXPECT_EQ(x, i);
    EXPECT_EQ(y, i);
  }
}

}  // namespace
