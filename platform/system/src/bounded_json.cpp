/*
 * Parses JSON text into a rapidjson Document through a handler that checks each reader event
 * before forwarding it to the document's own handler methods. A container nested past the depth
 * bound or a non-finite number makes the handler return false, which stops the reader at that
 * point. parse_bounded_json runs the reader inside Document::Populate, which passes the document
 * to the generator lambda as the handler target. The reader is iterative, so nesting is limited by
 * the builder's counter rather than by the call stack. The result holds the reader's parse result
 * and the builder's refusal reason.
 */
#include <kv1/sys/bounded_json.h>

#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace kv1::sys {

namespace {

// Builds a document from the reader's events, refusing nesting deeper than the bound as soon
// as it begins and numbers beyond the range of a double (which read as infinity). With
// json_numbers::exact numbers arrive as their text and are converted here.
class bounded_builder {
 public:
  bounded_builder(rapidjson::Document& doc, int max_depth) : doc_(doc), max_depth_(max_depth) {}

  bool Null() { return doc_.Null(); }
  bool Bool(bool b) { return doc_.Bool(b); }
  bool Int(int i) { return doc_.Int(i); }
  bool Uint(unsigned u) { return doc_.Uint(u); }
  bool Int64(std::int64_t i) { return doc_.Int64(i); }
  bool Uint64(std::uint64_t u) { return doc_.Uint64(u); }
  // Any infinite or NaN value is refused here, so such a value never enters the document.
  bool Double(double d) { return std::isfinite(d) ? doc_.Double(d) : refuse(json_refusal::bad_number); }
  // The reader calls this only under kParseNumbersAsStringsFlag. The copy flag is ignored because
  // the text is converted at once and not stored.
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) { return number(text, text + length); }
  bool String(const char* s, rapidjson::SizeType n, bool copy) { return doc_.String(s, n, copy); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return doc_.Key(s, n, copy); }
  bool StartObject() { return enter() && doc_.StartObject(); }
  bool EndObject(rapidjson::SizeType members) { return leave() && doc_.EndObject(members); }
  bool StartArray() { return enter() && doc_.StartArray(); }
  bool EndArray(rapidjson::SizeType elements) { return leave() && doc_.EndArray(elements); }

  json_refusal why() const { return why_; }

 private:
  bool refuse(json_refusal r) {
    why_ = r;
    return false;
  }
  // The counter is raised before the check, so with max_depth 2 the input "[[[" fails on its third
  // StartArray (depth 3 > 2). The refused container never reaches the document.
  bool enter() { return ++depth_ <= max_depth_ || refuse(json_refusal::too_deep); }
  // The counter drops when each container closes, so siblings do not add up: "[[],[]]" peaks at
  // depth 2.
  bool leave() { return --depth_ >= 0; }

  // A JSON number's text: a whole number as the reader would give it (32-bit when it fits,
  // else 64-bit, else a double), anything else as a double.
  bool number(const char* begin, const char* end) {
    // This only looks for '.', 'e' and 'E', so "12e3" takes the double path even though its value
    // is whole.
    const bool whole = std::none_of(begin, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; });
    if (whole) {
      if (begin != end && *begin == '-') {
        std::int64_t v = 0;
        const auto r = std::from_chars(begin, end, v);
        if (r.ec == std::errc{} && r.ptr == end) {
          // Only the lower bound needs checking, because v is at most 0 here: "-5" becomes Int,
          // "-3000000000" becomes Int64.
          return v >= std::numeric_limits<std::int32_t>::min() ? doc_.Int(static_cast<int>(v)) : doc_.Int64(v);
        }
      } else {
        std::uint64_t v = 0;
        const auto r = std::from_chars(begin, end, v);
        if (r.ec == std::errc{} && r.ptr == end) {
          // "4294967295" becomes Uint; "4294967296" becomes Uint64. A whole number too large for
          // 64 bits fails from_chars and drops to the double path below, so
          // "20000000000000000000000" becomes 2e22.
          return v <= std::numeric_limits<std::uint32_t>::max() ? doc_.Uint(static_cast<unsigned>(v))
                                                                : doc_.Uint64(v);
        }
      }
    }
    double d = 0;
    const auto r = std::from_chars(begin, end, d);
    // Requiring ptr == end rejects partial conversions. An out-of-range value such as "1e400"
    // makes from_chars report an error and is refused.
    if (r.ec != std::errc{} || r.ptr != end || !std::isfinite(d)) return refuse(json_refusal::bad_number);
    return doc_.Double(d);
  }

  rapidjson::Document& doc_;
  const int max_depth_;
  int depth_ = 0;
  json_refusal why_ = json_refusal::none;
};

}  // namespace

json_parse_result parse_bounded_json(const char* text, std::size_t size, rapidjson::Document& doc,
                                     int max_depth, json_numbers numbers) {
  json_parse_result out;
  auto generate = [&](rapidjson::Document& target) {
    bounded_builder builder(target, max_depth);
    rapidjson::MemoryStream bytes(text, size);
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(bytes);
    rapidjson::Reader reader;
    out.result = numbers == json_numbers::exact
                     ? reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(in, builder)
                     : reader.Parse<rapidjson::kParseIterativeFlag>(in, builder);
    // why stays none when the reader stopped on a syntax error rather than on a refusal.
    out.why = builder.why();
    return !out.result.IsError();
  };
  doc.Populate(generate);
  return out;
}

}  // namespace kv1::sys
