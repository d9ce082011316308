// CKVBitmap and CCachedNinePartTiledBitmap.
#include <kv1/widgets.h>

#include <vstgui/lib/cdrawcontext.h>
#include <vstgui/lib/cframe.h>

namespace kv1 {

using namespace VSTGUI;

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
}

void CCachedNinePartTiledBitmap::prepare(CFrame* frame, double width, double height) {
  CBitmap*& slot = cache[{width, height}];
  if (slot != nullptr) return;
  if (frame == nullptr || width < 1 || height < 1 || source == nullptr) return;
  SharedPointer<COffscreenContext> offscreen = COffscreenContext::create(frame, width, height, 1.0);
  if (!offscreen) return;
  offscreen->beginDraw();
  source->draw(offscreen, CRect(0, 0, width, height), CPoint(0, 0), 1.f);
  offscreen->endDraw();
  if (CBitmap* rendered = offscreen->getBitmap()) {
    rendered->remember();
    slot = rendered;
  }
}

CBitmap* CCachedNinePartTiledBitmap::cached(double width, double height) const {
  const auto found = cache.find({width, height});
  return found == cache.end() ? nullptr : found->second;
}

void CCachedNinePartTiledBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset,
                                      float alpha) {
  if (CBitmap* rendered = cached(rect.getWidth(), rect.getHeight())) {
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
