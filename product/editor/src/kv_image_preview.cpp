#include <kv1/kv_image_preview.h>
#include <kv1/preview_convert.h>

#include <dispatch/dispatch.h>
#include <vstgui/lib/cdrawcontext.h>

#include <cmath>

namespace kv1 {

using namespace VSTGUI;

namespace {

constexpr std::uint32_t no_format = 0xFFFFFFFFu;

display_order order_of(IPlatformBitmapPixelAccess::PixelFormat f) {
  switch (f) {
    case IPlatformBitmapPixelAccess::kARGB:
      return display_order::argb;
    case IPlatformBitmapPixelAccess::kRGBA:
      return display_order::rgba;
    case IPlatformBitmapPixelAccess::kABGR:
      return display_order::abgr;
    case IPlatformBitmapPixelAccess::kBGRA:
      return display_order::bgra;
  }
  return display_order::argb;
}

// 1 / the fit scale of a bitmap's pixels in a rectangle; 1 where that is not a usable
// number (an empty rectangle).
double scale_factor_for(const CPoint& pixels, const CRect& r) {
  const double s = fit_scale(pixels.x, pixels.y, r.getWidth(), r.getHeight());
  return (s > 0 && std::isfinite(s)) ? 1.0 / s : 1.0;
}

}  // namespace

preview_base::preview_base(const CRect& size, std::weak_ptr<icomponent_v1> c)
    : CView(size), component(std::move(c)) {
  picture.format = no_format;
  setMouseEnabled(true);
  setVisible(true);
}

// A copy owns a copy of the pixels; it never shares the buffer of the preview it came from.
// The bitmap on display is shared with the copy as the toolkit's view copy does, so neither
// view converts into it again: each makes a bitmap of its own for its next image.
preview_base::preview_base(const preview_base& other)
    : CView(other),
      useMonitorProfile(other.useMonitorProfile),
      dirty(other.dirty),
      component(other.component) {
  picture.format = no_format;
  if (other.picture.pixels != nullptr) picture = other.picture;
}

preview_base::~preview_base() { component.reset(); }

CRect preview_base::getContentSize() const {
  if (picture.format == no_format) return CRect(0, 0, 0, 0);
  return CRect(0, 0, static_cast<CCoord>(picture.width), static_cast<CCoord>(picture.height));
}

void preview_base::setImage(const image& source) {
  if (!is_displayable_format(source.format) || source.pixels == nullptr || source.width == 0 ||
      source.height == 0)
    return;
  picture = source;
  // The preview sits in the scroll view's inner container; the first image fits the zoom.
  CView* parent = getParentView();
  if (auto* scroll = dynamic_cast<CKVScrollView*>(parent ? parent->getParentView() : nullptr);
      scroll != nullptr && scroll->getZoom() <= 0) {
    scroll->setZoom(fit_fill * fit_scale(static_cast<double>(picture.width),
                                         static_cast<double>(picture.height), getWidth(), getHeight()));
    scroll->applyZoom();
  }
  dirty = true;
}

void preview_base::updateBitmap() {
  if (!dirty) return;
  dirty = false;
  const auto c = component.lock();
  if (!c || picture.format == no_format || !isAttached() || !isVisible() || getAlphaValue() <= 0.f) return;
  if (useMonitorProfile) {
    if (auto host = c->get_host(); host && host->has_working_color_profile())
      host->convert_to_monitor_color_profile(picture);
  }
  SharedPointer<CBitmap> bitmap = bitmapFor(picture.width, picture.height);
  if (IPlatformBitmap* platform = bitmap->getPlatformBitmap()) {
    if (auto access = platform->lockPixels(true)) {
      const display_order order = order_of(access->getPixelFormat());
      std::uint8_t* base = access->getAddress();
      const std::uint64_t stride = access->getBytesPerRow();
      const image& src = picture;
      dispatch_apply(static_cast<std::size_t>(picture.height),
                     dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0),
                     [&](std::size_t y) { convert_display_row(src, y, base + y * stride, order); });
    }
    platform->setScaleFactor(scale_factor_for(platform->getSize(), getViewSize()));
  }
  setBackground(bitmap);
  setDirty(true);
}

SharedPointer<CBitmap> preview_base::bitmapFor(std::uint64_t width, std::uint64_t height) {
  // Every pixel of every row is written by the conversion, so a reused bitmap shows nothing
  // of the frame before. Held by more than this view (the field and the background), the
  // bitmap may be on display elsewhere and is left alone.
  if (shown && getBackground() == shown.get() && shown->getNbReference() == 2) {
    if (const IPlatformBitmap* platform = shown->getPlatformBitmap();
        platform != nullptr &&
        platform->getSize() == CPoint(static_cast<CCoord>(width), static_cast<CCoord>(height)))
      return shown;
  }
  shown = makeOwned<CBitmap>(static_cast<CCoord>(width), static_cast<CCoord>(height));
  return shown;
}

void preview_base::setUseMonitorProfile(bool on) {
  if (on == useMonitorProfile) return;
  useMonitorProfile = on;
  setDirty(true);
}

void preview_base::draw(CDrawContext* context) {
  setDirty(false);
  CBitmap* bitmap = getBackground();
  if (bitmap == nullptr) return;
  const CRect& r = getViewSize();
  const CCoord w = bitmap->getWidth();
  const CCoord h = bitmap->getHeight();
  const CCoord left = r.left + (r.getWidth() - w) / 2;
  const CCoord top = r.top + (r.getHeight() - h) / 2;
  bitmap->draw(context, CRect(left, top, left + w, top + h), CPoint(0, 0), 1.0f);
}

void preview_base::setViewSize(const CRect& newSize, bool invalid) {
  if (CBitmap* bitmap = getBackground())
    if (IPlatformBitmap* platform = bitmap->getPlatformBitmap())
      platform->setScaleFactor(scale_factor_for(platform->getSize(), newSize));
  CView::setViewSize(newSize, invalid);
}

}  // namespace kv1
