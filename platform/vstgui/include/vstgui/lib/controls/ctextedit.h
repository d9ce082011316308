// A text field edited in place: focus starts editing with the text selected; caret, typing,
// selection with Shift, Backspace/Delete; Enter or losing focus commits, Escape reverts.
#pragma once

#include <vstgui/lib/controls/ctextlabel.h>

#include <cstddef>
#include <string>

namespace VSTGUI {

// A text label that can be edited in place.
class CTextEdit : public CTextLabel {
 public:
  CTextEdit(const CRect& size, IControlListener* listener, int32_t tag, UTF8StringPtr txt = nullptr,
            CBitmap* background = nullptr, const int32_t style = 0);

  void setText(const UTF8String& txt) override;
  bool isEditing() const { return editing; }
  // The text being typed while editing, else the text.
  const std::string& getEditText() const { return editing ? editText : getText().getString(); }
  std::size_t getCaret() const { return caret; }
  std::size_t getSelectionStart() const { return std::min(anchor, caret); }
  std::size_t getSelectionEnd() const { return std::max(anchor, caret); }

  void takeFocus() override;
  void looseFocus() override;
  int32_t onKeyDown(VstKeyCode& keyCode) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  void draw(CDrawContext* context) override;
  CView* newCopy() const override { return new CTextEdit(*this); }

 private:
  void replaceSelection(const std::string& with);
  std::size_t indexAt(CCoord x);
  CCoord textOrigin(CCoord textWidth) const;
  bool editing = false;
  bool cancelled = false;
  std::string editText;
  std::size_t caret = 0;
  std::size_t anchor = 0;
};

}  // namespace VSTGUI
