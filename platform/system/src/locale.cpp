/*
 * Derives a lowercase language code from the locale environment, checking LC_ALL, LC_MESSAGES,
 * then LANG, and answering "en" when none is set.
 */
#include <kv1/sys/locale.h>

#include <cstdlib>

namespace kv1::sys {

std::string language_code_of(const std::string& locale_name) {
  // Cuts at the first separator, so "pt_BR.UTF-8" gives "pt"; "C" and "POSIX" map to "en".
  const std::string name = locale_name.substr(0, locale_name.find_first_of("_.@-"));
  if (name.empty() || name == "C" || name == "POSIX") return "en";
  std::string code;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    code += c;
  }
  return code;
}

std::string locale_language_code() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return language_code_of(value);
  }
  return "en";
}

}  // namespace kv1::sys
