// Line and token handling shared by the LUT readers: buffered lines from a stream, trimming
// and splitting as the file formats define them, locale-independent numbers.
#pragma once

#include <kv1/lut_reader.h>

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace kv1::lut_text {

// Lines end at a line feed; a last line without one counts as well.
class line_reader {
 public:
  line_reader(std::istream& in, const std::string& file);
  // False at the end of the stream. The view stays valid until the next call.
  bool next(std::string_view& line);
  std::size_t line_number() const { return line_number_; }
  // The stream failed for another reason than its end.
  bool failed() const { return failed_; }

 private:
  bool fill();
  void counted(std::string_view& line);

  std::istream& in_;
  const std::string& file_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::size_t line_number_ = 0;
  bool at_end_ = false;
  bool failed_ = false;
};

// White space as isspace classifies it in the C locale.
constexpr bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
std::string_view trim(std::string_view s);

// Splits at every single blank or tab: two in a row give an empty token. Returns the number
// of tokens and stores the first `wanted` of them (and the last one in `last`).
std::size_t split_blanks(std::string_view line, std::string_view* first, std::size_t wanted,
                         std::string_view* last = nullptr);

// Where a message points: the reader's text, the file and the line.
[[noreturn]] void fail(const char* what, const std::string& file, std::size_t line, std::string_view text);

enum class number { ok, invalid, decimal_comma };
// The number at the start of a token (leading white space skipped, the rest ignored).
// Invalid when the token does not start with a number, the number is beyond single
// precision, or it is not finite; decimal_comma when the number is followed by a comma and
// a digit, as a decimal comma would be. `value` is set only when the result is ok.
number parse_float(std::string_view token, float& value);
// The unsigned decimal integer at the start of a token; false for anything else.
bool parse_edge(std::string_view token, std::uint64_t& value);

// The input nodes that the resampling to 17^3 reads, and only those.
class sparse_nodes {
 public:
  explicit sparse_nodes(std::size_t edge);
  std::size_t edge() const { return edge_; }
  // The slot for input node (r, g, b), or null when the resampling never reads it.
  argb_float* find(std::size_t r, std::size_t g, std::size_t b) {
    const std::int32_t i = map_[r], j = map_[g], k = map_[b];
    if (i < 0 || j < 0 || k < 0) return nullptr;
    return &nodes_[(static_cast<std::size_t>(i) * kept_ + static_cast<std::size_t>(j)) * kept_ +
                   static_cast<std::size_t>(k)];
  }
  template <class F>
  void for_each(F&& f) {
    for (auto& n : nodes_) f(n);
  }
  void resample(lut_grid& out);

 private:
  std::size_t edge_;
  std::size_t kept_ = 0;
  std::vector<std::int32_t> map_;
  std::vector<argb_float> nodes_;
};

}  // namespace kv1::lut_text
