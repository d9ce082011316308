// A push button with a title and an optional icon: kick (momentary) or on/off.
#pragma once

#include <vstgui/lib/ccolor.h>
#include <vstgui/lib/cfont.h>
#include <vstgui/lib/controls/ccontrol.h>

namespace VSTGUI {

// A button with title and icon, kick or on/off.
class CTextButton : public CControl {
 public:
  enum Style { kKickStyle = 0, kOnOffStyle };

  CTextButton(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
              UTF8StringPtr title = nullptr, Style style = kKickStyle);
  CTextButton(const CTextButton& other);

  virtual void setTitle(const UTF8String& newTitle);
  const UTF8String& getTitle() const { return title; }
  // Unlike CScrollbar's colour setters, this and the text colour and style setters do not call
  // setDirty, so the button is not redrawn by them alone.
  virtual void setFont(CFontRef font) { this->font = font; }
  // Returns the raw pointer; the reference stays held by the button's SharedPointer.
  CFontRef getFont() const { return font.get(); }
  virtual void setTextColor(const CColor& color) { textColor = color; }
  const CColor& getTextColor() const { return textColor; }
  virtual void setStyle(Style s) { style = s; }
  Style getStyle() const { return style; }
  virtual void setIcon(CBitmap* bitmap);
  // Returns the raw pointer without adding a reference; the button keeps its own through the
  // SharedPointer.
  CBitmap* getIcon() const { return icon.get(); }

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseCancel() override;
  int32_t onKeyDown(VstKeyCode& keyCode) override;
  CView* newCopy() const override { return new CTextButton(*this); }

 protected:
  float fEntryState = 0.f;

 private:
  UTF8String title;
  // Starts as the shared kSystemFont rather than a font of its own.
  SharedPointer<CFontDesc> font{kSystemFont};
  SharedPointer<CBitmap> icon;
  CColor textColor = kBlackCColor;
  Style style;
};

}  // namespace VSTGUI
