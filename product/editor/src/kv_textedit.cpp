// CKVTextEdit.
#include <kv1/widgets.h>

namespace kv1 {

void CKVTextEdit::takeFocus() {
  if (readOnly) return;
  VSTGUI::CTextEdit::takeFocus();
}

void CKVTextEdit::setText(const VSTGUI::UTF8String& text) {
  // An unchanged text returns early, so only a real change marks the control dirty.
  if (text == getText()) return;
  VSTGUI::CTextEdit::setText(text);
  setDirty();
}

}  // namespace kv1
