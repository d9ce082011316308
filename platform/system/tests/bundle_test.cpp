/*
 * Tests the helpers that locate a plugin bundle around a binary and read files. The tests check
 * the bundle folder and the identifier derived from a binary path, the path of the image that
 * holds a given address, and reading a file only when it is a regular file.
 */
#include <gtest/gtest.h>
#include <kv1/sys/bundle.h>
#include <kv1_test_env.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace {

TEST(Bundle, FolderOfABinaryInsideABundle) {
  // Only a Linux-x86-64 folder under Contents counts; when the pattern occurs twice the inner
  // bundle wins, and a pattern with nothing before it gives no folder.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"/p/tavrinofx.ofx.bundle/Contents/Linux-x86-64/tavrinofx.ofx", "/p/tavrinofx.ofx.bundle"},
      {"/a/Contents/Linux-x86-64/b/Contents/Linux-x86-64/x.so", "/a/Contents/Linux-x86-64/b"},
      {"/Contents/Linux-x86-64/x.so", std::nullopt},
      {"/usr/lib/x.so", std::nullopt},
      {"/p/x.bundle/Contents/MacOS/x", std::nullopt},
      {"", std::nullopt}};
  for (const auto& [binary, folder] : cases) {
    EXPECT_EQ(kv1::sys::bundle_folder_of(binary), folder) << binary;
  }
}

TEST(Bundle, IdentifierFromTheBinaryName) {
  // The identifier is the prefix, a dot, and the file name up to its first dot; a name that begins
  // with a dot adds nothing, leaving the prefix alone.
  const std::pair<std::string, std::string> cases[] = {
      {"/b/tavrinofx.ofx.bundle/Contents/Linux-x86-64/tavrinofx.ofx", "com.korvane.tavrinofx"},
      {"/b/x.plugin/Contents/Linux-x86-64/tavrinpremiereae.so", "com.korvane.tavrinpremiereae"},
      {"plain", "com.korvane.plain"},
      {"/b/.hidden", "com.korvane"}};
  for (const auto& [binary, id] : cases) {
    EXPECT_EQ(kv1::sys::bundle_identifier_of(binary, "com.korvane"), id) << binary;
  }
}

TEST(Bundle, ImagePathOfOwnCodeIsTheAbsoluteExecutable) {
  char exe[PATH_MAX];
  // readlink writes no terminating zero, so only the first n bytes are used.
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  static int local_symbol = 0;
  // An address inside the test binary must resolve to the same absolute path the kernel reports
  // for the running executable.
  EXPECT_EQ(kv1::sys::image_path_of(&local_symbol), std::string(exe, static_cast<std::size_t>(n)));
}

TEST(Bundle, ReadRegularFileRefusesWhatIsNoFile) {
  kv1::test::temp_folder dir;
  std::ofstream(dir / "file.bin", std::ios::binary) << std::string("a\0b", 3);
  ::mkdir((dir / "folder").c_str(), 0755);
  ::mkfifo((dir / "pipe").c_str(), 0644);
  // The output starts with a byte in it, so each check shows that the vector is replaced on
  // success and emptied on failure.
  std::vector<std::uint8_t> out{9};
  ASSERT_TRUE(kv1::sys::read_regular_file(dir / "file.bin", out));
  EXPECT_EQ(out, (std::vector<std::uint8_t>{'a', 0, 'b'}));
  for (const char* name : {"folder", "pipe", "missing"}) {
    out = {9};
    EXPECT_FALSE(kv1::sys::read_regular_file(dir / name, out)) << name;
    EXPECT_TRUE(out.empty());
  }
}

}  // namespace
