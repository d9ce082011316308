// What a frame needs of the window system it is shown in, and the parent it opens on.
#pragma once

#include <vstgui/lib/cdrawcontext.h>
#include <vstgui/lib/cgeometry.h>
#include <vstgui/lib/events.h>
#include <vstgui/lib/vstguibase.h>

namespace VSTGUI {

struct GenericOptionMenuTheme;

// The frame as its platform frame calls it; coordinates are the frame's points.
// The window-system side of one open frame.
class IPlatformFrameCallback {
 public:
  virtual void platformDrawRect(CDrawContext* context, const CRect& rect) = 0;
  virtual CMouseEventResult platformOnMouseDown(CPoint& where, const CButtonState& buttons) = 0;
  virtual CMouseEventResult platformOnMouseMoved(CPoint& where, const CButtonState& buttons) = 0;
  virtual CMouseEventResult platformOnMouseUp(CPoint& where, const CButtonState& buttons) = 0;
  virtual CMouseEventResult platformOnMouseExited(CPoint& where, const CButtonState& buttons) = 0;
  // A press in progress ends without a release (the window lost the pointer or closed).
  virtual CMouseEventResult platformOnMouseCancel() = 0;
  virtual bool platformOnMouseWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                                    const CButtonState& buttons) = 0;
  virtual bool platformOnKeyDown(VstKeyCode& keyCode) = 0;
  virtual bool platformOnKeyUp(VstKeyCode& keyCode) = 0;
  virtual void platformOnActivate(bool state) = 0;

 protected:
  ~IPlatformFrameCallback() = default;
};

class IPlatformFrame : public CBaseObject {
 public:
  // The rectangle (frame points) is drawn again on the next redraw.
  virtual void invalidRect(const CRect& rect) = 0;
  // Draws what is invalid now.
  virtual void redrawInvalid() = 0;
  virtual void setMouseCursor(CCursorType type) { cursor = type; }
  CCursorType getMouseCursor() const { return cursor; }
  virtual void setSize(const CRect& size) { (void)size; }

  // Option menus always pop up self-drawn here; the theme is kept for them.
  void setupGenericOptionMenu(bool use, GenericOptionMenuTheme* theme);
  const GenericOptionMenuTheme* getGenericOptionMenuTheme() const;
  SharedPointer<COffscreenContext> createOffscreenContext(CCoord width, CCoord height,
                                                          double scaleFactor = 1.0);
  ~IPlatformFrame() override;

 private:
  GenericOptionMenuTheme* theme = nullptr;
  CCursorType cursor = kCursorDefault;
};

// A native view that frames open in: a window's content view or a headless surface.
class NativeView {
 public:
  virtual SharedPointer<IPlatformFrame> createPlatformFrame(IPlatformFrameCallback* frame,
                                                            const CRect& size) = 0;

 protected:
  ~NativeView() = default;
};

enum class PlatformType { kDefaultNative, kNSView, kX11EmbedWindowID };

}  // namespace VSTGUI
