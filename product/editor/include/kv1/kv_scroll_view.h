// The zoomable scroll view around the editor's image preview: a zoom with a first-image fit,
// zooming by wheel (anchored at the cursor) and by keyboard shortcuts, panning with the left
// mouse button, centring of content smaller than the viewport, and a pixel probe.
//
// Threads: the editor's UI thread only.
#pragma once

#include <vstgui/lib/ccolor.h>
#include <vstgui/lib/cdrawcontext.h>
#include <vstgui/lib/cframe.h>
#include <vstgui/lib/cscrollview.h>

#include <optional>

namespace kv1 {

// What the scroll view needs of its content.
class CKVScrollViewContentView {
 public:
  // The natural size of the content, with left and top 0.
  virtual VSTGUI::CRect getContentSize() const = 0;
  // Converting the content through the monitor colour profile on or off.
  virtual void setUseMonitorProfile(bool on) = 0;

 protected:
  ~CKVScrollViewContentView() = default;
};

// Zoom limits of the wheel and the "+" / "-" shortcuts, and the share of the viewport that a
// fit fills.
inline constexpr double min_zoom = 0.1;
inline constexpr double max_zoom = 10.0;
inline constexpr double fit_fill = 0.91;

class CKVScrollView : public VSTGUI::CScrollView, public VSTGUI::IKeyboardHook {
 public:
  explicit CKVScrollView(const VSTGUI::CRect& size);
  CKVScrollView(const CKVScrollView& other);
  ~CKVScrollView() override;

  virtual void setPixelProbe(bool on);
  virtual void setProbePosition(const VSTGUI::CPoint& position);
  // The frame's keyboard hook (the zoom shortcuts). The view's own key handlers stay as the
  // scroll view has them, visible beside the hook's.
  int32_t onKeyDown(const VSTGUI::VstKeyCode& key, VSTGUI::CFrame* frame) override;
  int32_t onKeyUp(const VSTGUI::VstKeyCode& key, VSTGUI::CFrame* frame) override;
  using VSTGUI::CScrollView::onKeyDown;
  using VSTGUI::CScrollView::onKeyUp;

  // Lays the content out for the current zoom.
  void applyZoom();

  double getZoom() const { return zoom; }
  void setZoom(double z) { zoom = z; }
  bool isPixelProbeOn() const { return probeOn; }
  const VSTGUI::CColor& getProbeColor() const { return probeColor; }
  const VSTGUI::CPoint& getProbePosition() const { return probePosition; }
  VSTGUI::COffscreenContext* getOffscreen() const { return offscreen.get(); }

  void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
  VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
  VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
  bool onWheel(const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
               const VSTGUI::CButtonState& buttons) override;
  void setViewSize(const VSTGUI::CRect& rect, bool invalid = true) override;
  bool attached(VSTGUI::CView* parent) override;
  bool removed(VSTGUI::CView* parent) override;
  VSTGUI::CView* newCopy() const override { return new CKVScrollView(*this); }

 private:
  VSTGUI::CView* contentView() const;
  CKVScrollViewContentView* content() const;
  void makeOffscreen(VSTGUI::CCoord width, VSTGUI::CCoord height);
  // Sets a scrollbar's value and lets the container follow, as a user's drag would.
  void moveScrollbar(VSTGUI::CScrollbar* bar, float value);
  bool inContentArea(const VSTGUI::CPoint& where) const;

  VSTGUI::CPoint probePosition{-1, -1};
  double zoom = 0;
  VSTGUI::CPoint previousProbePosition{-1, -1};
  VSTGUI::CColor probeColor{255, 255, 255, 255};
  float savedHorizontal = 0.5f;
  float savedVertical = 0.5f;
  std::optional<float> dragHorizontal;
  std::optional<float> dragVertical;
  VSTGUI::CPoint dragPoint{0, 0};
  bool probeOn = false;
  // A left press in the content area began a pan that later left-button moves continue; a
  // press anywhere else (a scrollbar) ends it, so its moves go to what was pressed.
  bool panning = false;
  VSTGUI::SharedPointer<VSTGUI::COffscreenContext> offscreen;
};

}  // namespace kv1
