// The root view of an editor: opens on a native view, owns the view tree, routes events,
// keeps focus, keyboard hooks, hover state, the cursor, zoom, tooltips and the popup.
#pragma once

#include <vstgui/lib/cviewcontainer.h>
#include <vstgui/lib/platform/iplatformframe.h>

#include <memory>
#include <vector>

namespace VSTGUI {

// The root of a view tree in a native view.
class CFrame;
class CTooltipSupport;
class VSTGUIEditorInterface;

// Sees every key before the focus view; a result other than -1 consumes the key.
class IKeyboardHook {
 public:
  virtual int32_t onKeyDown(const VstKeyCode& code, CFrame* frame) = 0;
  virtual int32_t onKeyUp(const VstKeyCode& code, CFrame* frame) = 0;

 protected:
  ~IKeyboardHook() = default;
};

class CFrame : public CViewContainer, public IPlatformFrameCallback {
 public:
  CFrame(const CRect& size, VSTGUIEditorInterface* editor);

  // parent is a NativeView*; false when no platform frame could be made.
  bool open(void* parent, PlatformType type = PlatformType::kDefaultNative);
  // Leaves the native view, releases the views and gives back the creation's reference.
  void close();
  bool isOpen() const { return platformFrame.get() != nullptr; }
  IPlatformFrame* getPlatformFrame() const { return platformFrame.get(); }

  void setZoom(double zoomFactor);
  double getZoom() const { return zoom; }
  void enableTooltips(bool state, uint32_t delayTimeInMs = 1000);
  CTooltipSupport* getTooltipSupport() const { return tooltips.get(); }
  void setCursor(CCursorType type);
  void registerKeyboardHook(IKeyboardHook* hook);
  void unregisterKeyboardHook(IKeyboardHook* hook);
  void setFocusView(CView* view);
  CView* getFocusView() const { return focusView; }
  // A view that gets every mouse and key event while it is set (option menu popups).
  bool setModalView(CView* view);
  CView* getModalView() const { return modalView; }
  CView* getMouseOverView() const { return mouseOverView; }
  // Redraws every view marked dirty now.
  void invalidateDirtyViews();
  void invalidRect(const CRect& rect) override;
  void setViewSize(const CRect& rect, bool invalid = true) override;

  // Called when a view leaves the tree so that no pointer to it stays behind.
  void onViewRemoved(CView* view);

  void platformDrawRect(CDrawContext* context, const CRect& rect) override;
  CMouseEventResult platformOnMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult platformOnMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult platformOnMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult platformOnMouseExited(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult platformOnMouseCancel() override;
  bool platformOnMouseWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                            const CButtonState& buttons) override;
  bool platformOnKeyDown(VstKeyCode& keyCode) override;
  bool platformOnKeyUp(VstKeyCode& keyCode) override;
  void platformOnActivate(bool state) override { (void)state; }

 protected:
  ~CFrame() override;

 private:
  void updateMouseOver(const CPoint& where, const CButtonState& buttons);
  CPoint unzoom(const CPoint& p) const { return {p.x / zoom, p.y / zoom}; }

  SharedPointer<IPlatformFrame> platformFrame;
  std::unique_ptr<CTooltipSupport> tooltips;
  std::vector<IKeyboardHook*> keyboardHooks;
  CView* focusView = nullptr;
  CView* modalView = nullptr;
  CView* mouseOverView = nullptr;
  double zoom = 1.0;
};

}  // namespace VSTGUI
