// CoreFoundation strings, the part we use: immutable strings made from C strings in UTF-8,
// ASCII or Mac Roman, and read back as C strings in any of those encodings. A string is a
// sequence of UTF-16 units, as on the platform.
#pragma once

#include <cstdint>

using Boolean = unsigned char;
using CFIndex = long;
using CFStringEncoding = std::uint32_t;
using CFTypeRef = const void*;
using CFAllocatorRef = const struct __CFAllocator*;
using CFStringRef = const struct __CFString*;

inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;
inline constexpr CFIndex kCFNotFound = -1;

inline constexpr CFStringEncoding kCFStringEncodingMacRoman = 0;
inline constexpr CFStringEncoding kCFStringEncodingASCII = 0x0600;
inline constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;

// Null when `cStr` is null, not valid in `encoding`, or the encoding is not one of the three.
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding);
// Releases an object made by a Create function; null is ignored.
void CFRelease(CFTypeRef cf);

// The characters as a C string in `encoding` without converting, when the string holds them
// so (it was made in that encoding); null otherwise.
const char* CFStringGetCStringPtr(CFStringRef theString, CFStringEncoding encoding);
// Number of UTF-16 units.
CFIndex CFStringGetLength(CFStringRef theString);
// Largest number of bytes `length` units can take in `encoding`; kCFNotFound for unknown ones.
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
// Converts into `buffer` with a terminating zero; false when a character has no form in
// `encoding` or the buffer is too small.
Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding);
