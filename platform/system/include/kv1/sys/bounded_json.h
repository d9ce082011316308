// JSON text from outside (files anyone can edit) parsed into a RapidJSON document with
// bounds: nesting deeper than a given depth is refused as soon as it begins, and so is a
// number that a double cannot hold. The parser keeps its own stack on the heap, so no text
// can exhaust the calling thread's stack.
//
// Threads: any; nothing here keeps state between calls.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/error/error.h>

#include <cstddef>

namespace kv1::sys {

// How the numbers of the text become values.
enum class json_numbers {
  // The reader's own conversion.
  reader,
  // The number's text converted with std::from_chars: exactly and independently of the
  // process locale. A whole number becomes a 32-bit value when it fits, else a 64-bit one,
  // else a double, as the reader would give it; anything else a double.
  exact,
};

// Why the parse stopped, when the text itself is well-formed JSON.
enum class json_refusal {
  none,        // not refused: the reader's own error (or none)
  too_deep,    // nested deeper than the bound
  bad_number,  // a number beyond the range of a double
};

struct json_parse_result {
  // The reader's error code and the byte offset at which it stopped.
  rapidjson::ParseResult result;
  json_refusal why = json_refusal::none;

  bool ok() const { return !result.IsError(); }
};

// Parses `size` bytes of UTF-8 text into `doc`, arrays and objects nested at most `max_depth`
// levels (the root counting as one). A UTF-8 byte-order mark before the text is read over.
// On failure `doc` is left as it was.
json_parse_result parse_bounded_json(const char* text, std::size_t size, rapidjson::Document& doc,
                                     int max_depth, json_numbers numbers);

}  // namespace kv1::sys
