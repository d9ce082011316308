// Engine speed, each figure beside its floor from the same run:
//   Frame/*     a 3840x2160 RGBA frame of random colours through the mixed table, beside a
//               plain copy of the same frame, each on one thread (threads:1, the figure of a
//               host that renders one frame per core) and row-parallel on the product's pool
//               through dispatch_apply as the adapters run it (threads:pool). Each case
//               also copies the frame, untimed, after every iteration: "x_copy" is the
//               case's time over that copy's (about 1 for the copy itself). Goals: float
//               on one thread at most 2.5x the copy, on the pool at most 2x the copy; 8-bit
//               and 16-bit no slower per pixel than float
//   Read/*      a 65^3 ".cube" and ".3dl" read and resampled to 17^3 on one core (goal < 40 ms)
//   Mix/*       one full mix (five slots, all skin controls) and a frame set-up whose values
//               are all unchanged (goal: well under 1 ms; the unchanged set-up mixes nothing)
//   State/*     get_state and set_state of a full state
#include <kv1/host.h>
#include <kv1/lut_reader.h>
#include <kv1/tavrin.h>

#include <benchmark/benchmark.h>
#include <dispatch/dispatch.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t width = 3840, height = 2160;

std::string fixture(const char* name) {
  return std::string(TAVRIN_SOURCE_DIR) + "/testing/data/luts/" + name;
}

struct engine {
  std::shared_ptr<kv1::tavrin> c = std::make_shared<kv1::tavrin>();
  engine() {
    c->initialize(std::make_shared<kv1::chost_v1>(c));
    for (std::size_t i = 0; i < 5; ++i) c->load_lut(fixture(i % 2 ? "two_point.3dl" : "two_point.cube"), i);
    set("Protect Skin Tones", 60.0f);
    set("Boost Skin Tones", 35.0f);
    set("Skin Tone Hue", -25.0f);
    c->notify(kv1::event{kv1::event_render_setup, kv1::invalid_uid, {}, {}});
  }
  void set(const char* name, float v) {
    auto p = c->get_parameter(std::string(name));
    auto pv = p->get_param_value();
    pv.value.f = v;
    p->set_param_value(pv, true);
  }
};

engine& shared_engine() {
  static engine e;
  return e;
}

template <class T>
struct frame {
  std::vector<T> src, dst;
  frame() : src(width * height * 4), dst(width * height * 4) {
    std::mt19937 rng(1);
    for (auto& v : src) {
      if constexpr (std::is_floating_point_v<T>)
        v = static_cast<T>(rng() % 10000) / T(9999);
      else
        v = static_cast<T>(rng());
    }
  }
};

template <class T>
frame<T>& shared_frame() {
  static frame<T> f;
  return f;
}

dispatch_queue_t high_queue() { return dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0); }

// Runs row(y) for every row of the frame: on the calling thread alone, or on the product's
// pool through dispatch_apply as the adapters do.
template <class Row>
void each_row(bool pool, Row&& row) {
  if (pool)
    dispatch_apply(height, high_queue(), row);
  else
    for (std::size_t y = 0; y < height; ++y) row(y);
}

void report(benchmark::State& state, bool pool, std::size_t bytes_per_pixel) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * width * height * bytes_per_pixel));
  state.counters["threads"] = pool ? static_cast<double>(kv1::sys::dispatch_concurrency()) : 1.0;
  // Wall time per pixel of the frame (shown in seconds with an SI prefix, as "2.1ns").
  state.counters["time_per_pixel"] =
      benchmark::Counter(static_cast<double>(state.iterations() * width * height),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class T>
void copy_frame(frame<T>& f, bool pool) {
  const std::size_t row = width * 4;
  each_row(pool, [&](std::size_t y) {
    std::memcpy(f.dst.data() + y * row, f.src.data() + y * row, row * sizeof(T));
  });
  benchmark::ClobberMemory();
}

// Runs apply(f) once per iteration and, untimed after each, a copy of the same frame in the
// same way (one thread or the pool): the counter "x_copy" is the apply's time over the
// copy's, both taken side by side under the same load.
template <class T, class Apply>
void beside_copy(benchmark::State& state, bool pool, frame<T>& f, Apply apply) {
  using clock = std::chrono::steady_clock;
  clock::duration applying{}, copying{};
  for (auto _ : state) {
    const auto t0 = clock::now();
    apply();
    benchmark::ClobberMemory();
    const auto t1 = clock::now();
    state.PauseTiming();
    copy_frame(f, pool);
    const auto t2 = clock::now();
    state.ResumeTiming();
    applying += t1 - t0;
    copying += t2 - t1;
  }
  state.counters["x_copy"] = std::chrono::duration<double>(applying) / std::chrono::duration<double>(copying);
}

// The copy itself, also beside a copy: every frame case has the same counters (which the CSV
// output needs), and the copy's "x_copy" shows how far two equal runs differ under the load.
template <class T>
void frame_copy(benchmark::State& state, bool pool) {
  frame<T>& f = shared_frame<T>();
  beside_copy(state, pool, f, [&] { copy_frame(f, pool); });
  report(state, pool, 4 * sizeof(T));
}

template <class T>
void frame_lut(benchmark::State& state, bool pool) {
  frame<T>& f = shared_frame<T>();
  kv1::tavrin& c = *shared_engine().c;
  const std::size_t row = width * 4;
  beside_copy(state, pool, f, [&] {
    each_row(pool, [&](std::size_t y) {
      const T* in = f.src.data() + y * row;
      T* out = f.dst.data() + y * row;
      if constexpr (std::is_same_v<T, float>)
        c.process_row_rgba32f(in, out, width);
      else if constexpr (std::is_same_v<T, std::uint8_t>)
        c.process_row_rgba8(in, out, width);
      else
        c.process_row_rgba16(in, out, width);
    });
  });
  report(state, pool, 4 * sizeof(T));
}

// The per-pixel path (one virtual process_pixel per pixel), for comparison.
void frame_lut_per_pixel(benchmark::State& state, bool pool) {
  frame<float>& f = shared_frame<float>();
  kv1::icomponent_v1& c = *shared_engine().c;
  const std::size_t row = width * 4;
  beside_copy(state, pool, f, [&] {
    each_row(pool, [&](std::size_t y) {
      const float* in = f.src.data() + y * row;
      float* out = f.dst.data() + y * row;
      for (std::size_t x = 0; x < width; ++x) {
        const float* p = in + 4 * x;
        kv1::argb_float o;
        c.process_pixel(static_cast<std::int64_t>(x), static_cast<std::int64_t>(y), {p[3], p[0], p[1], p[2]},
                        o);
        out[4 * x] = o.r, out[4 * x + 1] = o.g, out[4 * x + 2] = o.b, out[4 * x + 3] = o.a;
      }
    });
  });
  report(state, pool, 16);
}

// Each frame case on one thread and on the pool (the pool's size is the "threads" counter).
template <class Fn>
void register_frame(const std::string& name, Fn fn) {
  for (const bool pool : {false, true})
    benchmark::RegisterBenchmark((name + (pool ? "/threads:pool" : "/threads:1")).c_str(),
                                 [fn, pool](benchmark::State& s) { fn(s, pool); })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

const bool frame_cases_registered = [] {
  register_frame("Frame/float/copy", frame_copy<float>);
  register_frame("Frame/float/lut", frame_lut<float>);
  register_frame("Frame/float/lut_per_pixel_call", frame_lut_per_pixel);
  register_frame("Frame/16bit/copy", frame_copy<std::uint16_t>);
  register_frame("Frame/16bit/lut", frame_lut<std::uint16_t>);
  register_frame("Frame/8bit/copy", frame_copy<std::uint8_t>);
  register_frame("Frame/8bit/lut", frame_lut<std::uint8_t>);
  return true;
}();

// 65^3 files, written once into the temporary folder.
std::string lut_file(bool cube) {
  static const std::string cube_path = [] {
    const auto dir = std::filesystem::temp_directory_path() / "kv1_engine_bench";
    std::filesystem::create_directories(dir);
    const std::string c = (dir / "look65.cube").string(), t = (dir / "look65.3dl").string();
    std::ofstream fc(c), ft(t);
    fc << "TITLE \"look\"\nLUT_3D_SIZE 65\n";
    ft << "3DMESH\nMesh 6 12\n";
    for (int i = 0; i < 65; ++i) ft << i * 4095 / 64 << (i < 64 ? " " : "\n");
    char line[64];
    for (int n = 0; n < 65 * 65 * 65; ++n) {
      const int a = n % 65, b = n / 65 % 65, d = n / 4225;
      std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", a / 64.0 * 0.9, b / 64.0, d / 64.0 * 0.8 + 0.1);
      fc << line;
      std::snprintf(line, sizeof line, "%d %d %d\n", d * 4095 / 64, b * 4000 / 64, a * 3900 / 64);
      ft << line;
    }
    return c;
  }();
  return cube ? cube_path : cube_path.substr(0, cube_path.size() - 4) + "3dl";
}

void read_lut(benchmark::State& state, bool cube) {
  const std::string path = lut_file(cube);
  kv1::lut_grid out;
  for (auto _ : state) {
    if (!kv1::read_lut_file(path, out)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK_CAPTURE(read_lut, cube65, true)->Name("Read/cube65")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_lut, threedl65, false)->Name("Read/3dl65")->Unit(benchmark::kMillisecond);

void mix_full(benchmark::State& state) {
  kv1::tavrin& c = *shared_engine().c;
  for (auto _ : state) c.mix_luts();
}
BENCHMARK(mix_full)->Name("Mix/full_five_slots_skin_on")->Unit(benchmark::kMicrosecond);

void setup_unchanged(benchmark::State& state) {
  kv1::tavrin& c = *shared_engine().c;
  const auto before = c.mixed_lut()->generation;
  for (auto _ : state) {
    for (int i = 0; i < c.get_parameter_count(); ++i) {
      auto p = c.get_parameter(i);
      p->set_param_value(p->get_param_value(), true);
    }
    c.notify(kv1::event{kv1::event_render_setup, kv1::invalid_uid, {}, {}});
  }
  if (c.mixed_lut()->generation != before) state.SkipWithError("an unchanged set-up mixed");
}
BENCHMARK(setup_unchanged)->Name("Mix/frame_setup_unchanged")->Unit(benchmark::kMicrosecond);

void get_state(benchmark::State& state) {
  kv1::tavrin& c = *shared_engine().c;
  for (auto _ : state) benchmark::DoNotOptimize(c.get_state());
}
BENCHMARK(get_state)->Name("State/get_state")->Unit(benchmark::kMicrosecond);

void set_state(benchmark::State& state) {
  auto e = std::make_unique<engine>();
  std::vector<kv1::u8> s = e->c->get_state();
  for (auto _ : state)
    if (!e->c->set_state(s, true)) state.SkipWithError("refused");
}
BENCHMARK(set_state)->Name("State/set_state")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
