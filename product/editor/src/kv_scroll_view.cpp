/*
 * A scroll view that zooms and pans a single content view and can probe its pixels. Wheel and
 * Control-key zooms change zoom within min_zoom and max_zoom and go through applyZoom. applyZoom
 * sizes the content to its natural size times zoom, centres it along an axis where it fits, and
 * otherwise places it by the scrollbars. moveScrollbar sets a scrollbar and notifies its listener,
 * so the container follows. A left drag pans by moving the scrollbars from the values saved at the
 * press. While the probe is on, each drawRect also draws the view into an offscreen of the view's
 * size, made when attached to a frame and on resize. The 5 x 5 pixels around the probe are read
 * from it, averaged into probeColor and shown in a readout box.
 */
#include <kv1/kv_scroll_view.h>
#include <kv1/preview_convert.h>

#include <vstgui/lib/controls/cscrollbar.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kv1 {

using namespace VSTGUI;

namespace {

constexpr double wheel_step = 1.09;
constexpr double fine_wheel_step = 1.05;  // with Shift
constexpr double key_step = 1.1;
constexpr double fine_key_step = 1.01;  // with Shift
constexpr CCoord initial_scrollbar_width = 16;

// The probe's readout: a 74-point box 20 points off the probe (or flipped to the other side
// near the far edges) holding a 5 x 5 grid of 12-point swatches on an 11-point pitch.
constexpr CCoord readout_offset = 20;
// Minus the box size, so a flipped box ends exactly at the probe.
constexpr CCoord readout_flipped_offset = -74;
constexpr CCoord readout_size = 74;
constexpr CCoord readout_flip_margin = 94;  // box plus its offset
constexpr CCoord readout_corner = 6;        // the square holding each rounded corner's arc
constexpr CCoord swatch_inset = 9;
constexpr CCoord swatch_pitch = 11;
constexpr CCoord swatch_size = 12;
constexpr float sample_weight = 0.04f;  // 1 / 25 samples

// An absent scrollbar reads as position 0.
float value_of(CScrollbar* bar) { return bar ? bar->getValue() : 0.f; }

// This is equality with kLButton, not a bit test, so a second button or a modifier held with the
// left button fails it.
bool left_button_alone(const CButtonState& buttons) { return buttons.getButtonState() == kLButton; }

}  // namespace

CKVScrollView::CKVScrollView(const CRect& size)
    : CScrollView(size, size, kHorizontalScrollbar | kVerticalScrollbar | kAutoHideScrollbars,
                  initial_scrollbar_width) {}

// The base is built fresh from the other view's sizes, style and scrollbar width; the offscreen
// context is shared by the copy's pointer.
CKVScrollView::CKVScrollView(const CKVScrollView& other)
    : CScrollView(other.getViewSize(), other.getContainerSize(), other.getStyle(), other.getScrollbarWidth()),
      probePosition(other.probePosition),
      zoom(other.zoom),
      previousProbePosition(other.previousProbePosition),
      probeColor(other.probeColor),
      savedHorizontal(other.savedHorizontal),
      savedVertical(other.savedVertical),
      dragHorizontal(other.dragHorizontal),
      dragVertical(other.dragVertical),
      dragPoint(other.dragPoint),
      probeOn(other.probeOn),
      offscreen(other.offscreen) {}

CKVScrollView::~CKVScrollView() { offscreen = nullptr; }

// The content is the container's first child; it is null when there is no container or the
// container has no children.
CView* CKVScrollView::contentView() const { return getContainer() ? getContainer()->getView(0) : nullptr; }

CKVScrollViewContentView* CKVScrollView::content() const {
  return dynamic_cast<CKVScrollViewContentView*>(contentView());
}

void CKVScrollView::applyZoom() {
  CView* view = contentView();
  if (view == nullptr) return;
  CKVScrollViewContentView* c = content();
  // A content view of another type cannot report a natural size, so it is only redrawn.
  if (c == nullptr) {
    setDirty(true);
    return;
  }
  const CRect old = view->getViewSize();
  const CRect natural = c->getContentSize();
  const CCoord w = natural.getWidth() * zoom;
  const CCoord h = natural.getHeight() * zoom;
  CScrollbar* hsb = getHorizontalScrollbar();
  CScrollbar* vsb = getVerticalScrollbar();
  const float hv = value_of(hsb);
  const float vv = value_of(vsb);
  const CCoord viewportW = getWidth();
  const CCoord viewportH = getHeight();
  // A scrollbar position is saved only while the old content overflowed along that axis; otherwise
  // the last saved value is kept for when zooming overflows again.
  if (old.getWidth() > viewportW) savedHorizontal = hv;
  if (old.getHeight() > viewportH) savedVertical = vv;

  const CCoord excessX = w - viewportW;
  const CCoord ex = (vsb && vsb->isVisible()) ? getScrollbarWidth() : 0;
  // Content narrower than the viewport is centred: a viewport of 400 and a width of 300 give x =
  // 50. Wider content is placed at the scrollbar's fraction of the old overflow, widened by the
  // other scrollbar's width when that bar is visible.
  const CCoord x = excessX < 0 ? -excessX / 2 : -hv * (old.getWidth() - viewportW + ex);
  const CCoord excessY = h - viewportH;
  const CCoord ey = (hsb && hsb->isVisible()) ? getScrollbarWidth() : 0;
  const CCoord y = excessY < 0 ? -excessY / 2 : -vv * (old.getHeight() - viewportH + ey);

  view->setViewSize(CRect(x, y, x + w, y + h), true);
  view->invalid();
  // The scrollbars take the saved values and the container follows them, so that the
  // position shown always matches the scrollbars (the placement above measures the old
  // content and would otherwise leave a gap after zooming in from a fitted image).
  if (hsb && excessX > 0) moveScrollbar(hsb, savedHorizontal);
  if (vsb && excessY > 0) moveScrollbar(vsb, savedVertical);
  setDirty(true);
}

void CKVScrollView::moveScrollbar(CScrollbar* bar, float value) {
  // onVisualChange and the listener call are what move the container; setting the value alone does
  // not notify anyone.
  bar->setValue(value);
  bar->onVisualChange();
  if (IControlListener* listener = bar->getListener()) listener->valueChanged(bar);
  bar->setDirty(true);
}

bool CKVScrollView::hasContentToZoom() const {
  const CKVScrollViewContentView* c = content();
  return c != nullptr && !c->getContentSize().isEmpty();
}

bool CKVScrollView::onWheel(const CPoint& where, const CMouseWheelAxis&, const float& distance,
                            const CButtonState& buttons) {
  // Before the first image there is nothing to zoom; a zoom chosen then would keep the
  // first image from being fitted.
  if (!hasContentToZoom()) return true;
  const double z0 = zoom;
  const double f = (buttons & kShift) ? fine_wheel_step : wheel_step;
  // A zero distance leaves zoom unchanged, and the zoom == z0 test below then returns without
  // moving anything.
  if (distance > 0)
    zoom = std::min(z0 * f, max_zoom);
  else if (distance < 0)
    zoom = std::max(z0 / f, min_zoom);
  CView* view = contentView();
  if (view == nullptr || zoom == z0) return true;

  CScrollbar* hsb = getHorizontalScrollbar();
  CScrollbar* vsb = getVerticalScrollbar();
  const float hv = value_of(hsb);
  const float vv = value_of(vsb);
  const CRect old = view->getViewSize();
  applyZoom();
  // k is the relative change in the content's size: from 1.0 to 1.09 it is about -0.083. The pivot
  // is the content point that the old scrollbar fraction marks. A cursor 100 points past the pivot
  // with a new range of 500 moves the scrollbar by -(100 × -0.083) / 500, about +0.0165.
  const double k = z0 / zoom - 1;
  const CRect now = view->getViewSize();
  // Only along an axis where the content now exceeds the viewport: there a scrollbar
  // places it. Content that fits stays centred as applyZoom put it; moving the scrollbar
  // there would scroll the container to its start and throw the picture into the corner.
  if (const double range = now.getWidth() - getWidth(); hsb && range > 0) {
    const double pivot = old.left + old.getWidth() * hv;
    moveScrollbar(hsb, static_cast<float>(hv - ((where.x - pivot) * k) / range));
  }
  if (const double range = now.getHeight() - getHeight(); vsb && range > 0) {
    const double pivot = old.top + old.getHeight() * vv;
    moveScrollbar(vsb, static_cast<float>(vv - ((where.y - pivot) * k) / range));
  }
  return true;
}

int32_t CKVScrollView::onKeyDown(const VstKeyCode& key, CFrame*) {
  // Without Control the key is not taken (-1). A taken key returns 1 even when nothing changes.
  if (!(key.modifier & MODIFIER_CONTROL)) return -1;
  const bool shift = key.modifier & MODIFIER_SHIFT;
  const bool alt = key.modifier & MODIFIER_ALTERNATE;
  const double before = zoom;
  // The shortcuts are taken before the first image too, but change nothing then.
  const bool zoomable = hasContentToZoom();
  switch (key.character) {
    case '+':
      zoom = std::min(zoom * (shift ? fine_key_step : key_step), max_zoom);
      break;
    case '-':
      zoom = std::max(zoom / (shift ? fine_key_step : key_step), min_zoom);
      break;
    // Control+Alt+0 shows natural size; Control+0 fits the content to the viewport, scaled by
    // fit_fill.
    case '0':
      if (alt) {
        zoom = 1.0;
      } else if (CKVScrollViewContentView* c = content()) {
        const CRect natural = c->getContentSize();
        zoom = fit_fill * fit_scale(natural.getWidth(), natural.getHeight(), getWidth(), getHeight());
      }
      break;
    default:
      return -1;
  }
  // Before the first image the switch above has already run, so its zoom is undone here.
  if (!zoomable) zoom = before;
  if (zoom != before) applyZoom();
  return 1;
}

int32_t CKVScrollView::onKeyUp(const VstKeyCode&, CFrame*) { return -1; }

// The scrollbar strip on the right and bottom is always left out, even while the bars are hidden.
bool CKVScrollView::inContentArea(const CPoint& where) const {
  const CRect& r = getViewSize();
  const CCoord bar = getScrollbarWidth();
  return where.x >= r.left && where.x < r.right - bar && where.y >= r.top && where.y < r.bottom - bar;
}

CMouseEventResult CKVScrollView::onMouseDown(CPoint& where, const CButtonState& buttons) {
  // The base class sees the press first, so that a scrollbar can take it.
  const CMouseEventResult result = CScrollView::onMouseDown(where, buttons);
  // A press that a scrollbar took stays with the scrollbar.
  CView* pressed = getMouseDownView();
  const bool onScrollbar =
      pressed != nullptr && (pressed == getHorizontalScrollbar() || pressed == getVerticalScrollbar());
  if (onScrollbar || !inContentArea(where) || !left_button_alone(buttons)) {
    panning = false;
    return result;
  }
  panning = true;
  dragPoint = where;
  dragHorizontal = value_of(getHorizontalScrollbar());
  dragVertical = value_of(getVerticalScrollbar());
  // Called at the press point, dx and dy are 0, so nothing moves yet; it only reports the press as
  // handled.
  return onMouseMoved(where, buttons);
}

CMouseEventResult CKVScrollView::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (!left_button_alone(buttons) || !panning) return CScrollView::onMouseMoved(where, buttons);
  CView* view = contentView();
  if (view == nullptr) return kMouseEventHandled;
  const CRect r = view->getViewSize();
  if (CScrollbar* hsb = getHorizontalScrollbar(); hsb && hsb->isVisible()) {
    const CCoord dx = where.x - dragPoint.x;
    const CCoord range = r.getWidth() - getWidth();
    // Dragging right by dx moves the scrollbar back by dx over the scroll range, so the content
    // follows the cursor: 40 points over a range of 400 is -0.1 from the value at the press.
    if (dx != 0 && range != 0) moveScrollbar(hsb, static_cast<float>(*dragHorizontal - dx / range));
  }
  if (CScrollbar* vsb = getVerticalScrollbar(); vsb && vsb->isVisible()) {
    const CCoord dy = where.y - dragPoint.y;
    const CCoord range = r.getHeight() - getHeight();
    if (dy != 0 && range != 0) moveScrollbar(vsb, static_cast<float>(*dragVertical - dy / range));
  }
  return kMouseEventHandled;
}

void CKVScrollView::makeOffscreen(CCoord width, CCoord height) {
  // The old offscreen is dropped first, so a size below one point or a missing frame leaves none,
  // and the probe then samples nothing.
  offscreen = nullptr;
  if (width < 1 || height < 1 || getFrame() == nullptr) return;
  offscreen = COffscreenContext::create(getFrame(), width, height, 1.0);
}

void CKVScrollView::setViewSize(const CRect& rect, bool invalid) {
  if (getFrame() != nullptr) makeOffscreen(rect.getWidth(), rect.getHeight());
  const int32_t style = getStyle();
  // The base resize runs with automatic hiding of the scrollbars cleared, and the style is put
  // back afterwards. Setting the same container size again makes the base lay out its scrollbars
  // for the new viewport.
  setStyle(style & ~kAutoHideScrollbars);
  CScrollView::setViewSize(rect, invalid);
  setStyle(style);
  setContainerSize(getContainerSize(), true);
}

bool CKVScrollView::attached(CView* parent) {
  // The keyboard hook and the offscreen are set up only when the parent is the frame itself; under
  // any other parent the offscreen is dropped.
  CFrame* frame = dynamic_cast<CFrame*>(parent);
  const bool result = CScrollView::attached(parent);
  if (frame != nullptr) {
    makeOffscreen(getWidth(), getHeight());
    frame->registerKeyboardHook(this);
  } else {
    offscreen = nullptr;
  }
  return result;
}

bool CKVScrollView::removed(CView* parent) {
  if (auto* frame = dynamic_cast<CFrame*>(parent)) frame->unregisterKeyboardHook(this);
  return CScrollView::removed(parent);
}

void CKVScrollView::setPixelProbe(bool on) {
  if (on == probeOn) return;
  if (CFrame* frame = getFrame()) frame->setCursor(on ? kCursorCopy : kCursorDefault);
  // While probing, the content is shown without the monitor profile, and the cursor changes to the
  // copy cursor.
  if (CKVScrollViewContentView* c = content()) c->setUseMonitorProfile(!on);
  probeOn = on;
  if (on) invalid();
}

void CKVScrollView::setProbePosition(const CPoint& position) {
  if (position.x != probePosition.x || position.y != probePosition.y) {
    previousProbePosition = probePosition;
    probePosition = position;
    invalid();
  }
  // (-1, -1) means no probe; it also clears the previous position, so the next readout gets no
  // extra margin from the last move.
  if (position.x == -1 && position.y == -1) previousProbePosition = CPoint(-1, -1);
}

void CKVScrollView::drawRect(CDrawContext* context, const CRect& updateRect) {
  // The same drawing goes first into the offscreen, whose pixels are sampled below; the visible
  // drawing follows.
  if (probeOn && offscreen) {
    offscreen->beginDraw();
    CScrollView::drawRect(offscreen.get(), updateRect);
    offscreen->endDraw();
  }
  CScrollView::drawRect(context, updateRect);
  if (!probeOn) {
    setDirty(false);
    return;
  }

  const bool hasPrevious = previousProbePosition.x != -1 && previousProbePosition.y != -1;
  // The margin is the distance moved since the last position plus 1: a move from x 10 to x 14
  // gives mx = 5.
  const CCoord mx = hasPrevious ? std::abs(previousProbePosition.x - probePosition.x) + 1 : 1;
  const CCoord my = hasPrevious ? std::abs(previousProbePosition.y - probePosition.y) + 1 : 1;
  const int px = static_cast<int>(probePosition.x);
  const int py = static_cast<int>(probePosition.y);

  CColor samples[5][5];
  for (auto& row : samples)
    for (auto& s : row) s = CColor(255, 255, 255, 255);
  if (offscreen) {
    if (CBitmap* bitmap = offscreen->getBitmap(); bitmap && bitmap->getPlatformBitmap()) {
      IPlatformBitmap* platform = bitmap->getPlatformBitmap();
      const CPoint pixels = platform->getSize();
      if (auto access = platform->lockPixels(true)) {
        const std::uint8_t* base = access->getAddress();
        const std::uint32_t stride = access->getBytesPerRow();
        const auto order = access->getPixelFormat();
        const int maxX = std::max(0, static_cast<int>(pixels.x) - 1);
        const int maxY = std::max(0, static_cast<int>(pixels.y) - 1);
        float sum[3] = {0, 0, 0};
        for (int j = -2; j <= 2; ++j) {
          for (int i = -2; i <= 2; ++i) {
            // A point beyond the bitmap's edge reads the nearest pixel on the edge.
            const int x = std::clamp(px + i, 0, maxX), y = std::clamp(py + j, 0, maxY);
            // Each pixel takes 4 bytes, read at the row's stride; the switch below picks the red,
            // green and blue bytes for the platform's channel order.
            const std::uint8_t* p =
                base + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
            std::uint8_t r = 0, g = 0, b = 0;
            switch (order) {
              case IPlatformBitmapPixelAccess::kARGB:
                r = p[1];
                g = p[2];
                b = p[3];
                break;
              case IPlatformBitmapPixelAccess::kRGBA:
                r = p[0];
                g = p[1];
                b = p[2];
                break;
              case IPlatformBitmapPixelAccess::kABGR:
                r = p[3];
                g = p[2];
                b = p[1];
                break;
              case IPlatformBitmapPixelAccess::kBGRA:
                r = p[2];
                g = p[1];
                b = p[0];
                break;
            }
            samples[j + 2][i + 2] = CColor(r, g, b, 255);
            sum[0] += r;
            sum[1] += g;
            sum[2] += b;
          }
        }
        // The average rounds down: 25 samples with a red of 200 sum to 5000, and 5000 × 0.04 =
        // 200. Without an offscreen, probeColor keeps its last value.
        probeColor = CColor(static_cast<uint8_t>(std::floor(sum[0] * sample_weight)),
                            static_cast<uint8_t>(std::floor(sum[1] * sample_weight)),
                            static_cast<uint8_t>(std::floor(sum[2] * sample_weight)), 255);
      }
    }
  }

  const CRect& r = getViewSize();
  const CCoord x = probePosition.x, y = probePosition.y;
  // The readout is drawn only while the probe is at least the margin away from every edge of the
  // view.
  if (x >= r.left + mx && x < r.right - mx && y >= r.top + my && y < r.bottom - my) {
    const CCoord shrunkW = r.getWidth() - 2 * mx;
    const CCoord shrunkH = r.getHeight() - 2 * my;
    // The box flips to the left or up when it would run past the far edge: a 400-wide view with mx
    // 1 has shrunkW 398, so any px beyond 304 flips.
    const CCoord ox = (shrunkW - readout_flip_margin) < px ? readout_flipped_offset : readout_offset;
    const CCoord oy = (shrunkH - readout_flip_margin) < py ? readout_flipped_offset : readout_offset;
    const CPoint a(x + ox, y + oy);
    const CPoint b(a.x + readout_size, a.y + readout_size);

    context->saveGlobalState();
    context->setDrawMode(kAntiAliasing);
    CGraphicsPath path;
    const CCoord d = readout_corner;
    // Each rounded corner is an arc in a 6-point square at that corner of the box; the path joins
    // the arcs with straight sides.
    path.addArc(CRect(b.x - d, a.y, b.x, a.y + d), 270, 360, true);
    path.addArc(CRect(b.x - d, b.y - d, b.x, b.y), 0, 90, true);
    path.addArc(CRect(a.x, b.y - d, a.x + d, b.y), 90, 180, true);
    path.addArc(CRect(a.x, a.y, a.x + d, a.y + d), 180, 270, true);
    path.closeSubpath();
    context->setFillColor(probeColor);
    context->drawGraphicsPath(&path, CGraphicsPath::kFilled);
    context->setFrameColor(kBlackCColor);
    context->setLineWidth(2);
    context->drawGraphicsPath(&path, CGraphicsPath::kStroked);

    context->setDrawMode(kAliasing);
    context->setLineWidth(1);
    for (int row = 0; row < 5; ++row) {
      for (int col = 0; col < 5; ++col) {
        // The grid spans 9 + 11 × 4 + 12 = 65 points of the 74-point box. The 12-point swatches on
        // an 11-point pitch overlap by 1, so neighbouring frames share a line.
        const CCoord sx = a.x + swatch_inset + swatch_pitch * col;
        const CCoord sy = a.y + swatch_inset + swatch_pitch * row;
        const CRect swatch(sx, sy, sx + swatch_size, sy + swatch_size);
        context->setFillColor(samples[row][col]);
        context->setFrameColor(kBlackCColor);
        context->drawRect(swatch, kDrawFilledAndStroked);
      }
    }
    context->restoreGlobalState();
  }
  setDirty(false);
}

}  // namespace kv1
