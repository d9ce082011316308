#include "ofx_state_codec.h"

#include <sodium.h>

namespace kv1 {

std::string encode_state(const std::vector<u8>& bytes) {
  if (bytes.empty()) return {};
  const std::size_t length =
      sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string text(length + 1, '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(length - 1);  // the reported length counts the terminating NUL
  return text;
}

std::optional<std::vector<u8>> decode_state(std::string_view text) {
  if (text.size() <= 3) return std::nullopt;
  std::vector<u8> bytes(text.size() / 4 * 3, 0);
  std::size_t decoded = 0;
  const char* end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr,
                        &decoded, &end, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  if (end != text.data() + text.size()) return std::nullopt;
  bytes.resize(decoded);
  return bytes;
}

}  // namespace kv1
