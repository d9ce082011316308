/*
 * Checks how a locale name is cut down to its language code, and which of the three locale
 * environment variables decides the process language. Names with no language, such as C, POSIX or
 * an empty one, give "en".
 */
#include <gtest/gtest.h>
#include <kv1/sys/locale.h>
#include <kv1_test_env.h>

namespace {

// The code is what comes before the first "_", "." or "@", or a "-" as in "DE-de". It is
// lowercased and may be longer than two letters ("gsw").
TEST(Locale, LanguageCodeOfLocaleNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"de_DE.UTF-8", "de"}, {"de_AT@euro", "de"}, {"en_US", "en"}, {"fr", "fr"},    {"C", "en"},
      {"POSIX", "en"},       {"C.UTF-8", "en"},    {"", "en"},      {"DE-de", "de"}, {"gsw_CH", "gsw"}};
  for (const auto& [name, code] : cases) EXPECT_EQ(kv1::sys::language_code_of(name), code) << name;
}

// LC_ALL wins over LC_MESSAGES, which wins over LANG. The third row shows that a variable set to
// an empty string is passed over.
TEST(Locale, VariablesAreConsultedInPosixOrder) {
  struct row {
    std::optional<std::string> all, messages, lang;
    const char* code;
  };
  const row rows[] = {{"de_DE", "en_US", "fr_FR", "de"},
                      {std::nullopt, "de_CH", "en_US", "de"},
                      {"", "", "de_DE.UTF-8", "de"},
                      {std::nullopt, std::nullopt, "fr_FR", "fr"},
                      {std::nullopt, std::nullopt, std::nullopt, "en"}};
  for (const row& r : rows) {
    kv1::test::scoped_env all("LC_ALL", r.all), messages("LC_MESSAGES", r.messages), lang("LANG", r.lang);
    EXPECT_EQ(kv1::sys::locale_language_code(), r.code);
  }
}

}  // namespace
