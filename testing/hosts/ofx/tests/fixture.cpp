/*
 * Sets up each end-to-end test: `SetUp` clears the captured log, loads a fresh bundle, takes its
 * plugin 0, wraps it in a driver over the host `h`, and makes a temporary folder that `TearDown`
 * removes. `load_and_describe` must run before `create_instance`, which dereferences the
 * descriptor it stores. `write_cube_file` and `state_with_lut` build a Base64 state with a LUT in
 * it, and `reference_apply` restores such a state into its own product component to compute
 * expected pixels. The Base64 helpers use libsodium's original alphabet.
 */
#include "fixture.h"

#include <kv1/host.h>
#include <kv1/lut_apply.h>
#include <kv1/tavrin.h>

#include <sodium.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace ofxtest {

namespace fs = std::filesystem;

namespace {
// Numbers the folders within one process; combined with the process id it keeps concurrent or
// successive tests from sharing a folder, for example "ofxbundle-4242-0" then "ofxbundle-4242-1".
std::atomic<int> folders{0};
}

void BundleTest::SetUp() {
  clear_log();
  bundle = std::make_unique<plugin_bundle>(TAVRINOFX_BUNDLE_DIR);
  plugin = bundle->get_plugin(0);
  ASSERT_NE(plugin, nullptr);
  s = std::make_unique<plugin_driver>(h, plugin);
  folder = (fs::temp_directory_path() /
            ("ofxbundle-" + std::to_string(::getpid()) + "-" + std::to_string(folders.fetch_add(1))))
               .string();
  fs::create_directories(folder);
}

void BundleTest::TearDown() {
  // The `error_code` overload keeps a failed removal from throwing out of `TearDown`.
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

void BundleTest::load_and_describe() {
  descriptor = h.make_descriptor();
  ASSERT_EQ(s->load_and_describe(*descriptor), kOfxStatOK);
}

std::unique_ptr<effect> BundleTest::create_instance(const std::string& state) {
  auto inst = h.make_instance(*descriptor);
  // The default empty `state` gives the parameter empty text before `create` reads it.
  inst->params.find("binaryStateParam")->text = state;
  EXPECT_EQ(s->create(*inst), kOfxStatOK);
  return inst;
}

std::string BundleTest::write_cube_file() {
  const std::string path = folder + "/swap.cube";
  std::ofstream out(path);
  out << "TITLE \"swap\"\nLUT_3D_SIZE 2\n";
  // Red varies fastest in a ".cube" file.
  for (int b = 0; b < 2; ++b)
    for (int g = 0; g < 2; ++g)
      for (int r = 0; r < 2; ++r) out << (1 - r) << " " << b << " " << g << "\n";
  return path;
}

std::string BundleTest::state_with_lut() {
  auto product = std::make_shared<kv1::tavrin>();
  product->initialize(std::make_shared<kv1::chost_v1>(product));
  EXPECT_TRUE(product->load_lut(write_cube_file(), 0));
  return base64(product->get_state());
}

struct reference_apply::impl {
  std::shared_ptr<kv1::tavrin> product;
};

reference_apply::reference_apply(const std::string& state) : p(std::make_unique<impl>()) {
  p->product = std::make_shared<kv1::tavrin>();
  p->product->initialize(std::make_shared<kv1::chost_v1>(p->product));
  auto bytes = unbase64(state);
  // `unbase64` returns empty both for empty text and for text it cannot decode, so either way the
  // product stays in its initial state.
  if (!bytes.empty()) {
    EXPECT_TRUE(p->product->set_state(bytes, true));
  }
  p->product->notify(kv1::event{kv1::event_render_setup, kv1::invalid_uid, {}, {}});
}

reference_apply::~reference_apply() = default;

std::vector<double> reference_apply::pixel(image_spec& source, int x, int y) const {
  float c[4];
  for (int ch = 0; ch < 4; ++ch) {
    const double v = source.channel(x, y, ch);
    // Depths 8 and 16 go through the integer input conversions; any other depth is read as 32-bit
    // float.
    c[ch] = source.depth == 8    ? kv1::rgba8_input(static_cast<std::uint8_t>(v))
            : source.depth == 16 ? kv1::rgba16_input(static_cast<std::uint16_t>(v))
                                 : kv1::rgba32f_input(static_cast<float>(v));
  }
  // The component takes alpha first, so A is moved to the front here and put back last in `o`
  // below.
  const kv1::argb_float in{c[3], c[0], c[1], c[2]};
  kv1::argb_float out = in;
  p->product->process_pixel(x, y, in, out);
  const float o[4] = {out.r, out.g, out.b, out.a};
  std::vector<double> result(4);
  for (int ch = 0; ch < 4; ++ch)
    result[ch] = source.depth == 8    ? kv1::rgba8_output(o[ch])
                 : source.depth == 16 ? kv1::rgba16_output(o[ch])
                                      : o[ch];
  return result;
}

std::string base64(const std::vector<kv1::u8>& bytes) {
  if (bytes.empty()) return {};
  // The length libsodium reports includes a terminating NUL, which the resize below cuts off.
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(std::strlen(text.c_str()));
  return text;
}

std::vector<kv1::u8> unbase64(const std::string& text) {
  // Decoded Base64 is never longer than its text, so `text.size()` bytes always suffice; `n` gives
  // the real length.
  std::vector<kv1::u8> bytes(text.size());
  std::size_t n = 0;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &n, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return {};
  bytes.resize(n);
  return bytes;
}

}  // namespace ofxtest
