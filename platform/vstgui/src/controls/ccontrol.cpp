/*
 * Holds the value, range, tag and listener shared by the controls, and routes edits to the
 * listener. Values pass through clamping. beginEdit and endEdit nest, so the listener sees one
 * begin and one end for each outermost edit.
 */
#include <vstgui/lib/controls/ccontrol.h>

#include <algorithm>

namespace VSTGUI {

int32_t CControl::kDefaultValueModifier = kControl;

CControl::CControl(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background)
    : CView(size), listener(listener), tag(tag) {
  if (background) setBackground(background);
  setWantsFocus(true);
}

CControl::CControl(const CControl& other)
    : CView(other),
      listener(other.listener),
      tag(other.tag),
      value(other.value),
      vmin(other.vmin),
      vmax(other.vmax),
      defaultValue(other.defaultValue),
      oldValue(other.oldValue) {}

void CControl::setValue(float val) {
  // Clamping uses the smaller and the larger of vmin and vmax, so a reversed range still clamps
  // correctly.
  val = std::clamp(val, std::min(vmin, vmax), std::max(vmin, vmax));
  if (val != value) value = val;
}

void CControl::setValueNormalized(float val) {
  // With a zero range, every normalized value maps to vmin and reads back as 0.
  if (getRange() == 0.f) {
    setValue(vmin);
    return;
  }
  setValue(vmin + std::clamp(val, 0.f, 1.f) * getRange());
}

float CControl::getValueNormalized() const {
  if (getRange() == 0.f) return 0.f;
  return std::clamp((value - vmin) / getRange(), 0.f, 1.f);
}

void CControl::bounceValue() { value = std::clamp(value, std::min(vmin, vmax), std::max(vmin, vmax)); }

void CControl::setTag(int32_t val) {
  if (listener) listener->controlTagWillChange(this);
  tag = val;
  if (listener) listener->controlTagDidChange(this);
}

void CControl::valueChanged() {
  if (listener) listener->valueChanged(this);
}

void CControl::beginEdit() {
  // Counter: only the outermost beginEdit and the matching last endEdit reach the listener, and
  // surplus endEdit calls are ignored.
  if (editing++ == 0 && listener) listener->controlBeginEdit(this);
}

void CControl::endEdit() {
  if (editing == 0) return;
  if (--editing == 0 && listener) listener->controlEndEdit(this);
}

bool CControl::isDirty() const { return oldValue != value || CView::isDirty(); }

void CControl::setDirty(bool val) {
  CView::setDirty(val);
  if (val)
    oldValue = value != -1.f ? -1.f : 0.f;
  else
    oldValue = value;
}

bool CControl::checkDefaultValue(CButtonState buttons) {
  // The modifier must match exactly, so the default modifier combined with any other key does not
  // reset the value.
  if (!buttons.isLeftButton() || buttons.getModifierState() != kDefaultValueModifier) return false;
  beginEdit();
  setValue(getDefaultValue());
  valueChanged();
  endEdit();
  if (isDirty()) invalid();
  return true;
}

}  // namespace VSTGUI
