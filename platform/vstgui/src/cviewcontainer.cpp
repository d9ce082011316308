/*
 * A container keeps its children in order, with the last one on top. It forwards drawing, hit
 * tests, and mouse and wheel events to them in child coordinates shifted by childOffset. The child
 * that handles a mouse down becomes mouseDownView and receives the following moves and the mouse
 * up. Attach and remove calls pass down to every child. Dirty state can be cleared, or turned into
 * redraw requests, across the whole tree. Loops that call into children walk reference-counted
 * copies, because a child may remove views in the meantime.
 */
#include <vstgui/lib/cdrawcontext.h>
#include <vstgui/lib/cframe.h>
#include <vstgui/lib/cviewcontainer.h>

#include <algorithm>

namespace VSTGUI {

CViewContainer::CViewContainer(const CRect& size) : CView(size) {}

CViewContainer::CViewContainer(const CViewContainer& other)
    : CView(other), backgroundColor(other.backgroundColor) {
  // Children are copied with newCopy, so the new container holds its own child views.
  for (CView* child : other.children) addView(child->newCopy());
}

// Removing with forget releases every child.
CViewContainer::~CViewContainer() { removeAll(true); }

bool CViewContainer::addView(CView* view) { return addView(view, nullptr); }

bool CViewContainer::addView(CView* view, CView* before) {
  // Null, the container itself, and views that are already children are all rejected.
  if (!view || view == this || isChild(view)) return false;
  // A null or unknown before gives end, so the view is appended on top.
  auto pos = std::find(children.begin(), children.end(), before);
  children.insert(pos, view);
  // A view added to a detached container is attached later, together with the container.
  if (isAttached()) view->attached(this);
  return true;
}

bool CViewContainer::removeView(CView* view, bool withForget) {
  auto it = std::find(children.begin(), children.end(), view);
  if (it == children.end()) return false;
  // The captured view is cleared so that no later move or mouse up reaches a removed view.
  if (mouseDownView == view) mouseDownView = nullptr;
  children.erase(it);
  if (view->isAttached()) view->removed(this);
  if (withForget) view->forget();
  return true;
}

// Children are removed starting from the last, the topmost.
bool CViewContainer::removeAll(bool withForget) {
  while (!children.empty()) removeView(children.back(), withForget);
  return true;
}

bool CViewContainer::isChild(CView* view, bool deep) const {
  for (CView* child : children) {
    if (child == view) return true;
    if (deep)
      if (auto* c = child->asViewContainer(); c && c->isChild(view, true)) return true;
  }
  return false;
}

CView* CViewContainer::getViewAt(const CPoint& where, bool deep, bool mustbeMouseEnabled) const {
  // The walk goes from last to first, so the topmost hit wins.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    CView* child = *it;
    if (!child->isVisible() || (mustbeMouseEnabled && !child->getMouseEnabled())) continue;
    if (!child->getViewSize().pointInside(where)) continue;
    if (deep)
      if (auto* c = child->asViewContainer()) {
        // A child container with no deeper hit is returned itself.
        if (CView* inner = c->getViewAt(where - c->childOffset(), true, mustbeMouseEnabled)) return inner;
      }
    return child;
  }
  return nullptr;
}

void CViewContainer::setBackgroundColor(const CColor& color) {
  backgroundColor = color;
  setDirty(true);
}

void CViewContainer::draw(CDrawContext* context) { drawRect(context, size); }

void CViewContainer::drawBackgroundRect(CDrawContext* context, const CRect& updateRect) {
  (void)updateRect;
  if (CBitmap* bg = getBackground()) {
    bg->draw(context, size);
  } else if (backgroundColor.alpha) {
    context->setFillColor(backgroundColor);
    context->setDrawMode(kAliasing);
    context->drawRect(size, kDrawFilled);
  }
}

void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
  context->saveGlobalState();
  CRect clip = updateRect;
  // The clip is the update rectangle bounded to the container.
  clip.bound(size);
  context->setClipRect(clip);
  drawBackgroundRect(context, clip);
  context->translate(childOffset());
  // local is the clip in child coordinates, after the translate by childOffset.
  const CRect local = CRect(clip).offset(-childOffset().x, -childOffset().y);
  // Drawing may remove views (a listener closing the editor); walk a counted copy.
  std::vector<SharedPointer<CView>> copy(children.begin(), children.end());
  for (auto& child : copy) {
    if (!child->isVisible() || !child->getViewSize().rectOverlap(local)) continue;
    CRect childClip = child->getViewSize();
    childClip.bound(local);
    context->saveGlobalState();
    context->setClipRect(childClip);
    // Alpha multiplies down the tree: a 0.5 child inside a 0.5 container draws at 0.25.
    context->setGlobalAlpha(context->getGlobalAlpha() * child->getAlphaValue());
    child->drawRect(context, childClip);
    context->restoreGlobalState();
  }
  context->restoreGlobalState();
  CView::setDirty(false);
}

void CViewContainer::setDirty(bool state) {
  CView::setDirty(state);
  // Clearing dirty clears it for every descendant. Setting it touches only this view.
  if (!state)
    for (CView* child : children) child->setDirty(false);
}

void CViewContainer::invalidateDirtyViews() {
  if (!isVisible()) return;
  // A dirty container is redrawn whole, so its children need no separate check.
  if (isDirty()) {
    invalid();
    return;
  }
  for (CView* child : children) {
    if (auto* c = child->asViewContainer())
      c->invalidateDirtyViews();
    else if (child->isDirty() && child->isVisible())
      child->invalid();
  }
}

CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const CButtonState& buttons) {
  CPoint local = where - childOffset();
  std::vector<SharedPointer<CView>> copy(children.rbegin(), children.rend());
  for (auto& child : copy) {
    if (!child->isVisible() || !child->getMouseEnabled() || !child->hitTest(local, buttons)) continue;
    CPoint p = local;
    const CMouseEventResult result = child->onMouseDown(p, buttons);
    // An unhandled or unimplemented result moves on to the next child below.
    if (result == kMouseEventNotHandled || result == kMouseEventNotImplemented) continue;
    // Only kMouseEventHandled captures the mouse, and only if the child is still a child after its
    // handler. Other results are returned without a capture.
    if (result == kMouseEventHandled && isChild(child)) mouseDownView = child;
    return result;
  }
  return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const CButtonState& buttons) {
  // The capture is cleared before dispatch, so each mouse up is delivered once.
  SharedPointer<CView> view = std::exchange(mouseDownView, nullptr);
  if (!view) return kMouseEventNotHandled;
  CPoint p = where - childOffset();
  view->onMouseUp(p, buttons);
  return kMouseEventHandled;
}

CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  SharedPointer<CView> view = mouseDownView;
  if (!view) return kMouseEventNotHandled;
  CPoint p = where - childOffset();
  const CMouseEventResult result = view->onMouseMoved(p, buttons);
  if (result != kMouseEventHandled && result != kMouseEventNotImplemented && mouseDownView == view) {
    // The capture ends when the child asks for no more moves or does not handle one.
    if (result == kMouseMoveEventHandledButDontNeedMoreEvents || result == kMouseEventNotHandled)
      mouseDownView = nullptr;
  }
  // While a capture exists, the move is always reported as handled.
  return kMouseEventHandled;
}

CMouseEventResult CViewContainer::onMouseCancel() {
  SharedPointer<CView> view = std::exchange(mouseDownView, nullptr);
  if (view) view->onMouseCancel();
  return kMouseEventHandled;
}

bool CViewContainer::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                             const CButtonState& buttons) {
  const CPoint local = where - childOffset();
  std::vector<SharedPointer<CView>> copy(children.rbegin(), children.rend());
  for (auto& child : copy) {
    if (!child->isVisible() || !child->getMouseEnabled() || !child->hitTest(local, buttons)) continue;
    if (child->onWheel(local, axis, distance, buttons)) return true;
  }
  return false;
}

bool CViewContainer::attached(CView* parent) {
  if (!CView::attached(parent)) return false;
  std::vector<SharedPointer<CView>> copy(children.begin(), children.end());
  for (auto& child : copy) child->attached(this);
  return true;
}

bool CViewContainer::removed(CView* parent) {
  if (!isAttached()) return false;
  // A removed container keeps no capture.
  mouseDownView = nullptr;
  std::vector<SharedPointer<CView>> copy(children.begin(), children.end());
  // Children are detached first, while this container is still attached.
  for (auto& child : copy) child->removed(this);
  return CView::removed(parent);
}

void CViewContainer::onChildViewSizeChanged(CView*, const CRect&) {}

bool CAutoLayoutContainerView::attached(CView* parent) {
  if (!CViewContainer::attached(parent)) return false;
  // Children are laid out once the container is attached, and again after each resize.
  layoutViews();
  return true;
}

void CAutoLayoutContainerView::setViewSize(const CRect& rect, bool invalid) {
  CViewContainer::setViewSize(rect, invalid);
  layoutViews();
}

}  // namespace VSTGUI
