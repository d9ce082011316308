/*
 * Implements a few CoreFoundation CFString calls over a plain struct. A string is made from a C
 * string in ASCII, UTF-8 or Mac Roman and decoded to UTF-16 code units, which give its length and
 * are re-encoded on request by CFStringGetCString. The original bytes are kept with their
 * encoding, so CFStringGetCStringPtr can return them without conversion. Strings are created with
 * new, and CFRelease deletes them unconditionally, so each one must be released exactly once. The
 * allocator argument is ignored.
 */
#include <CoreFoundation/CFString.h>
#include <kv1/sys/utf8.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

struct __CFString {
  std::u16string units;
  std::string bytes;  // the C string it was made from
  CFStringEncoding encoding;
};

namespace {

// Mac Roman 0x80..0xFF in Unicode.
constexpr char16_t mac_roman_high[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// Only these three encodings are accepted; every entry point turns any other into nullptr, false
// or kCFNotFound.
bool known(CFStringEncoding e) {
  return e == kCFStringEncodingMacRoman || e == kCFStringEncodingASCII || e == kCFStringEncodingUTF8;
}

std::optional<std::u16string> decode(const std::string& bytes, CFStringEncoding encoding) {
  std::u16string units;
  if (encoding == kCFStringEncodingUTF8) {
    // Validating first lets the loop below trust lead bytes and sequence lengths without bounds
    // checks.
    if (!kv1::sys::is_valid_utf8(bytes)) return std::nullopt;
    for (std::size_t i = 0; i < bytes.size();) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
      for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (bytes[i + k] & 0x3F);
      // Code points above the BMP become surrogate pairs: U+1F600 leaves 0xF600, giving 0xD83D
      // then 0xDE00.
      if (cp >= 0x10000) {
        cp -= 0x10000;
        units += static_cast<char16_t>(0xD800 + (cp >> 10));
        units += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
      } else {
        units += static_cast<char16_t>(cp);
      }
      i += len;
    }
    return units;
  }
  // For ASCII any byte at or above 0x80 fails. Mac Roman maps such bytes through the table at
  // index c - 0x80.
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      units += static_cast<char16_t>(c);
    } else if (encoding == kCFStringEncodingMacRoman) {
      units += mac_roman_high[c - 0x80];
    } else {
      return std::nullopt;
    }
  }
  return units;
}

std::optional<std::string> encode(const std::u16string& units, CFStringEncoding encoding) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t cp = units[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      return std::nullopt;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    if (encoding == kCFStringEncodingUTF8) {
      if (cp < 0x800) {
        // For example, U+00E9 gives 0xC3 here and 0xA9 from the shared trailing byte below.
        out += static_cast<char>(0xC0 | (cp >> 6));
      } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      }
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (encoding == kCFStringEncodingMacRoman) {
      const char16_t* end = mac_roman_high + 128;
      const char16_t* hit = std::find(mac_roman_high, end, static_cast<char16_t>(cp));
      // This is a reverse lookup: the table position gives the byte 0x80 + index. Values above
      // 0xFFFF cannot be in the table.
      if (cp > 0xFFFF || hit == end) return std::nullopt;
      out += static_cast<char>(0x80 + (hit - mac_roman_high));
    } else {
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding encoding) {
  if (cStr == nullptr || !known(encoding)) return nullptr;
  // The bytes end at the first NUL.
  std::string bytes(cStr);
  auto units = decode(bytes, encoding);
  if (!units) return nullptr;
  return new __CFString{std::move(*units), std::move(bytes), encoding};
}

void CFRelease(CFTypeRef cf) { delete static_cast<const __CFString*>(cf); }

const char* CFStringGetCStringPtr(CFStringRef theString, CFStringEncoding encoding) {
  // Bytes come back only for the exact encoding the string was made with. A UTF-8 string asked for
  // ASCII returns nullptr even when all its text is ASCII. The pointer lives as long as the
  // string.
  if (theString == nullptr || theString->encoding != encoding) return nullptr;
  return theString->bytes.c_str();
}

CFIndex CFStringGetLength(CFStringRef theString) {
  // The length is counted in UTF-16 units, so a character outside the BMP counts as 2.
  return theString == nullptr ? 0 : static_cast<CFIndex>(theString->units.size());
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
  if (!known(encoding) || length < 0) return kCFNotFound;
  // Three bytes per unit always suffice: a BMP character needs at most 3, and a surrogate pair (2
  // units) needs 4. The terminating NUL is not included.
  return encoding == kCFStringEncodingUTF8 ? length * 3 : length;
}

Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding) {
  if (theString == nullptr || buffer == nullptr || bufferSize <= 0 || !known(encoding)) return false;
  const auto text = encode(theString->units, encoding);
  // Using >= keeps room for the NUL, so "abc" needs a bufferSize of at least 4. Nothing is written
  // when this fails.
  if (!text || static_cast<CFIndex>(text->size()) >= bufferSize) return false;
  std::memcpy(buffer, text->c_str(), text->size() + 1);
  return true;
}
