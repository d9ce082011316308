// Look of the self-drawn option menu popup.
#pragma once

#include <vstgui/lib/ccolor.h>
#include <vstgui/lib/cfont.h>
#include <vstgui/lib/cgeometry.h>

namespace VSTGUI {

// Fonts, colours, inset and animation time of the popup.
struct GenericOptionMenuTheme {
  SharedPointer<CFontDesc> font{kNormalFont};
  CColor backgroundColor{25, 25, 25, 240};
  CColor selectedBackgroundColor{200, 200, 200, 255};
  CColor textColor{255, 255, 255, 255};
  CColor selectedTextColor{0, 0, 0, 255};
  CColor disabledTextColor{150, 150, 150, 255};
  CColor titleTextColor{150, 150, 150, 255};
  CColor separatorColor{150, 150, 150, 255};
  CPoint inset{5, 5};
  uint32_t menuAnimationTime = 240;
};

}  // namespace VSTGUI
