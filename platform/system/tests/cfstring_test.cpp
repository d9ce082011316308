/*
 * Checks the CoreFoundation string calls the platform code relies on: building strings from C
 * strings in a given encoding, converting them back, sizes and lengths, and the refusals for input
 * that cannot be read or written. Strings are held in unique_ptr handles that release them, and
 * convert copies each result into a std::string, returning nullopt when the call refuses.
 */
#include <CoreFoundation/CFString.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

struct cf_deleter {
  // unique_ptr never calls its deleter on a null pointer, so only strings that were actually
  // created are released.
  void operator()(const __CFString* s) const { CFRelease(s); }
};
using cf_string = std::unique_ptr<const __CFString, cf_deleter>;

cf_string make(const char* text, CFStringEncoding encoding) {
  return cf_string(CFStringCreateWithCString(kCFAllocatorDefault, text, encoding));
}

std::optional<std::string> convert(CFStringRef s, CFStringEncoding encoding, CFIndex size = 256) {
  // The buffer is filled with a nonzero byte, so the result ends exactly at the terminator that
  // CFStringGetCString writes; size counts that terminator.
  std::string buffer(static_cast<std::size_t>(size), '\x7f');
  if (!CFStringGetCString(s, buffer.data(), size, encoding)) return std::nullopt;
  return std::string(buffer.c_str());
}

TEST(CFString, ConvertsBetweenEncodings) {
  struct row {
    const char* text;
    CFStringEncoding from;
    std::optional<std::string> utf8, mac_roman, ascii;
  };
  // Each row gives the expected bytes in UTF-8, MacRoman and ASCII, with nullopt where the text
  // cannot be written in that encoding.
  const row rows[] = {
      {"After Effects", kCFStringEncodingUTF8, "After Effects", "After Effects", "After Effects"},
      {"Z\xC3\xBCrich \xE2\x80\xA6", kCFStringEncodingUTF8, "Z\xC3\xBCrich \xE2\x80\xA6", "Z\x9Frich \xC9",
       std::nullopt},
      {"\x80\xA5\xDB\xF0", kCFStringEncodingMacRoman, "\xC3\x84\xE2\x80\xA2\xE2\x82\xAC\xEF\xA3\xBF",
       "\x80\xA5\xDB\xF0", std::nullopt},
      {"\xF0\x9F\x8E\xAC", kCFStringEncodingUTF8, "\xF0\x9F\x8E\xAC", std::nullopt, std::nullopt}};
  for (const row& r : rows) {
    const cf_string s = make(r.text, r.from);
    ASSERT_NE(s, nullptr) << r.text;
    EXPECT_EQ(convert(s.get(), kCFStringEncodingUTF8), r.utf8) << r.text;
    EXPECT_EQ(convert(s.get(), kCFStringEncodingMacRoman), r.mac_roman) << r.text;
    EXPECT_EQ(convert(s.get(), kCFStringEncodingASCII), r.ascii) << r.text;
  }
}

TEST(CFString, EveryMacRomanByteSurvivesARoundTripThroughUtf8) {
  std::string all;
  // Byte 0 is left out because it would end the C string.
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  const cf_string roman = make(all.c_str(), kCFStringEncodingMacRoman);
  ASSERT_NE(roman, nullptr);
  // A length of 255 means each byte became one UTF-16 unit; 1024 bytes holds the UTF-8 form at up
  // to three bytes per unit, 765 plus the terminator.
  EXPECT_EQ(CFStringGetLength(roman.get()), 255);
  const auto utf8 = convert(roman.get(), kCFStringEncodingUTF8, 1024);
  ASSERT_TRUE(utf8);
  const cf_string back = make(utf8->c_str(), kCFStringEncodingUTF8);
  EXPECT_EQ(convert(back.get(), kCFStringEncodingMacRoman, 1024), all);
}

TEST(CFString, LengthSizeAndDirectPointer) {
  const cf_string s = make("a\xF0\x9F\x8E\xAC", kCFStringEncodingUTF8);
  EXPECT_EQ(CFStringGetLength(s.get()), 3) << "UTF-16 units";
  // The maximum size is the unit count times the widest encoding of one unit: 3 × 3 = 9 for UTF-8
  // and 3 × 1 for MacRoman, and an unknown encoding gives kCFNotFound.
  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(3, kCFStringEncodingUTF8), 9);
  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(3, kCFStringEncodingMacRoman), 3);
  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(3, 0x1234), kCFNotFound);
  EXPECT_STREQ(CFStringGetCStringPtr(s.get(), kCFStringEncodingUTF8), "a\xF0\x9F\x8E\xAC");
  // A direct pointer exists only for the encoding the string was made from; any other encoding
  // needs a copying conversion.
  EXPECT_EQ(CFStringGetCStringPtr(s.get(), kCFStringEncodingMacRoman), nullptr);
  // Five bytes need a buffer of six.
  EXPECT_FALSE(convert(s.get(), kCFStringEncodingUTF8, 5));
  EXPECT_EQ(convert(s.get(), kCFStringEncodingUTF8, 6), "a\xF0\x9F\x8E\xAC");
}

TEST(CFString, InvalidInputMakesNoString) {
  EXPECT_EQ(make("\xC3(", kCFStringEncodingUTF8), nullptr);
  EXPECT_EQ(make("\xE9t\xE9", kCFStringEncodingASCII), nullptr);
  EXPECT_EQ(make(nullptr, kCFStringEncodingUTF8), nullptr);
  EXPECT_EQ(make("x", 0x1234), nullptr);
  CFRelease(nullptr);
}

}  // namespace
