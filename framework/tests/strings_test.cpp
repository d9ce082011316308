/*
 * Checks the text helpers of kv1/strings.h: splitting with an optional limit, trimming and removal
 * for narrow and wide strings, ASCII case mapping, conversions between numbers and byte vectors,
 * and the bilingual "{en:...}{de:...}" texts read by localize, language_code and language_of_code.
 * Most tests are tables whose input text serves as the failure message.
 */
#include <gtest/gtest.h>
#include <kv1/strings.h>

#include <string>
#include <utility>

namespace {

using pieces = std::vector<std::string>;

// n = 0 means no limit, while n = 1 splits once, so "a,b,c" gives "a" and "b,c". A single trailing
// delimiter adds no empty piece, but "a,," keeps one. Empty text and a lone delimiter each give
// one empty piece.
TEST(Split, Cases) {
  struct split_case {
    std::string text;
    char delimiter;
    unsigned n;
    pieces expected;
  };
  const split_case cases[] = {
      {"a b  c", ' ', 0, {"a", "b", "", "c"}},
      {"a b ", ' ', 0, {"a", "b"}},
      {" a", ' ', 0, {"", "a"}},
      {"a,b,c", ',', 1, {"a", "b,c"}},
      {"a,b,c", ',', 2, {"a", "b", "c"}},
      {"", ',', 0, {""}},
      {",", ',', 0, {""}},
      {"a,,", ',', 0, {"a", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(split(c.text, c.delimiter, c.n), c.expected) << "'" << c.text << "'";
  EXPECT_EQ(split(std::wstring(L"x;y"), L';'), (std::vector<std::wstring>{L"x", L"y"}));
}

TEST(Trim, NarrowAndWide) {
  std::wstring blanks = L" \t \t";
  EXPECT_EQ(trim(blanks), L"");
  std::string s = "\t a b \r\n";
  EXPECT_EQ(trim(s), "a b");
  EXPECT_EQ(ltrim_copy(std::string("  x ")), "x ");
  EXPECT_EQ(rtrim_copy(std::string("  x ")), "  x");
  EXPECT_EQ(trim_copy(std::wstring(L"\v y\f")), L"y");
  // Bytes >= 0x80 (UTF-8) are not white space and must not trip the classifier.
  EXPECT_EQ(trim_copy(std::string("\xC3\xA4 ")), "\xC3\xA4");
}

TEST(CaseAndRemove, Cases) {
  EXPECT_EQ(remove(std::string("a,b,,c"), ','), "abc");
  EXPECT_EQ(remove(std::wstring(L"a-b"), L'-'), L"ab");
  EXPECT_EQ(lowercase(std::string("LUT.Cube")), "lut.cube");
  EXPECT_EQ(uppercase(std::string("3dl")), "3DL");
  EXPECT_EQ(lowercase(std::string("\xC3\x84X")), "\xC3\x84x");  // high bytes pass through
  EXPECT_EQ(uppercase(std::wstring(L"abc")), L"ABC");
}

// to_vec writes a number as its decimal characters, including the minus sign. vec_to_uint skips
// leading blanks and stops at the first non-digit, giving 17 for "  17abc" and 0 when no digit
// comes first.
TEST(ByteVectors, Conversions) {
  EXPECT_EQ(to_vec(-12), (std::vector<kv1::u8>{'-', '1', '2'}));
  EXPECT_EQ(to_vec(42u), (std::vector<kv1::u8>{'4', '2'}));
  EXPECT_TRUE(to_vec(std::string()).empty());
  EXPECT_EQ(vec_to_uint(to_vec(std::string("42"))), 42u);
  EXPECT_EQ(vec_to_uint(to_vec(std::string("  17abc"))), 17u);
  EXPECT_EQ(vec_to_uint(to_vec(std::string("abc"))), 0u);
  EXPECT_EQ(vec_to_string({'h', 'i'}), "hi");
}

// Text outside braces is kept for every language, and the segment of the other language vanishes.
// A language with no segment gets nothing from that text. An unclosed "{en:" stays literal, braces
// inside a segment are kept, and a segment of an unknown tag such as fr is dropped for both
// languages. A language id outside the known ones reads the English segments.
TEST(Localize, Cases) {
  struct localize_case {
    std::string text;
    std::string english;
    std::string german;
  };
  const localize_case cases[] = {
      {"{en:Reset}{de:Zur\xC3\xBC"
       "cksetzen}",
       "Reset",
       "Zur\xC3\xBC"
       "cksetzen"},
      {"Preset:", "Preset:", "Preset:"},
      {"{en:Only English}", "Only English", ""},
      {"{en:Load} {de:Laden}", "Load ", " Laden"},
      {"{en:a{b}c}", "a{b}c", ""},
      {"{en:abc", "{en:abc", "{en:abc"},
      {"x{y}z", "x{y}z", "x{y}z"},
      {"$plugin: {en:failed}{de:fehlgeschlagen}", "$plugin: failed", "$plugin: fehlgeschlagen"},
      {"{fr:Bonjour}", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kv1::localize(kv1::language_english, c.text), c.english) << c.text;
    EXPECT_EQ(kv1::localize(kv1::language_german, c.text), c.german) << c.text;
  }
  EXPECT_EQ(kv1::localize(static_cast<kv1::language_id>(7), "{en:Reset}{de:X}"), "Reset");
}

// The code that the toolkit and the system services are given is the one whose part of a
// bilingual text the language reads.
TEST(LanguageCode, NamesTheLanguageThatLocalizeReads) {
  // The unknown id 7 maps to "en", the same segment localize picks for it.
  const std::pair<kv1::language_id, std::string> cases[] = {{kv1::language_english, "en"},
                                                            {kv1::language_german, "de"},
                                                            {static_cast<kv1::language_id>(7), "en"}};
  for (const auto& [language, code] : cases) {
    EXPECT_EQ(kv1::language_code(language), code) << language;
    EXPECT_EQ(kv1::localize(language, "{en:en}{de:de}"), kv1::language_code(language)) << language;
  }
}

// An empty code and codes not matched as German read as English. The table fixes the result for
// longer codes such as "deen", "ende" and "xde".
TEST(LanguageCode, LanguageOfALocalesCode) {
  const std::pair<const char*, kv1::language_id> cases[] = {
      {"de", kv1::language_german},    {"en", kv1::language_english},  {"fr", kv1::language_english},
      {"deen", kv1::language_english}, {"ende", kv1::language_english}, {"xde", kv1::language_german},
      {"gsw", kv1::language_english},  {"", kv1::language_english}};
  for (const auto& [code, language] : cases) EXPECT_EQ(kv1::language_of_code(code), language) << code;
}

}  // namespace
