/*
 * Tests that encode_state writes padded standard Base64 and that decode_state reverses it exactly.
 * decode_state skips spaces, tabs, CR and LF between characters, even inside the padding, and
 * returns no value for anything else that is not whole, correctly padded groups of the standard
 * alphabet. The known vectors and the round trips pin the encoding. The wrapped-line cases check
 * that whitespace skipping survives large inputs.
 */
#include "ofx_state_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace kv1 {
namespace {

TEST(OfxStateCodec, RoundTripsEveryPaddingLength) {
  // Lengths 1 to 9 cover each remainder modulo 3 three times, so text ending in no "=", one "="
  // and two "=" is each produced and decoded.
  for (std::size_t n = 1; n <= 9; ++n) {
    std::vector<u8> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<u8>(0xF0 + i * 37);
    const std::string text = encode_state(bytes);
    // Four characters for each started group of three bytes: n = 4 gives (4 + 2) / 3 = 2 groups,
    // so 8 characters.
    EXPECT_EQ(text.size(), (n + 2) / 3 * 4) << n;
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    const auto back = decode_state(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, bytes);
  }
}

TEST(OfxStateCodec, KnownVectors) {
  EXPECT_EQ(encode_state({'f', 'o', 'o', 'b'}), "Zm9vYg==");
  EXPECT_EQ(encode_state({0xFB, 0xFF}), "+/8=");
  // Encoding nothing gives an empty string, yet decode_state refuses "" (see the refused list)
  // while " \t\r\n" decodes to no bytes.
  EXPECT_EQ(encode_state({}), "");
}

TEST(OfxStateCodec, LargeStateHasTheExpectedLength) {
  std::vector<u8> bytes(395500);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<u8>(i * 7);
  const std::string text = encode_state(bytes);
  // 395500 = 3 × 131833 + 1, so 131834 groups × 4 = 527336 characters.
  EXPECT_EQ(text.size(), 527336u);
  // The single leftover byte fills only one Base64 group partly, which takes two "=".
  EXPECT_EQ(text.substr(text.size() - 2), "==");
  const auto back = decode_state(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->size(), 395500u);
  EXPECT_EQ(*back, bytes);
}

TEST(OfxStateCodec, SkipsSpacesTabsAndLineBreaks) {
  const struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"Zm9v\nYmFy", "foobar"},       {"Zm9v YmFy", "foobar"},  {"Zm9vYg==\n", "foob"},
      {"Zm9v\r\nYmFy\r\n", "foobar"}, {"\tZm9vYmFy", "foobar"}, {"  Zm9v\n  YmE=\n", "fooba"},
      {"Z m 9 v Y g = =", "foob"},    {"Zm9vYg=\n=", "foob"},   {"Zm9vYg=\r\n=\r\n", "foob"},
      {"+/8=\n\n\n", "\xFB\xFF"},     {" \t\r\n", ""},
  };
  for (const auto& c : cases) {
    const auto back = decode_state(c.text);
    ASSERT_TRUE(back.has_value()) << c.text;
    EXPECT_EQ(*back, std::vector<u8>(c.bytes.begin(), c.bytes.end())) << c.text;
  }
}

TEST(OfxStateCodec, LargeStateWrappedIntoLinesDecodesWhole) {
  std::vector<u8> bytes(395500);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<u8>(i * 13 + 5);
  const std::string text = encode_state(bytes);
  // Lines of 76 characters ended by CR LF, as mail and many editors wrap them, and lines of
  // 64 ended by LF and indented.
  for (const auto& [width, line_end, indent] :
       {std::tuple<std::size_t, std::string, std::string>{76, "\r\n", ""},
        std::tuple<std::size_t, std::string, std::string>{64, "\n", "    "}}) {
    std::string wrapped;
    // Splits the encoded text every `width` characters; the last line may be shorter and still
    // ends with `line_end`.
    for (std::size_t at = 0; at < text.size(); at += width)
      wrapped += indent + text.substr(at, width) + line_end;
    const auto back = decode_state(wrapped);
    ASSERT_TRUE(back.has_value()) << width;
    EXPECT_EQ(*back, bytes);
  }
}

TEST(OfxStateCodec, RefusesWhatIsNotCompletePaddedBase64) {
  const char* refused[] = {
      "",
      "Z",
      "Zm9",
      "Zm9vYg",
      "Zm9vYg=",
      "Zm9vYg==QQ",
      "Zm9v-_8=",
      "Zm9vYmFy!",
      "====",
      "Zm9vYh==",
      "Zm9\0vYg==",
      "Zm9v\vYmFy",
      "Zm9v\fYmFy",
      "Zm9v\xC2\xA0YmFy",
      "Zm9vYg==\nQQ==",
      "Zm9vYg= =x",
      "Zm9vYg\n",
      "Zm9v,YmFy",
      "  Z  ",
      "Zm9vYg=\n=\n=",
  };
  // A const char* stops at its first NUL, so "Zm9\0vYg==" reaches decode_state as "Zm9" and fails
  // as an incomplete group. "Zm9vYh==" fails because its last letter leaves nonzero bits after the
  // final byte.
  for (const char* text : refused) EXPECT_FALSE(decode_state(text).has_value()) << text;
  // Bytes from 0x80 up are no letters of the alphabet, wherever they stand: in place of "/"
  // in "+/8=", inside a word, or as a UTF-8 zero-width space between two groups.
  std::vector<std::string> high_bytes;
  // 128 high byte values in two positions give 256 texts, plus the zero-width space added after
  // the loop.
  for (int c = 0x80; c <= 0xFF; ++c) {
    high_bytes.push_back(std::string("+") + static_cast<char>(c) + "8=");
    high_bytes.push_back(std::string("Zm9v") + static_cast<char>(c) + "mFy");
  }
  high_bytes.push_back("Zm9v\xE2\x80\x8BYmFy");
  for (const std::string& text : high_bytes) EXPECT_FALSE(decode_state(text).has_value()) << text;
  // An embedded NUL in a longer view is refused too, also where whitespace is skipped.
  for (const std::string& with_nul : {std::string("Zm9v\0mFy", 8), std::string("Zm9v\0YmFy", 9),
                                      std::string("Zm9vYmFy\0", 9), std::string("Zm9v\n\0\nYmFy", 11)}) {
    EXPECT_FALSE(decode_state(with_nul).has_value());
  }
}

}  // namespace
}  // namespace kv1
