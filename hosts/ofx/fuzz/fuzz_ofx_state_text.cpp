// State text from a project, as the OFX create action reads it. Two shapes of input: the
// bytes as the whole text, and edits of the text of a valid full state ("E", then groups of
// a four-byte position and a character: a space, tab or line break is inserted there, any
// other character replaces the one there), which reach the deep fields of the 395 KB block.
// A text that decodes is canonical Base64 once spaces, tabs and line breaks are dropped; a
// refused state changes nothing; an accepted one survives a save as text and a restore.
#include <kv1/host.h>
#include <kv1/tavrin.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ofx_state_codec.h"

namespace {

bool skipped(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct fixture {
  std::shared_ptr<kv1::tavrin> component = std::make_shared<kv1::tavrin>();
  std::string valid_text;
  fixture() {
    component->initialize(std::make_shared<kv1::chost_v1>(component));
    valid_text = kv1::encode_state(component->get_state());
  }
};

void check(kv1::tavrin& c, std::string_view text) {
  const auto bytes = kv1::decode_state(text);
  if (!bytes) return;
  std::string bare;
  for (const char ch : text)
    if (!skipped(ch)) bare += ch;
  if (kv1::encode_state(*bytes) != bare) std::abort();
  if (bytes->empty()) return;

  const std::vector<kv1::u8> before = c.get_state();
  std::vector<kv1::u8> state = *bytes;
  if (!c.set_state(state, true)) {
    if (c.get_state() != before) std::abort();  // a refused block changed something
    return;
  }
  const std::vector<kv1::u8> saved = c.get_state();
  const auto back = kv1::decode_state(kv1::encode_state(saved));
  if (!back || *back != saved) std::abort();
  std::vector<kv1::u8> restored = *back;
  if (!c.set_state(restored, true) || c.get_state() != saved) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fixture f;
  if (size > 0 && data[0] == 'E') {
    std::string text = f.valid_text;
    for (std::size_t i = 1; i + 5 <= size; i += 5) {
      std::uint32_t at;
      std::memcpy(&at, data + i, 4);
      const char ch = static_cast<char>(data[i + 4]);
      const std::size_t pos = at % (text.size() + 1);
      if (skipped(ch)) {
        text.insert(pos, 1, ch);
      } else if (pos < text.size()) {
        text[pos] = ch;
      }
    }
    check(*f.component, text);
  } else {
    check(*f.component, std::string_view(reinterpret_cast<const char*>(data), size));
  }
  return 0;
}
