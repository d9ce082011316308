// The editor's controls: toolkit classes with the product's look and a few behaviours of
// their own. All of them live on the editor's UI thread and are counted objects of the
// toolkit (the view tree holds them).
//
//   CKVButton                  image button: background with a normal and a pressed half,
//                              icon grid of 2 x 2 cells (columns normal / hovered, rows
//                              off / on)
//   CKVRoundedGreyButton       grey rounded text button with an optional icon right of its title
//   CKVBitmap                  a bundle bitmap with a given scale factor (pixels per point)
//   CCachedNinePartTiledBitmap a nine-part panel rendered once per size by prepare, then reused
//   CSimpleSlider              horizontal slider: reset on right click, a linked slider that
//                              follows Ctrl-drags, an optional centre line, optional wheel
//   CFancySlider               the same with a tick scale, percent labels and a read-out
//   CKVTextEdit                text field that can be made read-only
#pragma once

#include <vstgui/lib/cbitmap.h>
#include <vstgui/lib/ccolor.h>
#include <vstgui/lib/controls/cbuttons.h>
#include <vstgui/lib/controls/cslider.h>
#include <vstgui/lib/controls/ctextedit.h>

#include <map>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

namespace VSTGUI {
class CFrame;
}

namespace kv1 {

class CKVButton : public VSTGUI::CTextButton {
 public:
  // A button without title; backgroundName names a bundle bitmap (null for none).
  CKVButton(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, int32_t tag,
            VSTGUI::CTextButton::Style style, const char* backgroundName);
  CKVButton(const CKVButton& other) = default;
  ~CKVButton() override = default;

  VSTGUI::CView* newCopy() const override { return new CKVButton(*this); }
  void draw(VSTGUI::CDrawContext* context) override;
  VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
  VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
  VSTGUI::CMouseEventResult onMouseCancel() override;
  VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where,
                                           const VSTGUI::CButtonState& buttons) override;
  VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where,
                                          const VSTGUI::CButtonState& buttons) override;
  void setValue(float val) override;

  bool isPressed() const { return pressed; }
  bool isHovered() const { return hovered; }
  bool isChecked() const { return checked; }

 protected:
  bool pressed = false;  // the left button went down here and was not released yet
  bool hovered = false;  // the pointer is over the button
  bool checked = false;  // the value was above 0.5 at its last update
};

class CKVRoundedGreyButton : public CKVButton {
 public:
  CKVRoundedGreyButton(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, int32_t tag,
                       const char* title, VSTGUI::CTextButton::Style style);
  ~CKVRoundedGreyButton() override = default;

  void draw(VSTGUI::CDrawContext* context) override;
  // Only the colour is stored; no redraw is requested.
  void setTextColor(const VSTGUI::CColor& color) override { textColor = color; }
  void setRightIcon(VSTGUI::SharedPointer<VSTGUI::CBitmap> icon, float alpha);
  void setLefttIcon(VSTGUI::SharedPointer<VSTGUI::CBitmap> icon, float alpha);

  VSTGUI::CColor textColorHovered{255, 255, 255, 255};
  VSTGUI::CColor textColor{200, 200, 200, 255};
  VSTGUI::CColor fillColor{100, 100, 100, 255};
  VSTGUI::CColor fillColorPressed{130, 130, 130, 255};
  VSTGUI::CColor frameColor{100, 100, 100, 255};
  double roundRadius;  // 0 gives square corners
  VSTGUI::SharedPointer<VSTGUI::CBitmap> rightIcon;
  VSTGUI::SharedPointer<VSTGUI::CBitmap> leftIcon;  // kept, but not drawn
  float rightIconAlpha = 1.f;
  float leftIconAlpha = 1.f;
};

class CKVBitmap : public VSTGUI::CBitmap {
 public:
  CKVBitmap(const VSTGUI::CResourceDescription& description, double scaleFactor);
};

class CCachedNinePartTiledBitmap : public VSTGUI::CBitmap {
 public:
  // Takes a reference on source (may be null: every size then draws the marker).
  explicit CCachedNinePartTiledBitmap(VSTGUI::CNinePartTiledBitmap* source);
  ~CCachedNinePartTiledBitmap() override;
  CCachedNinePartTiledBitmap(const CCachedNinePartTiledBitmap&) = delete;
  CCachedNinePartTiledBitmap& operator=(const CCachedNinePartTiledBitmap&) = delete;

  // Renders the panel for width x height once; a size that could not be rendered is tried
  // again by the next prepare of that size.
  void prepare(VSTGUI::CFrame* frame, double width, double height);
  // The rendered panel of rect's size, or the magenta marker of a size never prepared.
  void draw(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect,
            const VSTGUI::CPoint& offset = VSTGUI::CPoint(0, 0), float alpha = 1.f) override;

  // The rendered bitmap of a size; null when none.
  VSTGUI::CBitmap* cached(double width, double height) const;
  std::size_t cacheEntries() const { return cache.size(); }
  // The nine-part bitmap that is rendered.
  VSTGUI::CNinePartTiledBitmap* getSource() const { return source; }

 private:
  // The prepared panel of a size rendered again for a context of more device pixels per
  // point (a display scale of 2), from the source's sharpest representation.
  VSTGUI::CBitmap* sharper(double width, double height, double scaleFactor);

  std::map<std::pair<double, double>, VSTGUI::CBitmap*> cache;  // one reference per bitmap
  std::map<std::tuple<double, double, double>, VSTGUI::CBitmap*> sharp;  // the same, by scale
  VSTGUI::CNinePartTiledBitmap* source = nullptr;               // one reference
};

class CSimpleSlider : public VSTGUI::CHorizontalSlider {
 public:
  CSimpleSlider(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, int32_t tag, int32_t iMinPos,
                int32_t iMaxPos, VSTGUI::CBitmap* handle, VSTGUI::CBitmap* background,
                const VSTGUI::CPoint& offset = VSTGUI::CPoint(0, 0), const int32_t style = kLeft);
  CSimpleSlider(const CSimpleSlider& other);
  ~CSimpleSlider() override = default;

  VSTGUI::CView* newCopy() const override { return new CSimpleSlider(*this); }
  void draw(VSTGUI::CDrawContext* context) override;
  VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
  VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
  VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
  VSTGUI::CMouseEventResult onMouseCancel() override;
  bool onWheel(const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
               const VSTGUI::CButtonState& buttons) override;

  CSimpleSlider* linkedSlider = nullptr;  // not owned; must outlive its use here
  bool drawCenterLine = false;
  bool resetOnRightClick = false;
  bool wheelEnabled = false;

 private:
  void endLinkedEdit();
  // Moves the linked slider by a change of this slider's value and reports it.
  void followLinked(float difference);
  bool linkedEditing = false;  // this slider began an edit on linkedSlider
};

class CFancySlider : public CSimpleSlider {
 public:
  using CSimpleSlider::CSimpleSlider;
  ~CFancySlider() override = default;

  VSTGUI::CView* newCopy() const override { return new CFancySlider(*this); }
  // Needs a handle bitmap: its height places the read-out.
  void draw(VSTGUI::CDrawContext* context) override;

  // The track (a bar 4 points high, 16 in from either side) for the view's rectangle.
  static VSTGUI::CRect trackRect(const VSTGUI::CRect& viewSize);
  // The values that get a percent label below the track, in drawing order.
  std::vector<float> labelValues() const;
  // The integer part of value (cut toward zero) followed by "%".
  static std::string percentText(float value);

  bool drawTicks = true;
  bool drawLabels = true;
  int32_t majorTickInterval = 50;  // must be positive
  int32_t minorTickInterval = 10;  // must be positive
};

class CKVTextEdit : public VSTGUI::CTextEdit {
 public:
  using VSTGUI::CTextEdit::CTextEdit;
  CKVTextEdit(const CKVTextEdit& other) = default;
  ~CKVTextEdit() override = default;

  VSTGUI::CView* newCopy() const override { return new CKVTextEdit(*this); }
  // A read-only field never enters editing.
  void takeFocus() override;
  // The same text again changes nothing (no redraw).
  void setText(const VSTGUI::UTF8String& text) override;
  virtual void setReadOnly(bool state) { readOnly = state; }
  virtual bool isReadOnly() const { return readOnly; }

 private:
  bool readOnly = false;
};

}  // namespace kv1
