/*
 * Text helpers for narrow and wide strings: case conversion, trimming, splitting, character
 * removal, and conversion between byte vectors and text. Each narrow and wide pair is built on one
 * template in the anonymous namespace. localize picks one language's text from inline blocks such
 * as {de:...}. Apart from the language functions, these are defined in the global namespace,
 * outside kv1.
 */
#include <kv1/strings.h>

#include <cctype>
#include <cstdint>
#include <cwctype>
#include <limits>
#include <locale>
#include <sstream>

namespace {

// <cctype> functions take an unsigned char value; a plain char >= 0x80 is negative here.
int narrow_lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }
int narrow_upper(char c) { return std::toupper(static_cast<unsigned char>(c)); }
bool narrow_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
// iswspace takes a wint_t, hence the cast.
bool wide_space(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }

template <class S, class Space>
S& ltrim_impl(S& s, Space space) {
  // Counts the leading spaces first, so a single erase removes them.
  std::size_t i = 0;
  while (i < s.size() && space(s[i])) ++i;
  s.erase(0, i);
  return s;
}

template <class S, class Space>
S& rtrim_impl(S& s, Space space) {
  std::size_t n = s.size();
  while (n > 0 && space(s[n - 1])) --n;
  s.erase(n);
  return s;
}

// n caps the number of splits, and 0 means no cap. After n pieces, the rest of s, delimiters
// included, becomes the last piece, so a,b,c with n = 1 gives a and b,c. Empty pieces are kept
// before or between delimiters, but a single trailing delimiter adds none: a,b, gives a and b. An
// empty s gives one empty piece.
template <class S, class Ch>
std::vector<S> split_impl(const S& s, Ch delimiter, unsigned n) {
  std::vector<S> pieces;
  std::size_t p = 0;
  unsigned taken = 0;
  for (;;) {
    if (n > 0 && taken >= n) {
      pieces.push_back(s.substr(p));
      return pieces;
    }
    std::size_t e = s.find(delimiter, p);
    if (e == S::npos) e = s.size();
    pieces.push_back(s.substr(p, e - p));
    if (e == s.size() || e == s.size() - 1) return pieces;
    p = e + 1;
    ++taken;
  }
}

template <class S, class Ch>
S remove_impl(const S& s, Ch c) {
  S out;
  out.reserve(s.size());
  for (Ch x : s)
    if (x != c) out.push_back(x);
  return out;
}

}  // namespace

namespace kv1 {

// Every language other than German maps to en.
const char* language_code(language_id language) { return language == language_german ? "de" : "en"; }

language_id language_of_code(const std::string& code) {
  // Substring tests with English first: en-US and de-DE both match, and a code with neither falls
  // back to English.
  if (code.find("en") != std::string::npos) return language_english;
  if (code.find("de") != std::string::npos) return language_german;
  return language_english;
}

// A block starts at a { whose fourth character is a colon, as in {de:Pegel}. It is kept without
// its prefix and braces only when its two letters equal the language code, and dropped otherwise.
// Text outside blocks is copied, so for German, Gain {en:level}{de:Pegel} becomes Gain Pegel.
// Braces inside a block nest, and a block without its closing brace is copied unchanged along with
// the rest of the text.
std::string localize(language_id language, const std::string& text) {
  const char* code = language_code(language);
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t b = pos;
    for (;; ++b) {
      b = text.find('{', b);
      // Any other { is plain text, and the search resumes just after it.
      if (b == std::string::npos || (b + 3 < text.size() && text[b + 3] == ':')) break;
    }
    if (b == std::string::npos) {
      out.append(text, pos);
      return out;
    }
    std::size_t e = std::string::npos;
    int depth = 0;
    for (std::size_t i = b + 1; i < text.size(); ++i) {
      if (text[i] == '{') {
        ++depth;
      } else if (text[i] == '}') {
        if (depth == 0) {
          e = i;
          break;
        }
        --depth;
      }
    }
    if (e == std::string::npos) {
      out.append(text, pos);
      return out;
    }
    out.append(text, pos, b - pos);
    if (text[b + 1] == code[0] && text[b + 2] == code[1]) out.append(text, b + 4, e - (b + 4));
    pos = e + 1;
  }
}

}  // namespace kv1

std::string lowercase(const std::string& s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(narrow_lower(c));
  return out;
}
std::wstring lowercase(const std::wstring& s) {
  std::wstring out(s);
  for (wchar_t& c : out) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return out;
}
std::string uppercase(const std::string& s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(narrow_upper(c));
  return out;
}
std::wstring uppercase(const std::wstring& s) {
  std::wstring out(s);
  for (wchar_t& c : out) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  return out;
}
std::string remove(const std::string& s, char c) { return remove_impl(s, c); }
std::wstring remove(const std::wstring& s, wchar_t c) { return remove_impl(s, c); }
std::string& ltrim(std::string& s) { return ltrim_impl(s, narrow_space); }
std::wstring& ltrim(std::wstring& s) { return ltrim_impl(s, wide_space); }
std::string& rtrim(std::string& s) { return rtrim_impl(s, narrow_space); }
std::wstring& rtrim(std::wstring& s) { return rtrim_impl(s, wide_space); }
std::string& trim(std::string& s) { return rtrim(ltrim(s)); }
std::wstring& trim(std::wstring& s) { return rtrim(ltrim(s)); }
std::string ltrim_copy(std::string s) { return ltrim(s); }
std::wstring ltrim_copy(std::wstring s) { return ltrim(s); }
std::string rtrim_copy(std::string s) { return rtrim(s); }
std::wstring rtrim_copy(std::wstring s) { return rtrim(s); }
std::string trim_copy(std::string s) { return trim(s); }
std::wstring trim_copy(std::wstring s) { return trim(s); }

std::vector<std::string> split(const std::string& s, char delimiter, unsigned n) {
  return split_impl(s, delimiter, n);
}
std::vector<std::wstring> split(const std::wstring& s, wchar_t delimiter, unsigned n) {
  return split_impl(s, delimiter, n);
}

std::string vec_to_string(const std::vector<kv1::u8>& v) { return std::string(v.begin(), v.end()); }

// Reads a leading decimal number from the bytes, so 42abc gives 42; failure also gives 0.
unsigned vec_to_uint(const std::vector<kv1::u8>& v) {
  std::istringstream s(vec_to_string(v));
  s.imbue(std::locale::classic());
  std::uint32_t x = 0;
  if (!(s >> x)) return 0;
  return x;
}

std::vector<kv1::u8> to_vec(const std::string& s) { return std::vector<kv1::u8>(s.begin(), s.end()); }
// Stores the decimal text, not the binary value, so 42 becomes the bytes for 4 and 2.
std::vector<kv1::u8> to_vec(unsigned v) { return to_vec(std::to_string(v)); }
std::vector<kv1::u8> to_vec(int v) { return to_vec(std::to_string(v)); }
