/*
 * Tests a JSON reader that refuses documents nested deeper than a given bound or holding numbers a
 * double cannot hold, and that reports why it refused. Each test goes through the local parse
 * helper, which passes the string's bytes and length to parse_bounded_json. The helper defaults to
 * the reader number policy, and most tests run under both the reader and the exact policy. The
 * tests check the refusal reason, the offset where reading stopped, the number types produced and
 * that a failed parse leaves the target document untouched.
 */
#include <gtest/gtest.h>
#include <kv1/sys/bounded_json.h>

#include <cstdlib>
#include <string>

namespace {

using kv1::sys::json_numbers;
using kv1::sys::json_parse_result;
using kv1::sys::json_refusal;
using kv1::sys::parse_bounded_json;

// Calls parse_bounded_json with the string's data and size, so the input needs no terminating
// zero; the reader policy is used when none is given.
json_parse_result parse(const std::string& text, rapidjson::Document& doc, int max_depth,
                        json_numbers numbers = json_numbers::reader) {
  return parse_bounded_json(text.data(), text.size(), doc, max_depth, numbers);
}

// `levels` arrays, one inside the other.
std::string nested(int levels) { return std::string(static_cast<std::size_t>(levels), '[') + std::string(static_cast<std::size_t>(levels), ']'); }

// Depth counts open brackets: nested(3) is "[[[]]]", three levels, accepted at bound 3, while
// nested(4) is "[[[[]]]]", whose fourth bracket sits at offset 3, so the refusal reports offset 3.
TEST(BoundedJson, NestingUpToTheBoundIsReadAndOneLevelMoreIsRefusedWhereItBegins) {
  for (const json_numbers numbers : {json_numbers::reader, json_numbers::exact}) {
    for (const int bound : {1, 3, 64}) {
      rapidjson::Document at_bound;
      const json_parse_result ok = parse(nested(bound), at_bound, bound, numbers);
      EXPECT_TRUE(ok.ok()) << bound;
      EXPECT_EQ(ok.why, json_refusal::none);
      EXPECT_TRUE(at_bound.IsArray());

      rapidjson::Document deeper;
      const json_parse_result refused = parse(nested(bound + 1), deeper, bound, numbers);
      EXPECT_FALSE(refused.ok()) << bound;
      EXPECT_EQ(refused.why, json_refusal::too_deep) << bound;
      // The reader stops at the bracket that opens the level too many.
      EXPECT_EQ(refused.result.Offset(), static_cast<std::size_t>(bound)) << bound;
    }
  }
  // Objects count as arrays do, the root as one level.
  rapidjson::Document doc;
  // The root object and the object under "a" make two levels, exactly the bound; adding the empty
  // array in the next line makes three.
  EXPECT_EQ(parse(R"({"a": {"b": 1}})", doc, 2).why, json_refusal::none);
  EXPECT_EQ(parse(R"({"a": {"b": []}})", doc, 2).why, json_refusal::too_deep);
}

TEST(BoundedJson, NumbersBeyondADoubleAreRefusedUnderEitherPolicy) {
  // The reader itself refuses exponents far out of range; the others reach the builder.
  for (const json_numbers numbers : {json_numbers::reader, json_numbers::exact}) {
    // Two of these overflow inside the reader, while the other three are handed on to the builder,
    // so the refusal reason may differ between policies, but it is never too_deep.
    for (const char* text : {"[1e999]", "[-1e400]", "{\"a\": 2e308}", "[1.8e308]", "[-17976931348623159e292]"}) {
      rapidjson::Document doc;
      const json_parse_result r = parse(text, doc, 8, numbers);
      EXPECT_FALSE(r.ok()) << text;
      EXPECT_NE(r.why, json_refusal::too_deep) << text;
    }
  }
  // Numbers the reader lets through are converted, and refused, by the exact policy.
  for (const char* text : {"{\"a\": 2e308}", "[1.8e308]", "[-17976931348623159e292]"}) {
    rapidjson::Document doc;
    const json_parse_result r = parse(text, doc, 8, json_numbers::exact);
    // The exact policy's refusal appears as the reader's termination code, the code rapidjson
    // reports when a handler returns false.
    EXPECT_EQ(r.why, json_refusal::bad_number) << text;
    EXPECT_EQ(r.result.Code(), rapidjson::kParseErrorTermination) << text;
  }
  // The largest double is still a number.
  rapidjson::Document doc;
  // The largest finite double sits at the edge of the range and must not be refused under either
  // policy.
  EXPECT_TRUE(parse("[1.7976931348623157e308]", doc, 8, json_numbers::exact).ok());
  EXPECT_TRUE(parse("[1.7976931348623157e308]", doc, 8, json_numbers::reader).ok());
}

TEST(BoundedJson, ExactNumbersTakeTheReadersTypesAndTheStandardLibrarysValues) {
  // The four flags give the integer types the reader itself assigns to each text.
  struct number_case {
    const char* text;
    bool is_int, is_uint, is_int64, is_uint64;
  };
  const number_case cases[] = {
      {"0", true, true, true, true},
      {"-2147483648", true, false, true, false},
      {"-2147483649", false, false, true, false},
      {"4294967295", false, true, true, true},
      {"4294967296", false, false, true, true},
      {"18446744073709551615", false, false, false, true},
  };
  for (const number_case& c : cases) {
    rapidjson::Document exact, reader;
    ASSERT_TRUE(parse(c.text, exact, 1, json_numbers::exact).ok()) << c.text;
    ASSERT_TRUE(parse(c.text, reader, 1, json_numbers::reader).ok()) << c.text;
    EXPECT_EQ(exact.IsInt(), c.is_int) << c.text;
    EXPECT_EQ(exact.IsUint(), c.is_uint) << c.text;
    EXPECT_EQ(exact.IsInt64(), c.is_int64) << c.text;
    EXPECT_EQ(exact.IsUint64(), c.is_uint64) << c.text;
    // Both policies must build equal documents, so the exact policy changes only how values are
    // computed, not their types.
    EXPECT_TRUE(exact == reader) << c.text;
  }
  for (const char* text : {"18446744073709551616", "0.1", "-2.5e-3", "1.7976931348623157e308",
                           "2.2250738585072011e-308", "9007199254740993"}) {
    rapidjson::Document doc;
    ASSERT_TRUE(parse(text, doc, 1, json_numbers::exact).ok()) << text;
    ASSERT_TRUE(doc.IsNumber()) << text;
    // The exact policy's double must equal std::strtod's value for the same text, whether the
    // number arrives as an integer or as a double.
    EXPECT_EQ(doc.GetDouble(), std::strtod(text, nullptr)) << text;
  }
}

TEST(BoundedJson, AFailedParseLeavesTheDocumentAsItWas) {
  rapidjson::Document doc;
  ASSERT_TRUE(parse(R"({"kept": true})", doc, 4).ok());
  // The inputs fail at different stages: nesting past the bound of 4, an out-of-range number,
  // truncated input and a bad literal.
  for (const char* text : {"{\"a\": [[[[[]]]]]}", "{\"a\": 1e999}", "{\"a\": ", "nonsense"}) {
    EXPECT_FALSE(parse(text, doc, 4, json_numbers::exact).ok()) << text;
    ASSERT_TRUE(doc.IsObject()) << text;
    EXPECT_TRUE(doc.HasMember("kept")) << text;
  }
}

TEST(BoundedJson, ReadsOverAByteOrderMarkAndReportsTheReadersOwnErrors) {
  rapidjson::Document doc;
  // The reader skips the leading byte order mark, so the object is read normally.
  EXPECT_TRUE(parse("\xEF\xBB\xBF{\"a\": 1}", doc, 2).ok());
  EXPECT_EQ(doc["a"].GetInt(), 1);
  const json_parse_result bad = parse("{\"a\": tru}", doc, 2);
  EXPECT_FALSE(bad.ok());
  // A syntax error is the reader's own error, so why stays none and the rapidjson code in result
  // tells what went wrong.
  EXPECT_EQ(bad.why, json_refusal::none);
  EXPECT_EQ(bad.result.Code(), rapidjson::kParseErrorValueInvalid);
}

}  // namespace
