/*
 * Tests the os_log layer. A sink set by the test receives what is logged, a switch turns the
 * default level off, and each log type maps to a syslog priority.
 */
#include <gtest/gtest.h>
#include <os/log.h>
#include <syslog.h>

#include <string>
#include <vector>

namespace {

// Installs the sink when built and clears it with an empty function when destroyed. Each test then
// sees only its own lines, and no later log call writes into a vector that is gone.
struct captured_log {
  std::vector<std::string> lines;
  captured_log() {
    kv1::sys::set_log_sink([this](os_log_type_t, const std::string& s) { lines.push_back(s); });
  }
  ~captured_log() { kv1::sys::set_log_sink({}); }
};

TEST(OsLog, PublicStringReachesTheSinkAsOneLine) {
  captured_log log;
  // The argument holds "%s" and "%d". Getting it back unchanged shows the logged string is not
  // used as a format.
  os_log(OS_LOG_DEFAULT, "%{public}s", "render failed: 50%s %d");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "render failed: 50%s %d");
}

TEST(OsLog, OtherFormatsAndDisabledLevelWriteNothing) {
  captured_log log;
  // A plain "%s" format, without {public}, gives the sink nothing.
  os_log(OS_LOG_DEFAULT, "%s", "x");
  kv1::sys::set_log_default_enabled(false);
  EXPECT_FALSE(os_log_type_enabled(OS_LOG_DEFAULT, OS_LOG_TYPE_DEFAULT));
  os_log(OS_LOG_DEFAULT, "%{public}s", "y");
  // Turns the level back on so later tests log as usual.
  kv1::sys::set_log_default_enabled(true);
  EXPECT_TRUE(log.lines.empty());
}

TEST(OsLog, OnlyErrorsAndFaultsLeaveTheDebugPriority) {
  struct priority_case {
    os_log_type_t type;
    int priority;
  };
  // Default, info and debug all map to LOG_DEBUG.
  const priority_case cases[] = {{OS_LOG_TYPE_DEFAULT, LOG_DEBUG},
                                 {OS_LOG_TYPE_INFO, LOG_DEBUG},
                                 {OS_LOG_TYPE_DEBUG, LOG_DEBUG},
                                 {OS_LOG_TYPE_ERROR, LOG_ERR},
                                 {OS_LOG_TYPE_FAULT, LOG_CRIT}};
  for (const auto& c : cases) EXPECT_EQ(kv1::sys::syslog_priority(c.type), c.priority) << c.type;
}

}  // namespace
