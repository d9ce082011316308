// Shows a view's tooltip attribute after the pointer rested on it for the delay, in a box
// inside the frame; a text too long for one line wraps.
#pragma once

#include <vstgui/lib/cgeometry.h>
#include <vstgui/lib/vstguibase.h>

#include <cstdint>

namespace VSTGUI {

class CFrame;
class CView;
class CVSTGUITimer;
class CTooltipView;

// The frame's tooltip timer and tooltip view.
class CTooltipSupport {
 public:
  CTooltipSupport(CFrame* frame, uint32_t delay);
  ~CTooltipSupport();
  CTooltipSupport(const CTooltipSupport&) = delete;
  CTooltipSupport& operator=(const CTooltipSupport&) = delete;

  uint32_t getDelay() const { return delay; }
  // The pointer (frame coordinates) is over view now; null for none.
  void onMouseMoved(CView* view, const CPoint& where);
  void onMouseDown();
  void onViewRemoved(CView* view);
  void hide();
  bool isShowing() const { return shown != nullptr; }
  UTF8String getShownText() const;
  // The box shown now (frame coordinates); empty when none.
  CRect getShownRect() const;

 private:
  void show();
  CFrame* frame;
  CView* current = nullptr;
  CPoint lastWhere;
  CTooltipView* shown = nullptr;
  SharedPointer<CVSTGUITimer> timer;
  uint32_t delay;
};

}  // namespace VSTGUI
