// The system log lines of loaded plug-in bundles, for tests of what an adapter logs. A test
// program that exports its symbols (ENABLE_EXPORTS) binds the bundles' calls of syslog to the
// definitions in log_capture.cpp, so nothing reaches the real system log; in a program that
// does not, nothing is captured.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kv1::test {

// The lines written since the last clear, oldest first.
std::vector<std::string> log_lines();
void clear_log();
// How many captured lines equal line exactly.
std::size_t log_count(const std::string& line);
inline bool log_contains(const std::string& line) { return log_count(line) > 0; }

}  // namespace kv1::test
