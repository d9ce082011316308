/*
 * Tests how language codes and the locale map to a language, and how Core Foundation strings
 * convert to std::string in a chosen encoding.
 */
#include <CoreFoundation/CFString.h>
#include <gtest/gtest.h>
#include <kv1/strings.h>
#include <kv1/utils.h>
#include <kv1_test_env.h>

namespace {

TEST(SystemLanguage, GermanOnlyWhenTheCodeSaysSo) {
  // Only the exact code "de" gives German. Longer codes that contain it, other languages and the
  // empty code all give English.
  const std::pair<const char*, kv1::language_id> cases[] = {
      {"de", kv1::language_german},    {"en", kv1::language_english},  {"fr", kv1::language_english},
      {"ende", kv1::language_english}, {"gsw", kv1::language_english}, {"", kv1::language_english}};
  for (const auto& [code, language] : cases) EXPECT_EQ(kv1::language_of_code(code), language) << code;
}

TEST(SystemLanguage, ReadFromTheLocale) {
  const std::pair<const char*, kv1::language_id> cases[] = {{"de_DE.UTF-8", kv1::language_german},
                                                            {"de_CH", kv1::language_german},
                                                            {"en_GB.UTF-8", kv1::language_english},
                                                            {"fr_FR", kv1::language_english},
                                                            {"C", kv1::language_english}};
  for (const auto& [locale, language] : cases) {
    // LC_ALL and LC_MESSAGES are unset so that LANG alone decides; a region or charset after the
    // code does not change the result.
    kv1::test::scoped_env all("LC_ALL", std::nullopt), messages("LC_MESSAGES", std::nullopt),
        lang("LANG", locale);
    EXPECT_EQ(kv1::system_language(), language) << locale;
  }
}

TEST(PlatformStrings, ConvertedInTheCallersEncoding) {
  EXPECT_EQ(kv1::cfstring_to_string(nullptr, kCFStringEncodingUTF8), "");
  const CFStringRef name =
      CFStringCreateWithCString(kCFAllocatorDefault, "Premiere Pro \xE2\x84\xA2", kCFStringEncodingUTF8);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(kv1::cfstring_to_string(name, kCFStringEncodingUTF8), "Premiere Pro \xE2\x84\xA2");
  // The same string in another encoding gives that encoding's bytes.
  EXPECT_EQ(kv1::cfstring_to_string(name, kCFStringEncodingMacRoman), "Premiere Pro \xAA");
  // A character the encoding cannot hold makes the conversion fail, and a failure gives an empty
  // string.
  EXPECT_EQ(kv1::cfstring_to_string(name, kCFStringEncodingASCII), "") << "no form in ASCII";
  // The string came from a Create call, so the test owns it and releases it.
  CFRelease(name);
}

}  // namespace
