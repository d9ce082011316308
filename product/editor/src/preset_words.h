// What the preset writer and the preset reader both say: the bilingual messages for the user,
// the way they name a file, and the keyword of each parameter type in a preset file. Internal
// to the editor library.
#pragma once

#include <kv1/strings.h>
#include <kv1/types.h>

#include <fmt/format.h>

#include <cstdint>
#include <string>

namespace kv1::preset_words {

// A message for the user in `language`. The arguments go into the resolved text, so that
// braces in them (a path, a name) cannot upset the resolution of the bilingual text.
template <class... Args>
std::string say(language_id language, const char* text, const Args&... args) {
  return fmt::format(fmt::runtime(localize(language, text)), args...);
}

// A message about one preset file, naming the file as the LUT reader's messages do: the
// message, then the file in brackets.
inline std::string about_file(const std::string& message, const std::string& file) {
  return message + " (" + file + ")";
}

// The "param_type" keyword of a parameter type; empty for a type presets do not carry.
inline std::string type_keyword(std::uint32_t type) {
  switch (type) {
    case continuous:
      return "continuous";
    case integral:
      return "integral";
    case boolean:
      return "boolean";
    case color:
      return "color";
    default:
      return {};
  }
}

}  // namespace kv1::preset_words
