// A view with a value in a range, a tag and a listener that hears of edits and changes.
#pragma once

#include <vstgui/lib/cview.h>

#include <cstdint>

namespace VSTGUI {

// A view with a value, a range, a default, a tag and a listener.
class CControl;

// Told of a control's value changes; begin and end bracket one user edit.
class IControlListener {
 public:
  virtual void valueChanged(CControl* control) = 0;
  virtual int32_t controlModifierClicked(CControl* control, CButtonState button) {
    (void)control;
    (void)button;
    return 0;
  }
  virtual void controlBeginEdit(CControl* control) { (void)control; }
  virtual void controlEndEdit(CControl* control) { (void)control; }
  virtual void controlTagWillChange(CControl* control) { (void)control; }
  virtual void controlTagDidChange(CControl* control) { (void)control; }

 protected:
  ~IControlListener() = default;
};

class CControl : public CView {
 public:
  CControl(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
           CBitmap* background = nullptr);
  CControl(const CControl& other);

  // Modifier state that makes a click set the default value.
  static int32_t kDefaultValueModifier;

  virtual void setValue(float val);
  virtual float getValue() const { return value; }
  virtual void setValueNormalized(float val);
  virtual float getValueNormalized() const;
  virtual void setMin(float val) { vmin = val; }
  float getMin() const { return vmin; }
  virtual void setMax(float val) { vmax = val; }
  float getMax() const { return vmax; }
  float getRange() const { return vmax - vmin; }
  virtual void setDefaultValue(float val) { defaultValue = val; }
  float getDefaultValue() const { return defaultValue; }
  // Brings the value into [min, max].
  virtual void bounceValue();

  virtual void setTag(int32_t val);
  int32_t getTag() const { return tag; }
  virtual void setListener(IControlListener* l) { listener = l; }
  IControlListener* getListener() const { return listener; }

  virtual void valueChanged();
  virtual void beginEdit();
  virtual void endEdit();
  bool isEditing() const { return editing > 0; }

  bool isDirty() const override;
  void setDirty(bool val = true) override;
  CView* newCopy() const override { return new CControl(*this); }

 protected:
  // Sets the default value as one edit when buttons hold exactly the default modifier.
  bool checkDefaultValue(CButtonState buttons);

  IControlListener* listener;
  int32_t tag;
  float value = 0.f;
  float vmin = 0.f;
  float vmax = 1.f;
  float defaultValue = 0.5f;
  float oldValue = 1.f;

 private:
  int32_t editing = 0;
};

}  // namespace VSTGUI
