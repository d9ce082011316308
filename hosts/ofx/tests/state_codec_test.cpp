#include "ofx_state_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace kv1 {
namespace {

TEST(OfxStateCodec, RoundTripsEveryPaddingLength) {
  for (std::size_t n = 1; n <= 9; ++n) {
    std::vector<u8> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<u8>(0xF0 + i * 37);
    const std::string text = encode_state(bytes);
    EXPECT_EQ(text.size(), (n + 2) / 3 * 4) << n;
    EXPECT_EQ(text.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    const auto back = decode_state(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, bytes);
  }
}

TEST(OfxStateCodec, KnownVectors) {
  EXPECT_EQ(encode_state({'f', 'o', 'o', 'b'}), "Zm9vYg==");
  EXPECT_EQ(encode_state({0xFB, 0xFF}), "+/8=");
  EXPECT_EQ(encode_state({}), "");
}

TEST(OfxStateCodec, LargeStateHasTheExpectedLength) {
  std::vector<u8> bytes(395500);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<u8>(i * 7);
  const std::string text = encode_state(bytes);
  EXPECT_EQ(text.size(), 527336u);
  EXPECT_EQ(text.substr(text.size() - 2), "==");
  const auto back = decode_state(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->size(), 395500u);
  EXPECT_EQ(*back, bytes);
}

TEST(OfxStateCodec, RefusesWhatIsNotCompletePaddedBase64) {
  const char* refused[] = {
      "",           "Z",          "Zm9",        "Zm9vYg",      "Zm9vYg=",   "Zm9v\nYmFy",
      "Zm9v YmFy",  "Zm9vYg==QQ", "Zm9vYg==\n", "Zm9v-_8=",    "Zm9vYmFy!",  "====",
      "Zm9vYh==",   "Zm9\0vYg==",
  };
  for (const char* text : refused) EXPECT_FALSE(decode_state(text).has_value()) << text;
  // An embedded NUL in a longer view is refused too.
  const std::string with_nul("Zm9v\0mFy", 8);
  EXPECT_FALSE(decode_state(with_nul).has_value());
}

}  // namespace
}  // namespace kv1
