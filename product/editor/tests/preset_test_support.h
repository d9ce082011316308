// What the preset tests check of a message: that it names the file at its end, as every
// preset error does.
#pragma once

#include <string>

namespace kv1::test {

// True when `message` has a reason and ends with the file in brackets.
inline bool names_file(const std::string& message, const std::string& file) {
  const std::string end = " (" + file + ")";
  return message.size() > end.size() && message.compare(message.size() - end.size(), end.size(), end) == 0;
}

}  // namespace kv1::test
