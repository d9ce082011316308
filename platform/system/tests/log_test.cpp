#include <gtest/gtest.h>
#include <os/log.h>

#include <string>
#include <vector>

namespace {

struct captured_log {
  std::vector<std::string> lines;
  captured_log() {
    kv1::sys::set_log_sink([this](os_log_type_t, const std::string& s) { lines.push_back(s); });
  }
  ~captured_log() { kv1::sys::set_log_sink({}); }
};

TEST(OsLog, PublicStringReachesTheSinkAsOneLine) {
  captured_log log;
  os_log(OS_LOG_DEFAULT, "%{public}s", "render failed: 50%s %d");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "render failed: 50%s %d");
}

TEST(OsLog, OtherFormatsAndDisabledLevelWriteNothing) {
  captured_log log;
  os_log(OS_LOG_DEFAULT, "%s", "x");
  kv1::sys::set_log_default_enabled(false);
  EXPECT_FALSE(os_log_type_enabled(OS_LOG_DEFAULT, OS_LOG_TYPE_DEFAULT));
  os_log(OS_LOG_DEFAULT, "%{public}s", "y");
  kv1::sys::set_log_default_enabled(true);
  EXPECT_TRUE(log.lines.empty());
}

}  // namespace
