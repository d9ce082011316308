// Component states from outside. Two shapes of input: the bytes as a whole state, and edits
// of a valid full state (a new length, then offset/value pairs), which reach the deep fields
// of the 395 KB block. A refused state must change nothing; an accepted one must survive a
// save and restore.
#include <kv1/host.h>
#include <kv1/tavrin.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct fixture {
  std::shared_ptr<kv1::tavrin> component = std::make_shared<kv1::tavrin>();
  std::vector<kv1::u8> valid;
  fixture() {
    component->initialize(std::make_shared<kv1::chost_v1>(component));
    valid = component->get_state();
  }
};

void check(kv1::tavrin& c, std::vector<kv1::u8> state) {
  const std::vector<kv1::u8> before = c.get_state();
  if (!c.set_state(state, true)) {
    if (c.get_state() != before) std::abort();  // a refused block changed something
    return;
  }
  c.notify(kv1::event{kv1::event_render_setup, kv1::invalid_uid, {}, {}});
  kv1::argb_float out;
  c.process_pixel(0, 0, {1.0f, 0.3f, 0.6f, 0.9f}, out);
  std::vector<kv1::u8> saved = c.get_state();
  if (!c.set_state(saved, true) || c.get_state() != saved) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fixture f;
  if (size > 0 && data[0] == 'E' && size >= 5) {
    std::vector<kv1::u8> state = f.valid;
    std::uint32_t length;
    std::memcpy(&length, data + 1, 4);
    state.resize(length % (state.size() + 64));
    for (std::size_t i = 5; i + 5 <= size; i += 5) {
      std::uint32_t at;
      std::memcpy(&at, data + i, 4);
      if (!state.empty()) state[at % state.size()] = data[i + 4];
    }
    check(*f.component, std::move(state));
  } else {
    check(*f.component, std::vector<kv1::u8>(data, data + size));
  }
  return 0;
}
