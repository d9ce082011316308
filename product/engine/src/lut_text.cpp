/*
 * Reads a text stream in 64 KiB chunks into a buffer that grows only as far as the longest pending
 * line, and hands out each line as a view into that buffer. It also provides trimming, splitting
 * at single blanks and locale-independent number parsing for the LUT readers, and fail throws
 * lut_error with the file, the line number and an excerpt. sparse_nodes stores only the input
 * nodes that the resampling to lut_edge reads. Its constructor marks and numbers those axis
 * indices, find maps (r, g, b) into the compact cube, and resample fills the output grid once the
 * caller has set the slots through find or for_each.
 */
#include "lut_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace kv1::lut_text {

namespace {
// Bytes requested from the stream by each fill; the buffer is enlarged so that this many always
// fit after the pending bytes.
constexpr std::size_t chunk_size = 64 << 10;
// A longer line is refused rather than buffered without bound.
constexpr std::size_t max_line_length = 16u << 20;
}  // namespace

line_reader::line_reader(std::istream& in, const std::string& file) : in_(in), file_(file) {}

// Moves the unconsumed bytes to the front, then reads one chunk after them, so views returned
// earlier become invalid. A short read marks the end of the stream, and bad() tells an I/O failure
// apart from a plain end. Returns whether any byte arrived.
bool line_reader::fill() {
  if (at_end_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // Resizing may reallocate, which is why the reader keeps offsets rather than pointers into the
  // buffer.
  if (buffer_.size() < end_ + chunk_size) buffer_.resize(end_ + chunk_size);
  in_.read(buffer_.data() + end_, static_cast<std::streamsize>(chunk_size));
  const auto got = static_cast<std::size_t>(in_.gcount());
  end_ += got;
  if (got < chunk_size) {
    at_end_ = true;
    if (in_.bad()) failed_ = true;
  }
  return got > 0;
}

void line_reader::counted(std::string_view& line) {
  // Editors on some systems begin UTF-8 text with a byte-order mark; it is no part of the
  // first line's text.
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  if (++line_number_ == 1 && line.substr(0, bom.size()) == bom) line.remove_prefix(bom.size());
}

bool line_reader::next(std::string_view& line) {
  // scanned marks where the newline search resumes. After a refill it skips the pending bytes
  // already searched: with 100 pending bytes, fill shifts them to offset 0 and the search restarts
  // at 100.
  std::size_t scanned = begin_;
  for (;;) {
    const void* nl = end_ > scanned ? std::memchr(buffer_.data() + scanned, '\n', end_ - scanned) : nullptr;
    if (nl != nullptr) {
      const auto at = static_cast<std::size_t>(static_cast<const char*>(nl) - buffer_.data());
      line = std::string_view(buffer_.data() + begin_, at - begin_);
      begin_ = at + 1;
      counted(line);
      return true;
    }
    // The limit is checked before each refill, and the line is not counted yet, hence line_number_
    // + 1.
    if (end_ - begin_ > max_line_length)
      fail("ERROR while loading LUT: line too long", file_, line_number_ + 1, "");
    const std::size_t pending = end_ - begin_;
    // At the end of the stream, any bytes left form a last line without a line feed; with none
    // left, the reader reports the end.
    if (!fill()) {
      if (pending == 0) return false;
      line = std::string_view(buffer_.data() + begin_, end_ - begin_);
      begin_ = end_;
      counted(line);
      return true;
    }
    scanned = begin_ + pending;
  }
}

std::string_view trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && is_space(s[b])) ++b;
  while (e > b && is_space(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Each blank or tab ends a piece, and a separator as the very last character adds no empty token.
// Traced: "a  b" gives "a", "", "b" (3), "a b " gives 2, and "" gives one empty token. Pieces past
// `wanted` are counted but not stored, while `last` always receives the final one.
std::size_t split_blanks(std::string_view line, std::string_view* first, std::size_t wanted,
                         std::string_view* last) {
  std::size_t count = 0;
  std::size_t p = 0;
  for (;;) {
    const std::size_t e = std::min(line.find_first_of(" \t", p), line.size());
    const std::string_view piece = line.substr(p, e - p);
    if (count < wanted) first[count] = piece;
    if (last != nullptr) *last = piece;
    ++count;
    if (e >= line.size() || e + 1 == line.size()) return count;
    p = e + 1;
  }
}

// Shows at most 80 characters of the text; a 100-character line shows its first 80 followed by
// "...".
void fail(const char* what, const std::string& file, std::size_t line, std::string_view text) {
  constexpr std::size_t shown = 80;
  const std::string_view excerpt = text.substr(0, shown);
  throw lut_error(fmt::format("{0} ({1}, line {2}: \"{3}{4}\")", what, file, line, excerpt,
                              text.size() > shown ? "..." : ""));
}

namespace {
// from_chars rejects a leading '+', so one is dropped here. "++1", "+-1" and a lone "+" keep
// theirs and therefore stay invalid.
std::string_view number_start(std::string_view token) {
  std::size_t b = 0;
  while (b < token.size() && is_space(token[b])) ++b;
  token.remove_prefix(b);
  if (token.size() >= 2 && token[0] == '+' && token[1] != '+' && token[1] != '-') token.remove_prefix(1);
  return token;
}
}  // namespace

// The general format accepts both fixed and exponent forms. Out-of-range input sets an error code,
// and a parsed infinity or NaN is refused by the isfinite test.
number parse_float(std::string_view token, float& value) {
  token = number_start(token);
  float v = 0.0f;
  const char* end = token.data() + token.size();
  const auto r = std::from_chars(token.data(), end, v, std::chars_format::general);
  if (r.ec != std::errc() || !std::isfinite(v)) return number::invalid;
  // "0,5" would otherwise read as 0 with the rest ignored.
  if (end - r.ptr >= 2 && r.ptr[0] == ',' && r.ptr[1] >= '0' && r.ptr[1] <= '9') return number::decimal_comma;
  value = v;
  return number::ok;
}

// Base 10 into an unsigned type: a minus sign, a non-digit start or a value beyond 64 bits gives
// false, and text after the digits is ignored.
bool parse_edge(std::string_view token, std::uint64_t& value) {
  token = number_start(token);
  std::uint64_t v = 0;
  const auto r = std::from_chars(token.data(), token.data() + token.size(), v, 10);
  if (r.ec != std::errc()) return false;
  value = v;
  return true;
}

// map_ starts at -1 for every input index. Each output coordinate marks the input indices base and
// base + 1, or its own index when edge equals lut_edge, and the marked indices are then numbered
// 0, 1, 2 in index order to form the axes of the compact cube.
sparse_nodes::sparse_nodes(std::size_t edge) : edge_(edge), map_(edge, -1) {
  auto keep = [this](std::size_t i) {
    // Neighbouring output coordinates often share a base; marking only unmarked entries keeps each
    // index counted once.
    if (map_[i] < 0) map_[i] = 0;
  };
  for (std::size_t q = 0; q < lut_edge; ++q) {
    if (edge == lut_edge) {
      keep(q);
      continue;
    }
    const resample_axis a = resample_coordinate(edge, q);
    keep(a.base);
    keep(a.base + 1);
  }
  for (auto& m : map_)  // kept nodes are numbered in index order
    if (m == 0) m = static_cast<std::int32_t>(kept_++);
  // One slot per kept (r, g, b) combination, all starting at {1, 0, 0, 0}.
  nodes_.assign(kept_ * kept_ * kept_, argb_float{1.0f, 0.0f, 0.0f, 0.0f});
}

// find's result is dereferenced without a null test, so sample_lut_node must read only nodes the
// constructor kept for this edge.
void sparse_nodes::resample(lut_grid& out) {
  auto at = [this](std::size_t r, std::size_t g, std::size_t b) { return *find(r, g, b); };
  for (std::size_t i = 0; i < lut_edge; ++i)
    for (std::size_t j = 0; j < lut_edge; ++j)
      for (std::size_t k = 0; k < lut_edge; ++k)
        out.nodes[lut_index(i, j, k)] = sample_lut_node(edge_, at, i, j, k);
}

}  // namespace kv1::lut_text
