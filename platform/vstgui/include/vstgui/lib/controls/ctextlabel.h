// Text display controls: CParamDisplay (font, colours, alignment, frame and back) and
// CTextLabel (a fixed text).
#pragma once

#include <vstgui/lib/ccolor.h>
#include <vstgui/lib/cdrawcontext.h>
#include <vstgui/lib/cfont.h>
#include <vstgui/lib/controls/ccontrol.h>

namespace VSTGUI {

// A control that shows text: font, colours, alignment, inset, frame and back.
class CParamDisplay : public CControl {
 public:
  // The styles are separate bits, so several can be ORed into one value for the constructor or
  // setStyle.
  enum Style : int32_t { kNoTextStyle = 1 << 1, kNoFrame = 1 << 3, kNoDrawStyle = 1 << 6 };

  CParamDisplay(const CRect& size, CBitmap* background = nullptr, const int32_t style = 0);
  CParamDisplay(const CParamDisplay& other);

  virtual void setFont(CFontRef font);
  CFontRef getFont() const { return font.get(); }
  // Each of these setters stores its value and marks the view dirty so the next redraw repaints
  // it.
  virtual void setFontColor(CColor color) {
    fontColor = color;
    setDirty();
  }
  CColor getFontColor() const { return fontColor; }
  virtual void setBackColor(CColor color) {
    backColor = color;
    setDirty();
  }
  CColor getBackColor() const { return backColor; }
  virtual void setFrameColor(CColor color) {
    frameColor = color;
    setDirty();
  }
  CColor getFrameColor() const { return frameColor; }
  virtual void setHoriAlign(CHoriTxtAlign align) {
    horiTxtAlign = align;
    setDirty();
  }
  CHoriTxtAlign getHoriAlign() const { return horiTxtAlign; }
  virtual void setTextInset(const CPoint& p) {
    textInset = p;
    setDirty();
  }
  CPoint getTextInset() const { return textInset; }
  virtual void setStyle(int32_t val) {
    style = val;
    setDirty();
  }
  int32_t getStyle() const { return style; }
  // Unlike the other setters, this one does not mark the view dirty, so a change shows only when
  // something else causes a redraw.
  virtual void setAntialias(bool state) { antialias = state; }
  bool getAntialias() const { return antialias; }

  void draw(CDrawContext* context) override;
  CView* newCopy() const override { return new CParamDisplay(*this); }

 protected:
  // Gives the text that draw shows. CTextLabel overrides it to return its stored text.
  virtual UTF8String displayText() const;
  void drawBack(CDrawContext* context);
  void drawPlatformText(CDrawContext* context, const UTF8String& text);

 private:
  // Starts as kNormalFont. getFont hands out the raw pointer from get(), which stays valid only
  // while this display still holds that font.
  SharedPointer<CFontDesc> font{kNormalFont};
  CColor fontColor = kWhiteCColor;
  CColor backColor = kBlackCColor;
  CColor frameColor = kBlackCColor;
  CHoriTxtAlign horiTxtAlign = kCenterText;
  CPoint textInset;
  // This is the only field without an in-class initializer, so the constructors are what give it a
  // value.
  int32_t style;
  bool antialias = true;
};

// A display of a fixed text.
class CTextLabel : public CParamDisplay {
 public:
  CTextLabel(const CRect& size, UTF8StringPtr txt = nullptr, CBitmap* background = nullptr,
             const int32_t style = 0);

  virtual void setText(const UTF8String& txt);
  // The reference points at the stored text, so a later setText changes what the caller sees
  // through it.
  const UTF8String& getText() const { return text; }
  // Width becomes the text's width plus the insets; false without a frame to measure in.
  virtual bool sizeToFit();
  CView* newCopy() const override { return new CTextLabel(*this); }

 protected:
  // Returns a copy of the stored text, so the label shows it unchanged.
  UTF8String displayText() const override { return text; }

 private:
  UTF8String text;
};

}  // namespace VSTGUI
