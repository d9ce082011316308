#include "ofx_state_codec.h"

#include <sodium.h>

#include <algorithm>

namespace kv1 {

std::string encode_state(const std::vector<u8>& bytes) {
  if (bytes.empty()) return {};
  const std::size_t length = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string text(length + 1, '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(length - 1);  // the reported length counts the terminating NUL
  return text;
}

namespace {
// Hosts and people wrap long texts; these characters are skipped wherever they stand.
constexpr char state_text_whitespace[] = " \t\r\n";

bool state_text_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         c == '=' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
}  // namespace

std::optional<std::vector<u8>> decode_state(std::string_view text) {
  if (text.size() <= 3) return std::nullopt;
  // Every character is checked here, before libsodium sees the text: its character lookup
  // takes bytes from 0x80 up for letters of the alphabet, and it finds a NUL byte in the
  // list of skipped characters (strchr matches the list's terminator).
  if (!std::all_of(text.begin(), text.end(), state_text_char)) return std::nullopt;
  // Skipped characters only make the text longer, so this is room enough for the bytes.
  std::vector<u8> bytes(text.size() / 4 * 3, 0);
  std::size_t decoded = 0;
  const char* end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), state_text_whitespace, &decoded,
                        &end, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  if (end != text.data() + text.size()) return std::nullopt;
  bytes.resize(decoded);
  return bytes;
}

}  // namespace kv1
