// The system log lines of the loaded effect bundle, for tests of what the adapter logs. A test
// program that exports its symbols (ENABLE_EXPORTS) binds the bundle's calls of syslog to the
// definitions in log_capture.cpp, so nothing reaches the real system log; in a program that
// does not, nothing is captured.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace aex_sim {

// The lines written since the last clear, oldest first.
std::vector<std::string> log_lines();
void clear_log();
// How many captured lines equal line exactly.
std::size_t log_count(const std::string& line);

}  // namespace aex_sim
