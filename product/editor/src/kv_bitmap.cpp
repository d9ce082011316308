// CKVBitmap and CCachedNinePartTiledBitmap.
#include <kv1/widgets.h>

#include <vstgui/lib/cdrawcontext.h>
#include <vstgui/lib/cframe.h>

#include <cairo.h>

#include <cmath>

namespace kv1 {

using namespace VSTGUI;

namespace {

// The nine-part source drawn at width × height points and scaleFactor into a bitmap of its
// own, which slot then holds (one reference); slot stays null when no offscreen is made.
void renderInto(CBitmap*& slot, CNinePartTiledBitmap* source, CFrame* frame, double width, double height,
                double scaleFactor) {
  SharedPointer<COffscreenContext> offscreen = COffscreenContext::create(frame, width, height, scaleFactor);
  if (!offscreen) return;
  offscreen->beginDraw();
  source->draw(offscreen, CRect(0, 0, width, height), CPoint(0, 0), 1.f);
  offscreen->endDraw();
  if (CBitmap* rendered = offscreen->getBitmap()) {
    rendered->remember();
    slot = rendered;
  }
}

}  // namespace

CKVBitmap::CKVBitmap(const CResourceDescription& description, double scaleFactor) : CBitmap(description) {
  if (IPlatformBitmap* pixels = getPlatformBitmap()) pixels->setScaleFactor(scaleFactor);
}

CCachedNinePartTiledBitmap::CCachedNinePartTiledBitmap(CNinePartTiledBitmap* source) : source(source) {
  if (source != nullptr) source->remember();
}

CCachedNinePartTiledBitmap::~CCachedNinePartTiledBitmap() {
  if (source != nullptr) source->forget();
  for (auto& entry : cache)
    if (entry.second != nullptr) entry.second->forget();
  for (auto& entry : sharp)
    if (entry.second != nullptr) entry.second->forget();
}

void CCachedNinePartTiledBitmap::prepare(CFrame* frame, double width, double height) {
  CBitmap*& slot = cache[{width, height}];
  if (slot != nullptr) return;
  if (frame == nullptr || width < 1 || height < 1 || source == nullptr) return;
  renderInto(slot, source, frame, width, height, 1.0);
}

CBitmap* CCachedNinePartTiledBitmap::cached(double width, double height) const {
  const auto found = cache.find({width, height});
  return found == cache.end() ? nullptr : found->second;
}

CBitmap* CCachedNinePartTiledBitmap::sharper(double width, double height, double scaleFactor) {
  CBitmap*& slot = sharp[{width, height, scaleFactor}];
  if (slot != nullptr) return slot;
  renderInto(slot, source, nullptr, width, height, scaleFactor);
  return slot;
}

void CCachedNinePartTiledBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset,
                                      float alpha) {
  if (CBitmap* rendered = cached(rect.getWidth(), rect.getHeight())) {
    // Drawn at more device pixels per point than it was prepared for: a render of its own
    // at that scale keeps the rims sharp.
    cairo_matrix_t device;
    cairo_get_matrix(context->getCairo(), &device);
    const double scale = std::abs(device.xx);
    if (scale > 1 && source != nullptr)
      if (CBitmap* sharp_one = sharper(rect.getWidth(), rect.getHeight(), scale)) rendered = sharp_one;
    rendered->draw(context, rect, offset, alpha);
    return;
  }
  // A size that was never prepared: a magenta rectangle shows the mistake.
  context->saveGlobalState();
  context->setFillColor(CColor(255, 0, 255, 255));
  context->setFrameColor(CColor(255, 0, 255, 255));
  context->drawRect(rect, kDrawFilledAndStroked);
  context->restoreGlobalState();
}

}  // namespace kv1
