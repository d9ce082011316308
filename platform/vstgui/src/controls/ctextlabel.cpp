/*
 * Shows a control's value as text (CParamDisplay) or a fixed string (CTextLabel), drawn over
 * either a background bitmap or a filled and optionally framed rectangle. draw paints the back
 * first and then the string that displayText returns. Style bits can turn off the frame, the text,
 * or all drawing.
 */
#include <vstgui/lib/cdrawcontext.h>
#include <vstgui/lib/controls/ctextlabel.h>

#include <fmt/format.h>

namespace VSTGUI {

CParamDisplay::CParamDisplay(const CRect& size, CBitmap* background, const int32_t style)
    : CControl(size, nullptr, -1, background), style(style) {
  setWantsFocus(false);
}

CParamDisplay::CParamDisplay(const CParamDisplay& other)
    : CControl(other),
      font(other.font),
      fontColor(other.fontColor),
      backColor(other.backColor),
      frameColor(other.frameColor),
      horiTxtAlign(other.horiTxtAlign),
      textInset(other.textInset),
      style(other.style),
      antialias(other.antialias) {}

void CParamDisplay::setFont(CFontRef newFont) {
  font = newFont;
  setDirty();
}

// The value is formatted with two decimals, so 0.5 shows as "0.50".
UTF8String CParamDisplay::displayText() const { return fmt::format("{:.2f}", value); }

void CParamDisplay::drawBack(CDrawContext* context) {
  // A background bitmap replaces both the colour fill and the frame.
  if (CBitmap* bg = getBackground()) {
    bg->draw(context, size);
    return;
  }
  context->setDrawMode(kAliasing);
  // A colour with zero alpha is skipped instead of being drawn.
  if (backColor.alpha) {
    context->setFillColor(backColor);
    context->drawRect(size, kDrawFilled);
  }
  if (!(style & kNoFrame) && frameColor.alpha) {
    context->setFrameColor(frameColor);
    context->setLineWidth(1);
    context->drawRect(size, kDrawStroked);
  }
}

void CParamDisplay::drawPlatformText(CDrawContext* context, const UTF8String& text) {
  // Nothing is drawn for the text when kNoTextStyle is set or the string is empty.
  if ((style & kNoTextStyle) || text.empty()) return;
  context->setFont(font.get());
  context->setFontColor(fontColor);
  CRect r = size;
  // The text rectangle shrinks by textInset on every side before the text is aligned in it.
  r.inset(textInset.x, textInset.y);
  context->drawString(text, r, horiTxtAlign, antialias);
}

void CParamDisplay::draw(CDrawContext* context) {
  if (!(style & kNoDrawStyle)) {
    drawBack(context);
    drawPlatformText(context, displayText());
  }
  // The dirty flag is cleared even when kNoDrawStyle skips all drawing.
  setDirty(false);
}

CTextLabel::CTextLabel(const CRect& size, UTF8StringPtr txt, CBitmap* background, const int32_t style)
    : CParamDisplay(size, background, style), text(txt) {}

void CTextLabel::setText(const UTF8String& txt) {
  // Setting the same text again does not mark the label dirty.
  if (text == txt) return;
  text = txt;
  setDirty();
}

bool CTextLabel::sizeToFit() {
  // The 1x1 offscreen context is used only to measure the string in the label's font.
  auto measure = COffscreenContext::create(getFrame(), 1, 1);
  if (!measure || !getFont()) return false;
  measure->setFont(getFont());
  const CCoord width = measure->getStringWidth(text);
  // A zero width, for example from empty text, leaves the size unchanged and returns false.
  if (width <= 0) return false;
  CRect r = getViewSize();
  // Only the width changes. A 60-wide string with a horizontal inset of 2 gives a width of 64, and
  // the height and left edge stay the same.
  r.setWidth(width + getTextInset().x * 2);
  setViewSize(r);
  setMouseableArea(r);
  return true;
}

}  // namespace VSTGUI
