// A font by family name, size and style, resolved through fontconfig when drawn.
#pragma once

#include <vstgui/lib/vstguibase.h>

#include <string>

namespace VSTGUI {

enum CTxtFace : int32_t { kNormalFace = 0, kBoldFace = 1 << 1, kItalicFace = 1 << 2 };

// A font description.
class CFontDesc : public CBaseObject {
 public:
  CFontDesc(UTF8StringPtr name = "Arial", CCoord size = 12, int32_t style = kNormalFace)
      : name(name ? name : ""), size(size), style(style) {}
  const std::string& getName() const { return name; }
  CCoord getSize() const { return size; }
  int32_t getStyle() const { return style; }
  void setSize(CCoord s) { size = s; }
  void setStyle(int32_t s) { style = s; }

 private:
  std::string name;
  CCoord size;
  int32_t style;
};

using CFontRef = CFontDesc*;

// Shared fonts of the toolkit: Arial 12 and Arial 14.
extern const CFontRef kNormalFont;
extern const CFontRef kNormalFontBig;
extern const CFontRef kSystemFont;

}  // namespace VSTGUI
