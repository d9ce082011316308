// String utilities (narrow and wide) and the resolution of bilingual texts.
#pragma once

#include <kv1/types.h>

#include <string>
#include <vector>

namespace kv1 {
// The part of a bilingual text such as "{en:Reset}{de:Zurücksetzen}" for one language; text
// outside the braces is kept.
std::string localize(language_id language, const std::string& text);

// The code of a language as bilingual texts and the platform layers name it: "de" for German,
// "en" for any other.
const char* language_code(language_id language);

// The language for a locale's language code: English when the code contains "en", else German
// when it contains "de", else English.
language_id language_of_code(const std::string& code);
}  // namespace kv1

std::string lowercase(const std::string& s);
std::wstring lowercase(const std::wstring& s);
std::string uppercase(const std::string& s);
std::wstring uppercase(const std::wstring& s);
std::string remove(const std::string& s, char c);
std::wstring remove(const std::wstring& s, wchar_t c);
std::string& ltrim(std::string& s);
std::wstring& ltrim(std::wstring& s);
std::string& rtrim(std::string& s);
std::wstring& rtrim(std::wstring& s);
std::string& trim(std::string& s);
std::wstring& trim(std::wstring& s);
std::string ltrim_copy(std::string s);
std::wstring ltrim_copy(std::wstring s);
std::string rtrim_copy(std::string s);
std::wstring rtrim_copy(std::wstring s);
std::string trim_copy(std::string s);
std::wstring trim_copy(std::wstring s);
// At most n splits (0: no limit); the last piece keeps the rest. A delimiter at the very end
// adds no empty piece; an empty text gives one empty piece.
std::vector<std::string> split(const std::string& s, char delimiter, unsigned n = 0);
std::vector<std::wstring> split(const std::wstring& s, wchar_t delimiter, unsigned n = 0);
std::string vec_to_string(const std::vector<kv1::u8>& v);
unsigned vec_to_uint(const std::vector<kv1::u8>& v);
std::vector<kv1::u8> to_vec(const std::string& s);
std::vector<kv1::u8> to_vec(unsigned v);
std::vector<kv1::u8> to_vec(int v);
