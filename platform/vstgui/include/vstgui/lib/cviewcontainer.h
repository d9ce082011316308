// A view that holds child views (one reference each) in its own coordinates, draws them in
// order (later over earlier) and routes mouse events to the topmost child hit.
#pragma once

#include <vstgui/lib/ccolor.h>
#include <vstgui/lib/cview.h>

#include <vector>

namespace VSTGUI {

// A view with children.
class CViewContainer : public CView {
 public:
  explicit CViewContainer(const CRect& size);
  CViewContainer(const CViewContainer& other);
  ~CViewContainer() override;

  // Takes over the caller's reference.
  virtual bool addView(CView* view);
  virtual bool addView(CView* view, CView* before);
  virtual bool removeView(CView* view, bool withForget = true);
  virtual bool removeAll(bool withForget = true);
  uint32_t getNbViews() const { return static_cast<uint32_t>(children.size()); }
  CView* getView(uint32_t index) const { return index < children.size() ? children[index] : nullptr; }
  bool isChild(CView* view, bool deep = false) const;
  // The topmost visible view at where (this container's own coordinates).
  CView* getViewAt(const CPoint& where, bool deep = false, bool mustbeMouseEnabled = false) const;

  virtual void setBackgroundColor(const CColor& color);
  const CColor& getBackgroundColor() const { return backgroundColor; }

  void draw(CDrawContext* context) override;
  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  virtual void drawBackgroundRect(CDrawContext* context, const CRect& updateRect);
  void setDirty(bool state = true) override;
  // Invalidates every dirty view below this one.
  void invalidateDirtyViews();

  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseCancel() override;
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;

  bool attached(CView* parent) override;
  bool removed(CView* parent) override;
  // A child changed its size (not sent while the container itself moves children).
  virtual void onChildViewSizeChanged(CView* child, const CRect& oldSize);

  CView* newCopy() const override { return new CViewContainer(*this); }
  CViewContainer* asViewContainer() override { return this; }
  CView* getMouseDownView() const { return mouseDownView; }
  // Where the children's origin lies in this container's own (parent) coordinates.
  virtual CPoint childOffset() const { return size.getTopLeft(); }

 private:
  std::vector<CView*> children;
  CView* mouseDownView = nullptr;
  CColor backgroundColor = kTransparentCColor;
};

// A container that lays its children out whenever it is attached or resized.
class CAutoLayoutContainerView : public CViewContainer {
 public:
  using CViewContainer::CViewContainer;
  bool attached(CView* parent) override;
  void setViewSize(const CRect& rect, bool invalid = true) override;
  virtual void layoutViews() {}
};

}  // namespace VSTGUI
