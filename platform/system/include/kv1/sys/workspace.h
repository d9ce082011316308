// NSWorkspace openURL: / openFile:, the part we use: hand an address or a file path to the
// user's default application. On Linux that is `xdg-open`, found on PATH and started
// directly (no shell), detached so that nobody waits for it and no zombie is left.
#pragma once

#include <string>
#include <vector>

namespace kv1::sys {

// Starts `program` (searched on PATH when it has no "/") with `arguments` as its argv
// after argv[0], in a grandchild process that is re-parented away from us. Returns whether
// the program was found and the process could be started; its own outcome is not awaited.
bool spawn_detached(const std::string& program, const std::vector<std::string>& arguments);

// Opens `address` (a URL or a file path) with `xdg-open`. Refuses, returning false, an empty
// address, one with a zero byte or one that begins with "-" (it would be read as an option).
bool open_address(const std::string& address);

}  // namespace kv1::sys
