// NSLocale currentLocale languageCode: the language of the user's locale.
#pragma once

#include <string>

namespace kv1::sys {

// The language code of the locale that user messages follow: the first non-empty one of
// LC_ALL, LC_MESSAGES and LANG, cut before its territory, codeset or modifier
// ("de_AT.UTF-8@euro" gives "de") and lower-cased. "C", "POSIX" or no setting give "en".
std::string locale_language_code();

// The same rule applied to one locale name.
std::string language_code_of(const std::string& locale_name);

}  // namespace kv1::sys
