// CSimpleSlider and CFancySlider.
#include <kv1/widgets.h>

#include <vstgui/lib/cdrawcontext.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace kv1 {

using namespace VSTGUI;

namespace {

// The command key of the original platform is Ctrl here.
bool linkedDrag(const CButtonState& buttons) {
  // Only the left button with Control held counts, so a Control right click still reaches the
  // reset branch below.
  return buttons.isLeftButton() && (buttons.getModifierState() & kControl) != 0;
}

// Rounds half up: 3.5 gives 4 and -2.5 gives -2, so tick lines fall on whole points.
CCoord whole(CCoord v) { return std::floor(v + 0.5); }

}  // namespace

CSimpleSlider::CSimpleSlider(const CRect& size, IControlListener* listener, int32_t tag, int32_t iMinPos,
                             int32_t iMaxPos, CBitmap* handle, CBitmap* background, const CPoint& offset,
                             const int32_t style)
    : CHorizontalSlider(size, listener, tag, iMinPos, iMaxPos, handle, background, offset, style) {}

CSimpleSlider::CSimpleSlider(const CSimpleSlider& other)
    : CHorizontalSlider(other),
      linkedSlider(other.linkedSlider),
      drawCenterLine(other.drawCenterLine),
      resetOnRightClick(other.resetOnRightClick),
      wheelEnabled(other.wheelEnabled) {}

void CSimpleSlider::draw(CDrawContext* context) {
  const CCoord L = size.left, T = size.top, R = size.right, B = size.bottom;
  if (drawCenterLine) {
    context->setFrameColor(CColor(85, 85, 85, 255));
    context->setLineStyle(kLineSolid);
    context->setLineWidth(2);
    const CCoord x = L + (R - L) / 2;
    context->drawLine(CPoint(x, T - 2), CPoint(x, B + 2));
  }
  context->setDrawMode(kAliasing);
  context->setFillColor(CColor(0, 0, 0, 255));
  // The track is inset 8 points sideways and 5 vertically, and is drawn before the base class so
  // the handle lies over it: a 100 by 20 view at the origin gives (8, 5) to (92, 15).
  context->drawRect(CRect(L + 8, T + 5, R - 8, B - 5), kDrawFilled);
  CHorizontalSlider::draw(context);
}

CMouseEventResult CSimpleSlider::onMouseDown(CPoint& where, const CButtonState& buttons) {
  // Kept so that the base class's move of the handle can be passed on as a difference.
  const float before = value;
  const CMouseEventResult result = CHorizontalSlider::onMouseDown(where, buttons);
  if (linkedDrag(buttons) && linkedSlider != nullptr) {
    // The flag allows one beginEdit on the linked slider per drag and stops a second edit being
    // opened.
    if (!linkedEditing) {
      linkedSlider->beginEdit();
      linkedEditing = true;
    }
    // A click on the track moves the handle there before the linked edit has begun; the
    // linked slider follows that jump inside its own edit.
    followLinked(value - before);
  } else if (buttons.isRightButton() && resetOnRightClick) {
    // The reset is one complete begin-to-end edit for listeners, and the view is redrawn only if
    // setting the default left it dirty.
    beginEdit();
    setValue(getDefaultValue());
    valueChanged();
    endEdit();
    if (isDirty()) invalid();
  }
  return result;
}

CMouseEventResult CSimpleSlider::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  const float before = value;
  const CMouseEventResult result = CHorizontalSlider::onMouseMoved(where, buttons);
  // The linked slider follows only while the linked edit is open, so pressing Control in the
  // middle of a plain drag moves nothing else.
  if (linkedDrag(buttons) && linkedEditing) followLinked(value - before);
  return result;
}

void CSimpleSlider::followLinked(float difference) {
  // A zero step is skipped, so the linked slider's listeners get no empty change; this slider
  // going from 0.3 to 0.5 moves one at 0.4 to 0.6.
  if (linkedSlider == nullptr || difference == 0.f) return;
  linkedSlider->setValue(linkedSlider->getValue() + difference);
  linkedSlider->valueChanged();
  if (linkedSlider->isDirty()) linkedSlider->invalid();
}

void CSimpleSlider::endLinkedEdit() {
  // The linked edit ends with the drag whatever keys are still held: an edit left open
  // would swallow every later begin and end of the linked slider.
  if (!linkedEditing) return;
  linkedEditing = false;
  if (linkedSlider != nullptr && linkedSlider->isEditing()) linkedSlider->endEdit();
}

CMouseEventResult CSimpleSlider::onMouseUp(CPoint& where, const CButtonState& buttons) {
  // The base release runs only while an edit is open, the release always counts as handled, and
  // the linked edit is closed either way.
  if (isEditing()) CHorizontalSlider::onMouseUp(where, buttons);
  endLinkedEdit();
  return kMouseEventHandled;
}

CMouseEventResult CSimpleSlider::onMouseCancel() {
  const CMouseEventResult result = CHorizontalSlider::onMouseCancel();
  endLinkedEdit();
  return result;
}

bool CSimpleSlider::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                            const CButtonState& buttons) {
  // With the wheel off, the event is reported as not handled and the value stays.
  if (!wheelEnabled) return false;
  return CHorizontalSlider::onWheel(where, axis, distance, buttons);
}

std::string CFancySlider::percentText(float value) {
  // Truncates toward zero: 12.9 gives "12%" and -0.5 gives "0%".
  return std::to_string(static_cast<long long>(std::trunc(value))) + "%";
}

// A minimum of -150 and a maximum of 150 give -100, -150, 150, 0 and 100, unsorted; 0 and 100 give
// only 0 and 100; a minimum of -50 adds just -50.
std::vector<float> CFancySlider::labelValues() const {
  std::vector<float> values;
  const float lo = getMin(), hi = getMax();
  const long long low = static_cast<long long>(std::trunc(lo));
  if (low <= -101) {
    values.push_back(-100);
    values.push_back(lo);
  } else if (low != 0) {
    values.push_back(lo);
  }
  if (static_cast<long long>(std::trunc(hi)) != 100) values.push_back(hi);
  values.push_back(0);
  values.push_back(100);
  return values;
}

CRect CFancySlider::trackRect(const CRect& viewSize) {
  const CCoord H = viewSize.getHeight();
  // A 4-point-high band is centred vertically, with 16 points left free at each side: a
  // 20-point-high view loses 8 at the top and 8 at the bottom.
  CRect track(viewSize.left + 16, viewSize.top + (H - 4) / 2, viewSize.right - 16,
              viewSize.bottom - (H - 4) / 2);
  return track.makeIntegral();
}

void CFancySlider::draw(CDrawContext* context) {
  const CCoord hh = getHandle() != nullptr ? getHandle()->getHeight() : 0;
  const CRect track = trackRect(size);
  const CCoord x0 = track.left, y0 = track.top, y1 = track.bottom, w = track.getWidth();

  // Saved and restored around the track and text, so their modes and colours do not reach the
  // handle's drawing.
  context->saveGlobalState();
  context->setDrawMode(kAliasing);
  context->setFillColor(CColor(0, 0, 0, 255));
  context->drawRect(track, kDrawFilled);
  context->setFrameColor(CColor(85, 85, 85, 255));
  context->setLineWidth(1);
  context->setFontColor(CColor(155, 155, 155, 255));

  const float lo = getMin(), hi = getMax();
  const float range = hi - lo;
  const auto xOf = [&](double v) { return x0 + (v - lo) / range * w; };

  // Ticks hang below the track at each whole value from the truncated minimum: with intervals 10
  // and 5 and a minimum of -20, -20 gets 8 points and -15 gets 4.
  if (drawTicks && range > 0 && hi >= std::trunc(lo) && majorTickInterval > 0 && minorTickInterval > 0) {
    for (long long i = static_cast<long long>(std::trunc(lo)); i <= hi; ++i) {
      CCoord length = 0;
      if (i % majorTickInterval == 0)
        length = 8;
      else if (i % minorTickInterval == 0)
        length = 4;
      if (length == 0) continue;
      const CCoord x = whole(xOf(static_cast<double>(i)));
      context->drawLine(CPoint(x, whole(y1)), CPoint(x, whole(y1 + length)));
    }
  }

  // Centred on its place, but kept inside the slider's rectangle, which clips the drawing:
  // "-100%" under the left end of a 200-point slider would lose its minus sign.
  const auto textAt = [&](const std::string& text, CCoord place, CCoord baseline) {
    const CCoord width = context->getStringWidth(text);
    CCoord left = place - width / 2;
    // Text wider than the slider starts at its left edge; otherwise, in a 200-point slider from 0,
    // a 40-point text placed at 200 starts at 160 rather than 180.
    if (width > 0) left = std::max(size.left, std::min(left, size.right - width));
    context->drawString(text, CPoint(left, baseline), true);
  };
  if (drawLabels && range > 0) {
    const CFontRef font = context->getFont();
    // Labels sit one font size plus 10 points under the track.
    const CCoord baseline = y1 + (font != nullptr ? font->getSize() : 0) + 10;
    for (const float v : labelValues()) textAt(percentText(v), xOf(v), baseline);
  }
  // The read-out above the handle.
  context->setDrawMode(kAntiAliasing);
  // The read-out follows the handle, with its baseline half a handle height above the track.
  textAt(percentText(value), x0 + w * getValueNormalized(), y0 - hh / 2);
  context->restoreGlobalState();

  // The handle is drawn last, over the track and the text.
  CSlider::draw(context);
}

}  // namespace kv1
