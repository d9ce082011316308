// The shipped bundle through the simulated host: the product's parameter list in both
// hosts, frames equal to a reference apply of the engine's mixed table, a project with
// loaded LUTs reopened in a new process, and concurrent renders of several instances.
#include <kv1/host.h>
#include <kv1/tavrin.h>
#include <kv1_test_elf.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>
#include <thread>

#include "support.h"

namespace {

using aex_sim::host_mode;
using aex_sim::world;
using kv1::test::exported_names;
using kv1::test::needed_libraries;
using namespace aex_sim::testing;

// The product's parameter count: the 23 described in After Effects, without the input layer and
// without the extra one Premiere describes.
constexpr int product_params = 23;
constexpr std::size_t lut_block_at = kv1::test::state_block::size(product_params);
// The LUT block follows the parameter state block, and record(5) marks its end; record(slot) gives
// a slot's offset, so slots 0 to 4 fit before it.
constexpr std::size_t state_size = lut_block_at + lut_block::record(5);
// Pins the state layout, so a change to the size of the state block or of a LUT record fails the
// build instead of misplacing the offsets written below.
static_assert(state_size == 395500);
// Host indexes are described indexes plus one, because the input layer comes first; "LUT 1
// Intensity" is described at 1.
constexpr int lut1_intensity = 2;  // host index of "LUT 1 Intensity"

// A table far from the identity, so that a render that ignores it shows.
kv1::argb_float test_node(std::size_t r, std::size_t g, std::size_t b) {
  // Node coordinates 0..16 are scaled to [0, 1]; e.g. node (16, 0, 8) gives a=1, r=1, g=1,
  // b=0.5·0.5+0.25·1=0.5.
  const float fr = r / 16.0f, fg = g / 16.0f, fb = b / 16.0f;
  return {1.0f, fr * fr, 1.0f - fg, 0.5f * fb + 0.25f * fr};
}

// A fresh product state with the test table loaded into slot `slot` under `path`.
std::vector<std::uint8_t> state_with_lut(std::size_t slot, const std::string& path) {
  auto c = std::make_shared<kv1::tavrin>();
  c->initialize(std::make_shared<kv1::chost_v1>(c));
  // Takes the default state of a fresh component, so every field except the LUT record keeps the
  // engine's own defaults.
  std::vector<std::uint8_t> s = c->get_state();
  c->terminate();
  // Checks that the layout the offsets assume matches the size the engine produces before writing
  // into it.
  EXPECT_EQ(s.size(), state_size);
  const std::size_t rec = lut_block_at + lut_block::record(slot);
  // Marks the slot as loaded; the table, path length and path bytes follow.
  s[rec + lut_record::loaded] = 1;
  for (std::size_t n = 0; n < kv1::lut_node_count; ++n) {
    // Splits n into r = n/289, g = (n/17)%17 and b = n%17, the inverse of apply's index; e.g.
    // n=300 gives (1, 0, 11), and 289+0+11 = 300.
    const kv1::argb_float v = test_node(n / 289, (n / 17) % 17, n % 17);
    kv1::test::set_field(s, rec + lut_record::table + lut_record::node_size * n, v);
  }
  kv1::test::put_u32(s, rec + lut_record::path_length, static_cast<std::uint32_t>(path.size()));
  // Copies the path bytes right after the length, with no terminator.
  std::copy(path.begin(), path.end(), s.begin() + static_cast<long>(rec + lut_record::path));
  return s;
}

// Builds sequence bytes as the host would hold them: a header with the magic, the state size and
// the given id, followed by the state itself.
std::vector<std::uint8_t> sequence_for(const std::vector<std::uint8_t>& state, std::uint64_t id) {
  std::vector<std::uint8_t> b(sequence::header_size + state.size());
  std::memcpy(b.data() + sequence::magic, "1xea", 4);
  kv1::test::put_u32(b, sequence::state_size, static_cast<std::uint32_t>(state.size()));
  kv1::test::set_field(b, sequence::id, id);
  std::copy(state.begin(), state.end(), b.begin() + sequence::state);
  return b;
}

// The engine's mixed table for a component state: what the instance should apply.
std::vector<kv1::argb_float> mixed_table(std::vector<std::uint8_t> state) {
  auto c = std::make_shared<kv1::tavrin>();
  auto h = std::make_shared<kv1::chost_v1>(c);
  c->initialize(h);
  EXPECT_TRUE(c->set_state(state, true));
  // The table is read only after a render set-up event, the same point in its life at which the
  // instance applies it to a frame.
  h->notify({kv1::event_render_setup, kv1::invalid_uid, {}, {}});
  kv1::lut_argb_variable lut;
  EXPECT_TRUE(c->get_lut(&lut));
  c->terminate();
  return lut.nodes;
}

// Trilinear interpolation of a 17³ table, written out as the formula reads.
kv1::argb_float apply(const std::vector<kv1::argb_float>& t, const kv1::argb_float& in) {
  auto axis = [](float c, int& i, int& j, float& f) {
    // Scales a channel to node units, clamps it to [0, 16] and sends NaN to 0.
    const float s = std::min(16.0f, std::max(0.0f, std::isnan(c) ? 0.0f : c * 16.0f));
    i = static_cast<int>(s);
    // j stays within 16: for c=1.0, s=16, i=16, j=16 and f=0, so the top node is used on both
    // sides. For c=0.53, s=8.48 gives i=8, j=9, f=0.48.
    j = std::min(i, 15) + 1;
    f = s - static_cast<float>(i);
  };
  int ri, rj, gi, gj, bi, bj;
  float fr, fg, fb;
  axis(in.r, ri, rj, fr);
  axis(in.g, gi, gj, fg);
  axis(in.b, bi, bj, fb);
  // Row-major index with b fastest: r·17²+g·17+b.
  auto n = [&](int r, int g, int b) { return t[r * 289 + g * 17 + b]; };
  auto lerp = [](const kv1::argb_float& p, const kv1::argb_float& q, float f) {
    return kv1::argb_float{(q.a - p.a) * f + p.a, (q.r - p.r) * f + p.r, (q.g - p.g) * f + p.g,
                           (q.b - p.b) * f + p.b};
  };
  // Interpolates along r on the four g/b edges, then along g, then along b.
  const auto e00 = lerp(n(ri, gi, bi), n(rj, gi, bi), fr);
  const auto e10 = lerp(n(ri, gj, bi), n(rj, gj, bi), fr);
  const auto e01 = lerp(n(ri, gi, bj), n(rj, gi, bj), fr);
  const auto e11 = lerp(n(ri, gj, bj), n(rj, gj, bj), fr);
  const auto v = lerp(lerp(e00, e10, fg), lerp(e01, e11, fg), fb);
  // Alpha comes from the input unchanged; the table's alpha is not used.
  return {in.a, v.r, v.g, v.b};
}

// Counts pixels of out that differ from the reference apply of table to in.
int mismatches(world& in, world& out, const std::vector<kv1::argb_float>& table) {
  int bad = 0;
  for (A_long y = 0; y < out.height(); ++y) {
    for (A_long x = 0; x < out.width(); ++x) {
      if (out.deep()) {
        // Approximately 1/32767, the same scale the output conversion multiplies by.
        const float k = 3.0518509e-5f;
        const PF_Pixel16 p = *in.pixel16(x, y);
        const auto v = apply(table, {p.alpha * k, p.red * k, p.green * k, p.blue * k});
        // Truncates rather than rounds, so the reference matches the adapter's conversion bit for
        // bit.
        auto o = [](float c) { return static_cast<A_u_short>(static_cast<int>(c * 32767.0f)); };
        const PF_Pixel16 e{o(v.a), o(v.r), o(v.g), o(v.b)}, a = *out.pixel16(x, y);
        // Exact comparison, with no tolerance: any difference counts as a mismatch.
        bad += std::memcmp(&e, &a, sizeof e) != 0;
      } else {
        const float k = 0.003921569f;
        const PF_Pixel p = *in.pixel8(x, y);
        const auto v = apply(table, {p.alpha * k, p.red * k, p.green * k, p.blue * k});
        auto o = [](float c) { return static_cast<A_u_char>(static_cast<int>(c * 255.0f)); };
        const PF_Pixel e{o(v.a), o(v.r), o(v.g), o(v.b)}, a = *out.pixel8(x, y);
        bad += std::memcmp(&e, &a, sizeof e) != 0;
      }
    }
  }
  return bad;
}

std::vector<std::uint8_t> flattened_state(aex_sim::host& h, int i) {
  EXPECT_EQ(h.flatten(i), PF_Err_NONE);
  // flatten first, so the sequence bytes hold the instance's current state; the header is then
  // dropped to leave the component state.
  const std::vector<std::uint8_t> b = h.sequence_bytes(i);
  return {b.begin() + sequence::state, b.end()};
}

TEST(ProductBundle, IsLaidOutAsABundleAndExportsOnlyItsEntryPoints) {
  const std::string path = TAVRIN_AEX_BUNDLE;
  const std::string layout = "tavrinpremiereae.plugin/Contents/Linux-x86-64/tavrinpremiereae.so";
  // Without this, the subtraction below would wrap and substr would throw.
  ASSERT_GE(path.size(), layout.size());
  EXPECT_EQ(path.substr(path.size() - layout.size()), layout);
  // The exported set must be exactly these two names, no more.
  EXPECT_EQ(exported_names(path), (std::set<std::string>{"EntryPointFunc", "create_ccomponent"}));

  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using factory = kv1::ccomponent_v1* (*)();
  const auto create = reinterpret_cast<factory>(dlsym(lib, "create_ccomponent"));
  ASSERT_NE(create, nullptr);
  std::unique_ptr<kv1::ccomponent_v1> product(create());
  // Calls go through the component interface the factory returns, not through the host entry
  // point.
  EXPECT_EQ(product->get_name(), "Tavrin");
  EXPECT_EQ(product->get_com_identifier(), "com.korvane.tavrinpremiereae");
}

// The bundle carries its C++ runtime and {fmt}: it needs none of them from the machine.
TEST(ProductBundle, NeedsNoCppRuntimeOfTheMachine) {
  const std::vector<std::string> needed = needed_libraries(TAVRIN_AEX_BUNDLE);
  // A non-empty list shows the dynamic section was read; libc must still come from the machine.
  ASSERT_FALSE(needed.empty());
  EXPECT_NE(std::find(needed.begin(), needed.end(), "libc.so.6"), needed.end());
  // Sanitizer builds link the shared runtime on purpose (the sanitizers intercept its
  // allocation and exception functions); the plain build in CI checks the shipped form.
  if (TAVRIN_SANITIZED) GTEST_SKIP() << "sanitizer build: the bundle uses the shared C++ runtime";
  // No C++ runtime library may appear among the needed libraries.
  EXPECT_EQ(kv1::test::cpp_runtimes_among(needed), std::vector<std::string>{});
}

class ProductParams : public ::testing::TestWithParam<host_mode> {};

TEST_P(ProductParams, DescribesTheProductsParameters) {
  session s(TAVRIN_AEX_BUNDLE, GetParam());
  const bool premiere = GetParam() == host_mode::premiere;
  const auto& d = s.h.described();
  // Premiere describes one extra parameter, the state hash at index 23; num_params also counts the
  // input layer.
  ASSERT_EQ(d.size(), premiere ? 24u : 23u);
  EXPECT_EQ(s.h.last_out().num_params, premiere ? 25 : 24);
  EXPECT_EQ(s.h.options_button_name(), premiere ? "" : "Open GUI");

  EXPECT_EQ(d[0].name, "Global Bypass");
  EXPECT_EQ(d[0].def.param_type, PF_Param_CHECKBOX);
  EXPECT_EQ(d[0].def.ui_flags, PF_PUI_NO_ECW_UI);
  // Each slot n takes three entries starting at 3n−2: n=1 gives 1, 2, 3 and n=5 gives 13, 14, 15,
  // so the solo selector follows at 16.
  for (int n = 1; n <= 5; ++n) {
    const auto& intensity = d[3 * n - 2];
    const auto& enabled = d[3 * n - 1];
    const auto& mix = d[3 * n];
    const std::string slot = "LUT " + std::to_string(n);
    EXPECT_EQ(intensity.name, slot + " Intensity");
    EXPECT_EQ(intensity.def.param_type, PF_Param_FLOAT_SLIDER);
    // Slots 1 to 3 start at 0; slots 4 and 5 go down to −150.
    EXPECT_EQ(intensity.def.u.fs_d.valid_min, n <= 3 ? 0.0f : -150.0f);
    EXPECT_EQ(intensity.def.u.fs_d.valid_max, 150.0f);
    EXPECT_EQ(intensity.def.u.fs_d.dephault, 100.0f);
    EXPECT_EQ(intensity.def.u.fs_d.precision, 1);
    EXPECT_EQ(enabled.name, slot + " Enabled");
    EXPECT_EQ(enabled.def.param_type, PF_Param_CHECKBOX);
    EXPECT_EQ(enabled.def.u.bd.value, 1);
    EXPECT_EQ(mix.name, slot + " Mix Mode");
    EXPECT_EQ(mix.def.param_type, PF_Param_POPUP);
    EXPECT_EQ(mix.popup_names, "0|1");
    EXPECT_EQ(mix.def.u.pd.value, 1);
    EXPECT_EQ(mix.def.ui_flags, PF_PUI_NO_ECW_UI);
  }
  EXPECT_EQ(d[16].name, "Solo Selector");
  EXPECT_EQ(d[16].popup_names, "-1|0|1|2|3|4");
  EXPECT_EQ(d[16].def.ui_flags, PF_PUI_NO_ECW_UI);
  EXPECT_EQ(d[17].name, "Saved Mute State");
  EXPECT_EQ(d[17].def.param_type, PF_Param_SLIDER);
  EXPECT_EQ(d[17].def.u.sd.valid_max, 31);
  EXPECT_EQ(d[17].def.ui_flags, PF_PUI_NO_ECW_UI);
  const char* sliders[] = {"Master Average", "Master All", "Protect Skin Tones", "Boost Skin Tones",
                           "Skin Tone Hue"};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(d[18 + k].name, sliders[k]);
    EXPECT_EQ(d[18 + k].def.param_type, PF_Param_FLOAT_SLIDER);
    EXPECT_EQ(d[18 + k].def.u.fs_d.precision, 1);
    EXPECT_EQ(d[18 + k].def.ui_flags, 0);
  }
  if (premiere) {
    EXPECT_EQ(d[23].name, "ComponentStateHash");
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, ProductParams, aex_sim::testing::both_hosts(),
                         aex_sim::testing::host_param_name());

class ProductRender : public ::testing::TestWithParam<std::tuple<host_mode, bool>> {};

TEST_P(ProductRender, FramesEqualTheReferenceApplyOfTheMixedTable) {
  const auto [mode, deep] = GetParam();
  session s(TAVRIN_AEX_BUNDLE, mode);
  PF_Err err = PF_Err_NONE;
  // Loads the test table into slot 0, which "LUT 1 Intensity" controls.
  const int i = s.h.open_instance(sequence_for(state_with_lut(0, "/luts/look.cube"), 0x5EED0001), &err);
  ASSERT_EQ(err, PF_Err_NONE);
  // Both worlds have rows padded by 20.
  world in(47, 31, deep, 20), out(47, 31, deep, 20);
  in.fill_pattern(5);

  // The reference table is rebuilt after each render, from the state flattened at that point, so
  // it follows the intensity just set.
  for (double intensity : {100.0, 35.0}) {
    s.h.set_value(i, lut1_intensity, intensity);
    ASSERT_EQ(s.h.render(i, in, out, 4), PF_Err_NONE);
    const std::vector<kv1::argb_float> table = mixed_table(flattened_state(s.h, i));
    EXPECT_EQ(mismatches(in, out, table), 0) << "intensity " << intensity;
  }
  // The loaded table is in effect: the output is not what the identity would give.
  std::vector<kv1::argb_float> identity(kv1::lut_node_count);
  for (std::size_t n = 0; n < identity.size(); ++n) identity[n] = kv1::identity_node(n);
  // More than half of the 1457 pixels (728) must differ from an identity apply.
  EXPECT_GT(mismatches(in, out, identity), 47 * 31 / 2);
  s.h.setdown(i);
}

INSTANTIATE_TEST_SUITE_P(Worlds, ProductRender, aex_sim::testing::both_hosts_and_depths(),
                         aex_sim::testing::host_param_name());

TEST(ProductProject, ReopenedInANewProcessWithTheSameLoadedLuts) {
  const std::string project_file = aex_sim::testing::temp_path("project");
  const std::string frame_file = aex_sim::testing::temp_path("frame");
  std::vector<std::uint8_t> expected;
  {
    session s(TAVRIN_AEX_BUNDLE, host_mode::after_effects);
    PF_Err err = PF_Err_NONE;
    const int i = s.h.open_instance(sequence_for(state_with_lut(2, "/luts/third.3dl"), 77), &err);
    ASSERT_EQ(err, PF_Err_NONE);
    // Host index 8 is described index 7 (3·3−2), slot 3's intensity, the slot loaded above.
    ASSERT_EQ(s.h.user_change(i, 3 * 3 - 1, 80.0), PF_Err_NONE);  // LUT 3 Intensity
    world in(61, 37, true, 12), out(61, 37, true, 12);
    in.fill_pattern(7);
    ASSERT_EQ(s.h.render(i, in, out), PF_Err_NONE);
    expected = out.packed();
    // The raw sequence bytes carry the LUT path, as the check below shows.
    const aex_sim::project p = aex_sim::snapshot_project(s.h, i);
    const std::string stored(p.sequence.begin(), p.sequence.end());
    EXPECT_NE(stored.find("/luts/third.3dl"), std::string::npos);
    ASSERT_TRUE(aex_sim::save_project(project_file, p));
    s.h.setdown(i);
  }
  // The child process reopens the saved project as After Effects and writes a 16-bit frame,
  // matching the deep worlds above; only its exit code and frame bytes are checked.
  ASSERT_EQ(aex_sim::testing::run_program(
                {AEX_SIM_PROJECT, TAVRIN_AEX_BUNDLE, "ae", project_file, frame_file, "16"}),
            0);
  EXPECT_EQ(aex_sim::testing::read_bytes(frame_file), expected);
  std::remove(project_file.c_str());
  std::remove(frame_file.c_str());
}

TEST(ProductConcurrency, SeveralInstancesRenderOnSeveralThreads) {
  session s(TAVRIN_AEX_BUNDLE, host_mode::after_effects);
  const double intensities[] = {20.0, 100.0, 150.0};
  std::vector<int> instances;
  std::vector<std::vector<kv1::argb_float>> tables;
  for (int k = 0; k < 3; ++k) {
    PF_Err err = PF_Err_NONE;
    // Instance k has its table in slot k, and its intensity index 3(k+1)−1 is that slot's
    // "Intensity".
    instances.push_back(s.h.open_instance(
        sequence_for(state_with_lut(static_cast<std::size_t>(k), "/luts/x.cube"), 900 + k), &err));
    ASSERT_EQ(err, PF_Err_NONE);
    s.h.set_value(instances.back(), 3 * (k + 1) - 1, intensities[k]);
    world in(2, 2, false), out(2, 2, false);
    // set_value only changes the host's records; this small render carries the value into the
    // instance at frame set-up, so the flattened state below holds it.
    ASSERT_EQ(s.h.render(instances.back(), in, out), PF_Err_NONE);
    tables.push_back(mixed_table(flattened_state(s.h, instances.back())));
  }
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      // Two threads per instance; odd threads render 16-bit worlds.
      const int k = t % 3;
      world in(32, 16, t % 2 == 1, 8), out(32, 16, t % 2 == 1, 8);
      in.fill_pattern(static_cast<std::uint32_t>(100 + t));
      for (int frame = 0; frame < 4; ++frame) {
        if (s.h.render(instances[k], in, out, 3) != PF_Err_NONE) ++bad;
        // Pixel mismatches and render errors share one counter, which must stay at 0.
        bad += mismatches(in, out, tables[k]);
      }
    });
  }
  // Meanwhile the main thread sets up, saves and drops other instances.
  for (int n = 0; n < 4; ++n) {
    // These instances churn on the main thread while the render threads touch only the three
    // opened above.
    const int other = s.h.new_instance();
    EXPECT_EQ(s.h.user_change(other, lut1_intensity, 10.0 * n), PF_Err_NONE);
    EXPECT_EQ(s.h.flatten(other), PF_Err_NONE);
    EXPECT_EQ(s.h.setdown(other), PF_Err_NONE);
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(bad.load(), 0);
  for (int i : instances) s.h.setdown(i);
}

}  // namespace

namespace {

// The product's dialog where no window can be made: the view never opens, and the command
// still writes back, flattens and returns 0, while a render thread keeps rendering the
// same instance (the preview and the frames share render_mutex; neither path takes it twice).
TEST(ProductDialog, WithoutAWindowStillFlattensWhileFramesRender) {
  // With no display, no window can be created, so the dialog command must succeed without opening
  // its view.
  unsetenv("DISPLAY");
  for (const host_mode mode : {host_mode::after_effects, host_mode::premiere}) {
    session s{TAVRIN_AEX_BUNDLE, mode};
    const int i = s.h.new_instance();
    world frame(320, 180, false);
    frame.fill_pattern(9);
    // The frame the dialog would preview.
    s.h.set_current_frame(i, &frame);
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread renderer([&] {
      world in(64, 32, false), out(64, 32, false);
      in.fill_pattern(1);
      while (!stop) {
        EXPECT_EQ(s.h.render(i, in, out, 2), PF_Err_NONE);
        ++frames;
      }
    });
    for (int k = 0; k < 5; ++k) EXPECT_EQ(s.h.do_dialog(i), PF_Err_NONE);
    while (frames < 3) std::this_thread::yield();
    stop = true;
    renderer.join();
    // Every host resource the dialogs and renders acquired must have been released.
    EXPECT_EQ(s.h.live_receipts(), 0u);
    EXPECT_EQ(s.h.live_checkouts(), 0u);
    EXPECT_EQ(s.h.live_new_worlds(), 0u);
    EXPECT_EQ(s.h.live_render_options(), 0u);
    EXPECT_EQ(s.h.handle_locks(), 0u);
    const auto after = s.h.sequence_bytes(i);
    ASSERT_EQ(s.h.flatten(i), PF_Err_NONE);
    // The dialog already flattened the instance, so flattening again leaves the sequence bytes
    // unchanged.
    EXPECT_EQ(after, s.h.sequence_bytes(i));
  }
}

}  // namespace
