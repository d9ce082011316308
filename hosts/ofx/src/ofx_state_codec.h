// The component state as the text of "binaryStateParam": RFC 4648 Base64, standard
// alphabet, "=" padding (libsodium's original variant), written without line breaks.
#pragma once

#include <kv1/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv1 {

std::string encode_state(const std::vector<u8>& bytes);

// The decoded bytes; empty optional when the text is not complete, padded Base64 of the
// standard alphabet (any other character, a missing or wrong pad, leftovers) or shorter
// than four characters. Spaces, tabs and line breaks, which hosts and people insert when
// they wrap a long text, are skipped wherever they stand.
std::optional<std::vector<u8>> decode_state(std::string_view text);

}  // namespace kv1
