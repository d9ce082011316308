// Editor toolkit drawing speed, each figure beside its reference from the same run:
//   Preview/*    a 3840x2160 preview bitmap drawn into a 1.5x context at a fractional scale, as
//                the editor's preview redraws it: shrunk far (a kept scaled copy), the first
//                draw after new pixels (the copy is made), shrunk little (bilinear), and cairo's
//                good filter on the same draw for reference (goal: a redraw of a few ms at most,
//                far below the good filter's tens of ms)
#include <vstgui/lib/cbitmap.h>
#include <vstgui/lib/cdrawcontext.h>

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>

namespace {

using namespace VSTGUI;

constexpr int width = 3840, height = 2160;
constexpr double deviceScale = 1.5;

// A preview-like bitmap: smooth gradients with fine detail.
SharedPointer<CBitmap> preview() {
  auto bitmap = makeOwned<CBitmap>(static_cast<CCoord>(width), static_cast<CCoord>(height));
  auto access = bitmap->getPlatformBitmap()->lockPixels(true);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(access->getAddress() +
                                            static_cast<std::size_t>(y) * access->getBytesPerRow());
    for (int x = 0; x < width; ++x)
      row[x] = 0xFF000000u | (static_cast<uint32_t>(x * 255 / width) << 16) |
               (static_cast<uint32_t>(y * 255 / height) << 8) | static_cast<uint32_t>((x ^ y) & 0xFF);
  }
  return bitmap;
}

// Draws the preview so that it fills `points` wide at the device scale (the preview's
// bitmap scale factor is the image size over the view size, as the editor sets it).
struct PreviewDraw {
  explicit PreviewDraw(double points) : bitmap(preview()) {
    bitmap->getPlatformBitmap()->setScaleFactor(width / points);
    const double h = points * height / width;
    context = COffscreenContext::create(nullptr, points, h, deviceScale);
    rect = CRect(0, 0, points, h);
  }
  void draw() {
    context->beginDraw();
    context->drawBitmap(bitmap, rect);
    context->endDraw();
  }
  SharedPointer<CBitmap> bitmap;
  SharedPointer<COffscreenContext> context;
  CRect rect;
};

// Shrunk to a fifth on the device (3840 pixels to 768): drawn from the kept copy.
void Preview_ShrunkFarRedraw(benchmark::State& state) {
  PreviewDraw d(512.3);
  d.draw();
  for (auto _ : state) d.draw();
  state.counters["device_px"] = d.rect.getWidth() * deviceScale;
}
BENCHMARK(Preview_ShrunkFarRedraw)->Unit(benchmark::kMillisecond);

// The same after new pixels each time: the copy is made again.
void Preview_ShrunkFarNewPixels(benchmark::State& state) {
  PreviewDraw d(512.3);
  for (auto _ : state) {
    d.bitmap->getPlatformBitmap()->markPixelsChanged();
    d.draw();
  }
}
BENCHMARK(Preview_ShrunkFarNewPixels)->Unit(benchmark::kMillisecond);

// Shrunk to 0.7 on the device: bilinear.
void Preview_ShrunkLittle(benchmark::State& state) {
  PreviewDraw d(1792.7);
  for (auto _ : state) d.draw();
}
BENCHMARK(Preview_ShrunkLittle)->Unit(benchmark::kMillisecond);

// Reference: cairo's good filter drawing the same shrunk-far preview directly.
void Preview_GoodFilterReference(benchmark::State& state) {
  PreviewDraw d(512.3);
  cairo_t* cr = d.context->getCairo();
  const double s = d.bitmap->getPlatformBitmap()->getScaleFactor();
  for (auto _ : state) {
    cairo_save(cr);
    cairo_scale(cr, 1 / s, 1 / s);
    cairo_set_source_surface(cr, d.bitmap->getPlatformBitmap()->getSurface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_flush(cairo_get_target(cr));
  }
}
BENCHMARK(Preview_GoodFilterReference)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
