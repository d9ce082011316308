// The base of everything drawn in a frame: a rectangle in its parent's coordinates that
// draws itself, takes mouse and key events and carries attributes such as its tooltip.
#pragma once

#include <vstgui/lib/cbitmap.h>
#include <vstgui/lib/cgeometry.h>
#include <vstgui/lib/events.h>
#include <vstgui/lib/vstguibase.h>

#include <cstdint>
#include <map>
#include <vector>

namespace VSTGUI {

class CDrawContext;
class CFrame;
// Any view of the tree.
class CViewContainer;

using CViewAttributeID = uint32_t;
// Key under which a view's tooltip text is kept in its attribute map. CTooltipSupport shows the
// tooltip attribute of the view under the pointer.
inline constexpr CViewAttributeID kCViewTooltipAttribute = 0x63767474;  // 'cvtt'

// newCopy returns new CView(*this), so each subclass overrides it to copy its own type, as the
// controls here do.
class CView : public CBaseObject {
 public:
  explicit CView(const CRect& size);
  CView(const CView& other);
  ~CView() override;

  // Set by hosts whose dirty views are redrawn only from the main thread's own pass.
  static bool kDirtyCallAlwaysOnMainThread;
  // Idle passes per second that controls and timers are paced by.
  static uint32_t idleRate;

  virtual void draw(CDrawContext* context);
  virtual void drawRect(CDrawContext* context, const CRect& updateRect);
  virtual void setDirty(bool state = true);
  virtual bool isDirty() const { return dirty; }
  // Invalidates the whole rectangle. size is in the parent's coordinates.
  virtual void invalid() { invalidRect(size); }
  virtual void invalidRect(const CRect& rect);

  virtual CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons);
  virtual CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons);
  virtual CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons);
  virtual CMouseEventResult onMouseCancel();
  virtual CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons);
  virtual CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons);
  virtual bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                       const CButtonState& buttons);
  // -1: not handled.
  virtual int32_t onKeyDown(VstKeyCode& keyCode);
  virtual int32_t onKeyUp(VstKeyCode& keyCode);

  virtual bool attached(CView* parent);
  virtual bool removed(CView* parent);
  bool isAttached() const { return attachedFlag; }
  CFrame* getFrame() const { return frame; }
  CView* getParentView() const { return parentView; }

  virtual void setViewSize(const CRect& rect, bool invalid = true);
  const CRect& getViewSize() const { return size; }
  virtual void setMouseableArea(const CRect& rect) { mouseableArea = rect; }
  const CRect& getMouseableArea() const { return mouseableArea; }
  CCoord getWidth() const { return size.getWidth(); }
  CCoord getHeight() const { return size.getHeight(); }
  // where in the parent's coordinates.
  virtual bool hitTest(const CPoint& where, const CButtonState& buttons = -1);
  // Both conversions change the given point and return a reference to that same point, so the
  // calls can be chained.
  CPoint& localToFrame(CPoint& point) const;
  CPoint& frameToLocal(CPoint& point) const;

  virtual void setBackground(CBitmap* bitmap);
  CBitmap* getBackground() const { return background.get(); }
  virtual void setDisabledBackground(CBitmap* bitmap);
  CBitmap* getDisabledBackground() const { return disabledBackground.get(); }
  virtual void setMouseEnabled(bool state = true) { mouseEnabled = state; }
  bool getMouseEnabled() const { return mouseEnabled; }
  virtual void setVisible(bool state);
  // False when the view is hidden or its alpha is zero, so setAlphaValue(0) hides a view even
  // though visible stays true.
  bool isVisible() const { return visible && alphaValue > 0.f; }
  virtual void setAlphaValue(float alpha);
  float getAlphaValue() const { return alphaValue; }

  virtual bool wantsFocus() const { return wantsFocusFlag; }
  void setWantsFocus(bool state) { wantsFocusFlag = state; }
  virtual void takeFocus() {}
  virtual void looseFocus() {}

  // attributes is a std::map, so each ID holds at most one byte vector.
  bool setAttribute(CViewAttributeID id, uint32_t size, const void* data);
  bool getAttributeSize(CViewAttributeID id, uint32_t& size) const;
  // inSize is the room available at data. outSize receives the size of the stored value.
  bool getAttribute(CViewAttributeID id, uint32_t inSize, void* data, uint32_t& outSize) const;
  bool removeAttribute(CViewAttributeID id);
  void setTooltipText(UTF8StringPtr text);

  virtual CView* newCopy() const { return new CView(*this); }
  // CViewContainer overrides this to return itself, which lets callers find containers without
  // dynamic_cast.
  virtual CViewContainer* asViewContainer() { return nullptr; }

 protected:
  // size is protected, so subclasses can read it directly. Writing it there skips setViewSize.
  CRect size;
  CRect mouseableArea;

 private:
  // Gives CViewContainer access to the private members below.
  friend class CViewContainer;
  // The shared pointers keep a reference to each bitmap. The getters return only the raw pointer.
  SharedPointer<CBitmap> background;
  SharedPointer<CBitmap> disabledBackground;
  std::map<CViewAttributeID, std::vector<char>> attributes;
  CFrame* frame = nullptr;
  CView* parentView = nullptr;
  // Starts fully opaque. This value, together with visible, decides isVisible.
  float alphaValue = 1.f;
  bool dirty = false;
  bool visible = true;
  bool mouseEnabled = true;
  bool wantsFocusFlag = false;
  bool attachedFlag = false;
};

}  // namespace VSTGUI
