/*
 * CView is the base view. It keeps its rectangle, the area that takes mouse hits, a background
 * bitmap, visibility, alpha, and a map of attribute byte buffers. While attached it also links to
 * its parent and frame. Redraw requests are converted to frame coordinates and passed to the
 * frame, and only while the view is attached and visible. Mouse and key handlers return unhandled
 * by default, so containers pass events on.
 */
#include <vstgui/lib/cdrawcontext.h>
#include <vstgui/lib/cframe.h>
#include <vstgui/lib/cview.h>

#include <cstring>

namespace VSTGUI {

bool CView::kDirtyCallAlwaysOnMainThread = false;
uint32_t CView::idleRate = 30;

CView::CView(const CRect& size) : size(size), mouseableArea(size) {}

CView::CView(const CView& other)
    : CBaseObject(other),
      size(other.size),
      mouseableArea(other.mouseableArea),
      background(other.background),
      disabledBackground(other.disabledBackground),
      attributes(other.attributes),
      alphaValue(other.alphaValue),
      visible(other.visible),
      mouseEnabled(other.mouseEnabled),
      wantsFocusFlag(other.wantsFocusFlag) {}

CView::~CView() = default;

void CView::draw(CDrawContext* context) {
  if (background) background->draw(context, size);
  setDirty(false);
}

void CView::drawRect(CDrawContext* context, const CRect& updateRect) {
  (void)updateRect;
  // The whole view is redrawn, whatever the update rectangle.
  draw(context);
}

void CView::setDirty(bool state) { dirty = state; }

void CView::invalidRect(const CRect& rect) {
  // Detached or hidden views do not request a redraw.
  if (!frame || !attachedFlag || !isVisible()) return;
  CPoint tl = rect.getTopLeft();
  localToFrame(tl);
  frame->invalidRect(CRect(tl, rect.getSize()));
}

CMouseEventResult CView::onMouseDown(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseUp(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseMoved(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseCancel() { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseEntered(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseExited(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
bool CView::onWheel(const CPoint&, const CMouseWheelAxis&, const float&, const CButtonState&) {
  return false;
}
int32_t CView::onKeyDown(VstKeyCode&) { return -1; }
int32_t CView::onKeyUp(VstKeyCode&) { return -1; }

bool CView::attached(CView* parent) {
  // A second attach returns false and changes nothing.
  if (attachedFlag) return false;
  parentView = parent;
  // The frame comes from the parent. Failing that, it is the parent or the view itself when that
  // is a CFrame.
  frame = parent ? parent->frame : nullptr;
  if (!frame) frame = dynamic_cast<CFrame*>(parent ? parent : this);
  attachedFlag = true;
  invalid();
  return true;
}

bool CView::removed(CView* parent) {
  (void)parent;
  if (!attachedFlag) return false;
  invalid();
  // The frame is told about the removal before the links to it are cleared.
  if (frame) frame->onViewRemoved(this);
  attachedFlag = false;
  parentView = nullptr;
  frame = nullptr;
  return true;
}

void CView::setViewSize(const CRect& rect, bool doInvalid) {
  if (rect == size) return;
  // Invalidating before and after the change redraws both the old and the new area.
  if (doInvalid) invalid();
  const CRect old = size;
  // A mouseable area equal to the old rectangle follows the new one. A custom area only moves with
  // it: moving from x 0 to 10 shifts it by 10 and keeps its size.
  if (mouseableArea == old)
    mouseableArea = rect;
  else
    mouseableArea.offset(rect.left - old.left, rect.top - old.top);
  size = rect;
  if (doInvalid) invalid();
  // The parent container is told about the change, along with the old rectangle.
  if (parentView && parentView->asViewContainer())
    parentView->asViewContainer()->onChildViewSizeChanged(this, old);
}

bool CView::hitTest(const CPoint& where, const CButtonState&) { return mouseableArea.pointInside(where); }

CPoint& CView::localToFrame(CPoint& point) const {
  // Each ancestor container that has a parent adds its child offset. The topmost ancestor adds
  // none.
  for (const CView* p = parentView; p; p = p->parentView) {
    if (auto* c = const_cast<CView*>(p)->asViewContainer(); c && p->parentView)
      point = point + c->childOffset();
  }
  return point;
}

CPoint& CView::frameToLocal(CPoint& point) const {
  // The frame position of local 0,0 is the shift to subtract.
  CPoint zero;
  localToFrame(zero);
  point = point - zero;
  return point;
}

void CView::setBackground(CBitmap* bitmap) {
  background = bitmap;
  setDirty(true);
}

void CView::setDisabledBackground(CBitmap* bitmap) {
  disabledBackground = bitmap;
  setDirty(true);
}

void CView::setVisible(bool state) {
  if (visible == state) return;
  // The view is invalidated before hiding, because invalidRect does nothing once it is hidden. It
  // is invalidated again after showing.
  if (!state) invalid();
  visible = state;
  if (state) invalid();
}

void CView::setAlphaValue(float alpha) {
  if (alphaValue == alpha) return;
  alphaValue = alpha;
  invalid();
}

bool CView::setAttribute(CViewAttributeID id, uint32_t inSize, const void* data) {
  // Null data is rejected unless the size is 0, in which case an empty value is stored.
  if (!data && inSize) return false;
  const auto* bytes = static_cast<const char*>(data);
  attributes[id].assign(bytes, bytes + inSize);
  return true;
}

bool CView::getAttributeSize(CViewAttributeID id, uint32_t& outSize) const {
  auto it = attributes.find(id);
  if (it == attributes.end()) return false;
  outSize = static_cast<uint32_t>(it->second.size());
  return true;
}

bool CView::getAttribute(CViewAttributeID id, uint32_t inSize, void* data, uint32_t& outSize) const {
  auto it = attributes.find(id);
  // This fails if the buffer is smaller than the stored value. On success, outSize gets the stored
  // size.
  if (it == attributes.end() || inSize < it->second.size()) return false;
  outSize = static_cast<uint32_t>(it->second.size());
  if (outSize) std::memcpy(data, it->second.data(), outSize);
  return true;
}

bool CView::removeAttribute(CViewAttributeID id) { return attributes.erase(id) > 0; }

void CView::setTooltipText(UTF8StringPtr text) {
  // Null or empty text removes the tooltip attribute.
  if (!text || !*text) {
    removeAttribute(kCViewTooltipAttribute);
    return;
  }
  // The terminating zero is stored too, so "Gain" takes 5 bytes.
  setAttribute(kCViewTooltipAttribute, static_cast<uint32_t>(std::strlen(text) + 1), text);
}

}  // namespace VSTGUI
