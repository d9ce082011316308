// Whole-file text: bytes come back as written, a shorter text replaces a longer one, and what
// is not a regular file reads as empty without blocking.
#include <kv1_test_env.h>
#include <kv1_test_files.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace kv1::test {
namespace {

TEST(TestFiles, TextRoundTripsByteForByte) {
  temp_folder dir;
  const std::string binary("a\r\nb\0c\xFF\n", 8);
  write_text(dir / "f", binary);
  EXPECT_EQ(read_text(dir / "f"), binary);
  write_text(dir / "f", "xy");
  EXPECT_EQ(read_text(dir / "f"), "xy");
}

TEST(TestFiles, WhatIsNotARegularFileReadsEmpty) {
  temp_folder dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  write_text(dir / "f", "text");
  for (const std::string& path : {dir / "missing", dir / "fifo", dir.path()}) {
    EXPECT_EQ(read_text(path), "") << path;
  }
  EXPECT_EQ(read_text(dir / "f"), "text");
}

}  // namespace
}  // namespace kv1::test
