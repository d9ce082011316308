// The OFX editor's preview worker, each figure beside its floor from the same run:
//   PreviewPass/W/H  one preview pass of the worker: a control's new value, event 5 through
//                    the host object (the product mixes its five LUTs again), every row of a
//                    W × H preview through the product, and the hand-over copy for the
//                    editor's thread (goal: 3840 × 2160 well inside the 60 ms budget on 8
//                    cores, so that dragging keeps full-size previews)
//   Copy/W/H         a plain parallel copy of the same image, one task per row
//   PreviewImages/W/H  the full preview set made from a W × H float frame (once per editor
//                    session, before the first preview, not per pass)
#include "copy_floor.h"
#include "ofx_host_interface.h"
#include "ofx_preview.h"

#include <kv1/parameter.h>
#include <kv1/tavrin.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using kv1::bench::Copy;

std::string fixture(const std::string& name) {
  return std::string(TAVRIN_SOURCE_DIR) + "/testing/data/luts/" + name;
}

// A float RGBA frame of w × h with random pixels (a few out of range), bottom-up as OFX.
struct frame {
  frame(std::size_t w, std::size_t h) : pixels(w * h * 4) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-0.1f, 1.1f);
    for (float& v : pixels) v = d(rng);
    description.pixels = reinterpret_cast<std::uint8_t*>(pixels.data());
    description.width = w;
    description.height = h;
    description.row_bytes = w * 16;
    description.format = kv1::rgba32f;
    description.bottom_up = 1;
  }
  std::vector<float> pixels;
  kv1::image description;
};

// The product with five LUTs loaded, behind the OFX host object, and a full preview set.
struct session {
  std::shared_ptr<kv1::tavrin> product = std::make_shared<kv1::tavrin>();
  std::shared_ptr<kv1::ofx_host_interface> host = std::make_shared<kv1::ofx_host_interface>(product);
  kv1::preview_set set;
  std::shared_ptr<kv1::cparameter_continuous_v1> slider;

  session(std::size_t w, std::size_t h) {
    product->initialize(host);
    for (std::size_t i = 0; i < 5; ++i)
      product->load_lut(fixture(i % 2 ? "two_point.3dl" : "two_point.cube"), i);
    slider = std::dynamic_pointer_cast<kv1::cparameter_continuous_v1>(product->get_parameter("Master All"));
    frame source(w, h);
    kv1::CreatePreviewImages(source.description, set, kv1::preview_full_limit);
  }
};

void PreviewPass(benchmark::State& state) {
  session s(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  float value = 90;
  for (auto _ : state) {
    value = value == 90 ? 110 : 90;
    s.slider->set_value(value, false);  // the drag's new value: event 5 mixes again
    kv1::render_preview(*s.host, *s.product, s.set.source, *s.set.result);
    *s.set.handover = *s.set.result;
    benchmark::DoNotOptimize(s.set.handover->pixels);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

void PreviewImages(benchmark::State& state) {
  frame source(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  kv1::preview_set set;
  for (auto _ : state) {
    kv1::CreatePreviewImages(source.description, set, kv1::preview_full_limit);
    benchmark::DoNotOptimize(set.source->pixels);
  }
}

}  // namespace

BENCHMARK(PreviewPass)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Copy)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PreviewImages)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Args({7680, 4320})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN();
