// Preset files from outside, as the editor reads them: any bytes as the text of a preset,
// parsed and checked whole against the product's component. The check must never change the
// component, and what it accepts must be safe to apply: every value it takes for a float
// parameter is a finite float.
#include <kv1/host.h>
#include <kv1/preset_reader.h>
#include <kv1/tavrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct fixture {
  std::shared_ptr<kv1::tavrin> component = std::make_shared<kv1::tavrin>();
  std::vector<kv1::u8> state;
  fixture() {
    component->initialize(std::make_shared<kv1::chost_v1>(component));
    state = component->get_state();
  }
};

// A refusal says why and then names the file.
bool says_why(const std::string& error) {
  const std::string file = " (fuzz.json)";
  return error.size() > file.size() && error.compare(error.size() - file.size(), file.size(), file) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fixture f;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  kv1::checked_preset checked;
  const bool accepted = kv1::check_preset(text, "fuzz.json", *f.component, checked, error);
  if (!accepted && !says_why(error)) std::abort();
  if (accepted) {
    for (const auto& e : checked.elements) {
      if (!e.value) continue;
      const std::uint32_t type = e.parameter->get_type();
      if (type == kv1::continuous && !std::isfinite(e.value->f)) std::abort();
      if (type == kv1::color && !(std::isfinite(e.value->c.a) && std::isfinite(e.value->c.r) &&
                                  std::isfinite(e.value->c.g) && std::isfinite(e.value->c.b)))
        std::abort();
    }
  }
  std::vector<kv1::u8> bytes;
  error.clear();
  if (!kv1::preset_state_bytes(text, "fuzz.json", bytes, error) && !says_why(error)) std::abort();
  if (f.component->get_state() != f.state) std::abort();  // checking changed the component
  return 0;
}
