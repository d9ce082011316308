/*
 * A text label that becomes an in-place single-line editor while it has focus. takeFocus copies
 * the label text into editText and selects all of it. Keys and mouse then move caret and anchor,
 * which are byte offsets into the UTF-8 buffer kept on code point boundaries. looseFocus writes
 * the buffer back and reports it unless the edit was cancelled or nothing changed. While editing,
 * draw renders the buffer, the selection between caret and anchor, and the caret instead of the
 * label.
 */
#include <vstgui/lib/cframe.h>
#include <vstgui/lib/controls/ctextedit.h>

namespace VSTGUI {
namespace {

// Bytes of the form 10xxxxxx continue a UTF-8 sequence and never start a code point.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t prevBoundary(const std::string& s, std::size_t i) {
  if (i == 0) return 0;
  --i;
  while (i > 0 && isContinuation(s[i])) --i;
  return i;
}

std::size_t nextBoundary(const std::string& s, std::size_t i) {
  if (i >= s.size()) return s.size();
  ++i;
  while (i < s.size() && isContinuation(s[i])) ++i;
  return i;
}

// Encodes one code point as 1 to 4 UTF-8 bytes; values of 0x110000 and above give an empty string.
std::string encodeUtf8(int32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x110000) {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

}  // namespace

CTextEdit::CTextEdit(const CRect& size, IControlListener* listener, int32_t tag, UTF8StringPtr txt,
                     CBitmap* background, const int32_t style)
    : CTextLabel(size, txt, background, style) {
  setListener(listener);
  setTag(tag);
  setWantsFocus(true);
}

void CTextEdit::setText(const UTF8String& txt) {
  CTextLabel::setText(txt);
  if (editing) {
    editText = txt.getString();
    // Replacing the text mid-edit leaves no selection and puts the caret at the end.
    caret = anchor = editText.size();
  }
}

void CTextEdit::takeFocus() {
  if (editing) return;
  editing = true;
  cancelled = false;
  editText = getText().getString();
  anchor = 0;
  caret = editText.size();
  invalid();
}

void CTextEdit::looseFocus() {
  if (!editing) return;
  editing = false;
  // Escape sets cancelled, so the buffer is dropped; an unchanged buffer is not reported either.
  if (!cancelled && editText != getText().getString()) {
    beginEdit();
    CTextLabel::setText(editText);
    valueChanged();
    endEdit();
  }
  invalid();
}

void CTextEdit::replaceSelection(const std::string& with) {
  const std::size_t a = getSelectionStart(), b = getSelectionEnd();
  // Whatever is selected is replaced, and the caret lands just after the inserted text with no
  // selection.
  editText.replace(a, b - a, with);
  caret = anchor = a + with.size();
}

int32_t CTextEdit::onKeyDown(VstKeyCode& key) {
  if (!editing) return -1;
  const bool shift = key.modifier & MODIFIER_SHIFT;
  switch (key.virt) {
    case VKEY_ESCAPE:
      cancelled = true;
      if (getFrame()) getFrame()->setFocusView(nullptr);
      // If clearing the focus view did not end editing, it is ended directly, which also covers
      // the case with no frame.
      if (editing) looseFocus();
      return 1;
    case VKEY_RETURN:
    case VKEY_ENTER:
      if (getFrame()) getFrame()->setFocusView(nullptr);
      if (editing) looseFocus();
      return 1;
    case VKEY_LEFT:
      // Without Shift, an existing selection collapses to its edge instead of moving. With Shift,
      // the caret moves and the anchor stays.
      caret = (!shift && caret != anchor) ? getSelectionStart() : prevBoundary(editText, caret);
      if (!shift) anchor = caret;
      break;
    case VKEY_RIGHT:
      caret = (!shift && caret != anchor) ? getSelectionEnd() : nextBoundary(editText, caret);
      if (!shift) anchor = caret;
      break;
    case VKEY_HOME:
      caret = 0;
      if (!shift) anchor = caret;
      break;
    case VKEY_END:
      caret = editText.size();
      if (!shift) anchor = caret;
      break;
    case VKEY_BACK:
      // With no selection, the code point before the caret is selected first so that it is
      // deleted.
      if (caret == anchor) anchor = prevBoundary(editText, caret);
      replaceSelection("");
      break;
    case VKEY_DELETE:
      if (caret == anchor) anchor = nextBoundary(editText, caret);
      replaceSelection("");
      break;
    case VKEY_TAB:
      return -1;
    default:
      if (key.character == 0) return -1;
      if ((key.modifier & MODIFIER_CONTROL) && (key.character == 'a' || key.character == 'A')) {
        anchor = 0;
        caret = editText.size();
        break;
      }
      // Other Control or Command combinations, control characters and DEL are returned as
      // unhandled (-1) rather than inserted.
      if ((key.modifier & (MODIFIER_CONTROL | MODIFIER_COMMAND)) || key.character < 0x20 ||
          key.character == 0x7F)
        return -1;
      replaceSelection(encodeUtf8(key.character));
      break;
  }
  invalid();
  return 1;
}

// Example: centred text 40 wide in a 100-wide inset area starts 30 in from its left.
CCoord CTextEdit::textOrigin(CCoord textWidth) const {
  CRect r = getViewSize();
  r.inset(getTextInset().x, getTextInset().y);
  switch (getHoriAlign()) {
    case kLeftText:
      return r.left;
    case kRightText:
      return r.right - textWidth;
    default:
      return r.left + (r.getWidth() - textWidth) / 2;
  }
}

std::size_t CTextEdit::indexAt(CCoord x) {
  auto measure = COffscreenContext::create(getFrame(), 1, 1);
  // Without an offscreen context to measure with, the caret goes to the end of the text.
  if (!measure) return editText.size();
  measure->setFont(getFont());
  const CCoord origin = textOrigin(measure->getStringWidth(editText));
  std::size_t best = 0;
  CCoord bestDistance = 1e300;
  // Tries every code point boundary, including the end, and keeps the one whose x lies nearest the
  // pointer by measuring each prefix.
  for (std::size_t i = 0;; i = nextBoundary(editText, i)) {
    const CCoord d = std::abs(origin + measure->getStringWidth(editText.substr(0, i)) - x);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
    if (i >= editText.size()) break;
  }
  return best;
}

CMouseEventResult CTextEdit::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!buttons.isLeftButton()) return kMouseEventNotHandled;
  if (!editing) {
    if (getFrame()) {
      getFrame()->setFocusView(this);
      // The first click only gives focus, which selects all; later clicks place the caret, and
      // Shift extends the selection.
      if (!editing) takeFocus();
    }
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  caret = indexAt(where.x);
  if (!(buttons.getModifierState() & kShift)) anchor = caret;
  invalid();
  return kMouseEventHandled;
}

CMouseEventResult CTextEdit::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (!editing || !buttons.isLeftButton()) return kMouseEventNotHandled;
  caret = indexAt(where.x);
  invalid();
  return kMouseEventHandled;
}

CMouseEventResult CTextEdit::onMouseUp(CPoint&, const CButtonState&) { return kMouseEventHandled; }

void CTextEdit::draw(CDrawContext* context) {
  if (!editing) {
    CTextLabel::draw(context);
    return;
  }
  drawBack(context);
  context->setFont(getFont());
  const CCoord width = context->getStringWidth(editText);
  const CCoord origin = textOrigin(width < 0 ? 0 : width);
  CRect r = getViewSize();
  r.inset(getTextInset().x, getTextInset().y);
  const CCoord a = origin + context->getStringWidth(editText.substr(0, getSelectionStart()));
  const CCoord b = origin + context->getStringWidth(editText.substr(0, getSelectionEnd()));
  if (b > a) {
    context->setFillColor(CColor(60, 110, 190, 255));
    context->drawRect(CRect(a, r.top + 2, b, r.bottom - 2), kDrawFilled);
  }
  context->setFontColor(getFontColor());
  // The text rectangle is widened to at least the text's full width plus one, so a buffer longer
  // than the view is still laid out from origin.
  context->drawString(editText, CRect(origin, r.top, std::max(r.right, origin + width + 1), r.bottom),
                      kLeftText, getAntialias());
  // The caret is floored to a whole pixel so its one-pixel line is drawn on a pixel column.
  const CCoord c = std::floor(origin + context->getStringWidth(editText.substr(0, caret)));
  context->setFrameColor(getFontColor());
  context->setLineWidth(1);
  context->drawLine(CPoint(c, r.top + 2), CPoint(c, r.bottom - 2));
  setDirty(false);
}

}  // namespace VSTGUI
