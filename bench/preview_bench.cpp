// The editor's display pass, each figure beside its floor from the same run:
//   Pass/W/H      a new argb32f preview through setImage, updateBitmap and a draw at the fit
//                 zoom into an offscreen context (goal: 3840x2160 well inside the editor's
//                 60 ms render budget, under 10 ms on 8 cores)
//   Copy/W/H      a plain parallel copy of the same image, one task per row
//   Zoom/W/H      a zoom change and redraw of the image on display, which converts nothing
#include "copy_floor.h"

#include <kv1/component.h>
#include <kv1/host.h>
#include <kv1/kv_image_preview.h>
#include <kv1/kv_scroll_view.h>

#include <benchmark/benchmark.h>
#include <vstgui/lib/cdrawcontext.h>
#include <vstgui/lib/cframe.h>
#include <vstgui/lib/platform/headless.h>

#include <memory>
#include <random>
#include <vector>

namespace {

using kv1::bench::Copy;

using namespace VSTGUI;

struct editor_stub {};

// The preview in its scroll view inside a headless frame of the editor's preview size.
struct display {
  static constexpr int view_w = 1106, view_h = 900;
  std::shared_ptr<kv1::ccomponent_v1> component = std::make_shared<kv1::ccomponent_v1>();
  HeadlessView native{view_w, view_h};
  CFrame* frame = new CFrame(CRect(0, 0, view_w, view_h), nullptr);
  kv1::CKVScrollView* scroll = new kv1::CKVScrollView(CRect(0, 0, view_w, view_h));
  kv1::CKVImagePreview<editor_stub>* preview =
      new kv1::CKVImagePreview<editor_stub>(CRect(0, 0, view_w, view_h), component);
  SharedPointer<COffscreenContext> offscreen = COffscreenContext::create(nullptr, view_w, view_h);
  std::vector<float> pixels;
  kv1::image source;

  display(std::size_t w, std::size_t h) : pixels(w * h * 4) {
    component->initialize(std::make_shared<kv1::chost_v1>(component));
    scroll->addView(preview);
    frame->addView(scroll);
    frame->open(&native);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-0.1f, 1.1f);
    for (float& v : pixels) v = d(rng);
    source.pixels = reinterpret_cast<std::uint8_t*>(pixels.data());
    source.width = w;
    source.height = h;
    source.row_bytes = w * 16;
    source.format = kv1::argb32f;
  }
  ~display() {
    source.pixels = nullptr;
    frame->close();
    component->terminate();
  }
  void draw() {
    offscreen->beginDraw();
    scroll->drawRect(offscreen.get(), scroll->getViewSize());
    offscreen->endDraw();
  }
};

void Pass(benchmark::State& state) {
  display d(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  // The editor's stream of frames: buffers of the previous frame are there already.
  d.preview->setImage(d.source);
  d.preview->updateBitmap();
  d.draw();
  for (auto _ : state) {
    d.preview->setImage(d.source);
    d.preview->updateBitmap();
    d.draw();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

void Zoom(benchmark::State& state) {
  display d(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  d.preview->setImage(d.source);
  d.preview->updateBitmap();
  const double fit = d.scroll->getZoom();
  bool in = false;
  for (auto _ : state) {
    d.scroll->setZoom(in ? fit : fit * 1.09);
    d.scroll->applyZoom();
    d.draw();
    in = !in;
  }
  if (d.preview->hasNewImage()) state.SkipWithError("a zoom change asked for a new conversion");
}

}  // namespace

BENCHMARK(Pass)->Args({1600, 900})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Copy)->Args({1600, 900})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Zoom)->Args({1600, 900})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
