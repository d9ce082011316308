/*
 * Holds the top-level view container bound to a native view and routes platform input into the
 * view tree. Mouse positions arrive zoomed and are unzoomed first. While a modal view is set, it
 * receives mouse and key input in place of the tree, and keyboard hooks see keys before either.
 * The frame tracks the focus, modal and mouse-over views and clears each of them when that view is
 * removed. Drawing scales the cairo context by the zoom and draws the unzoomed rect, while
 * invalidation goes the other way, out to whole device units.
 */
#include <vstgui/lib/cframe.h>
#include <vstgui/lib/ctooltipsupport.h>
#include <vstgui/lib/genericoptionmenu.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace VSTGUI {

void IPlatformFrame::setupGenericOptionMenu(bool use, GenericOptionMenuTheme* newTheme) {
  // Replaces any earlier theme with a copy of its own. When use is false or no theme is given,
  // none is kept.
  delete std::exchange(theme, nullptr);
  if (use && newTheme) theme = new GenericOptionMenuTheme(*newTheme);
}

const GenericOptionMenuTheme* IPlatformFrame::getGenericOptionMenuTheme() const { return theme; }

SharedPointer<COffscreenContext> IPlatformFrame::createOffscreenContext(CCoord width, CCoord height,
                                                                        double scaleFactor) {
  return COffscreenContext::create(nullptr, width, height, scaleFactor);
}

IPlatformFrame::~IPlatformFrame() { delete theme; }

// The editor argument is not used.
CFrame::CFrame(const CRect& size, VSTGUIEditorInterface* editor) : CViewContainer(size) { (void)editor; }

CFrame::~CFrame() {
  tooltips.reset();
  removeAll(true);
}

bool CFrame::open(void* parent, PlatformType type) {
  (void)type;
  // A frame opens once: a second open, or a null parent, fails. The parent must be a NativeView.
  if (!parent || platformFrame) return false;
  platformFrame = static_cast<NativeView*>(parent)->createPlatformFrame(this, getViewSize());
  if (!platformFrame) return false;
  CViewContainer::attached(nullptr);
  return true;
}

void CFrame::close() {
  tooltips.reset();
  keyboardHooks.clear();
  removeAll(true);
  if (isAttached()) CViewContainer::removed(nullptr);
  platformFrame = nullptr;
  // The final forget releases the frame's own reference and may delete it, so nothing may use the
  // frame after close.
  forget();
}

void CFrame::setZoom(double zoomFactor) {
  // The zoom stays positive, and a change redraws the whole frame.
  if (zoomFactor <= 0 || zoomFactor == zoom) return;
  zoom = zoomFactor;
  invalid();
}

void CFrame::enableTooltips(bool state, uint32_t delayTimeInMs) {
  tooltips.reset();
  if (state) tooltips = std::make_unique<CTooltipSupport>(this, delayTimeInMs);
}

void CFrame::setCursor(CCursorType type) {
  if (platformFrame) platformFrame->setMouseCursor(type);
}

// Null hooks and duplicates are ignored.
void CFrame::registerKeyboardHook(IKeyboardHook* hook) {
  if (hook && std::find(keyboardHooks.begin(), keyboardHooks.end(), hook) == keyboardHooks.end())
    keyboardHooks.push_back(hook);
}

void CFrame::unregisterKeyboardHook(IKeyboardHook* hook) {
  keyboardHooks.erase(std::remove(keyboardHooks.begin(), keyboardHooks.end(), hook), keyboardHooks.end());
}

void CFrame::setFocusView(CView* view) {
  if (view == focusView) return;
  CView* old = std::exchange(focusView, view);
  // The old view's looseFocus may change the focus again, so takeFocus is called only if view is
  // still the focus afterwards.
  if (old) old->looseFocus();
  if (focusView == view && view) view->takeFocus();
}

bool CFrame::setModalView(CView* view) {
  // Only one modal view at a time; clearing it with null is always allowed.
  if (view && modalView) return false;
  // A popup takes over the mouse: a press in progress below it ends here.
  if (view && getMouseDownView()) onMouseCancel();
  if (view && mouseOverView) {
    CView* over = std::exchange(mouseOverView, nullptr);
    CPoint p;
    // The exit is reported at the origin, not at the pointer position.
    over->onMouseExited(p, 0);
  }
  modalView = view;
  return true;
}

void CFrame::invalidateDirtyViews() {
  CViewContainer::invalidateDirtyViews();
  if (platformFrame) platformFrame->redrawInvalid();
}

void CFrame::invalidRect(const CRect& rect) {
  if (!platformFrame) return;
  // Out to whole points: a redraw clipped through the middle of a pixel would blend the
  // pixel's old content with the new and leave a faint edge where a full redraw has none.
  const CRect r(std::floor(rect.left * zoom), std::floor(rect.top * zoom), std::ceil(rect.right * zoom),
                std::ceil(rect.bottom * zoom));
  platformFrame->invalidRect(r);
}

void CFrame::setViewSize(const CRect& rect, bool invalid) {
  CViewContainer::setViewSize(rect, invalid);
  if (platformFrame) platformFrame->setSize(rect);
}

void CFrame::onViewRemoved(CView* view) {
  if (focusView == view) focusView = nullptr;
  if (modalView == view) modalView = nullptr;
  if (mouseOverView == view) mouseOverView = nullptr;
  if (tooltips) tooltips->onViewRemoved(view);
}

void CFrame::platformDrawRect(CDrawContext* context, const CRect& rect) {
  context->saveGlobalState();
  // The zoom is applied inside the saved state, so the restore undoes it.
  if (zoom != 1.0) cairo_scale(context->getCairo(), zoom, zoom);
  const CRect unzoomed(rect.left / zoom, rect.top / zoom, rect.right / zoom, rect.bottom / zoom);
  drawRect(context, unzoomed);
  context->restoreGlobalState();
}

void CFrame::updateMouseOver(const CPoint& where, const CButtonState& buttons) {
  // No view counts as under the mouse while a modal view is set.
  CView* over = modalView ? nullptr : getViewAt(where, true, true);
  if (tooltips) tooltips->onMouseMoved(over, where);
  if (over == mouseOverView) return;
  if (CView* old = std::exchange(mouseOverView, over)) {
    CPoint p = where;
    old->frameToLocal(p);
    old->onMouseExited(p, buttons);
  }
  // onMouseExited may have changed the mouse-over view, so the entered call goes out only if it is
  // still over.
  if (over && mouseOverView == over) {
    CPoint p = where;
    over->frameToLocal(p);
    over->onMouseEntered(p, buttons);
  }
}

CMouseEventResult CFrame::platformOnMouseDown(CPoint& where, const CButtonState& buttons) {
  // Keeps the frame alive while handlers run, even if one of them closes it.
  SharedPointer<CFrame> keep(this);
  const CPoint p = unzoom(where);
  if (tooltips) tooltips->onMouseDown();
  if (modalView) {
    CPoint local = p;
    modalView->frameToLocal(local);
    return modalView->onMouseDown(local, buttons);
  }
  // A click outside the focus view ends its editing.
  if (focusView) {
    CPoint local = p;
    focusView->frameToLocal(local);
    if (!focusView->hitTest(local, buttons)) setFocusView(nullptr);
  }
  CPoint local = p;
  return onMouseDown(local, buttons);
}

CMouseEventResult CFrame::platformOnMouseMoved(CPoint& where, const CButtonState& buttons) {
  SharedPointer<CFrame> keep(this);
  const CPoint p = unzoom(where);
  if (modalView) {
    CPoint local = p;
    modalView->frameToLocal(local);
    return modalView->onMouseMoved(local, buttons);
  }
  updateMouseOver(p, buttons);
  CPoint local = p;
  return onMouseMoved(local, buttons);
}

CMouseEventResult CFrame::platformOnMouseUp(CPoint& where, const CButtonState& buttons) {
  SharedPointer<CFrame> keep(this);
  const CPoint p = unzoom(where);
  if (modalView) {
    CPoint local = p;
    modalView->frameToLocal(local);
    return modalView->onMouseUp(local, buttons);
  }
  CPoint local = p;
  const CMouseEventResult result = onMouseUp(local, buttons);
  // After the release, the mouse-over view is recomputed with no buttons pressed, since the
  // pointer may have moved to another view during a drag.
  updateMouseOver(p, 0);
  return result;
}

CMouseEventResult CFrame::platformOnMouseExited(CPoint& where, const CButtonState& buttons) {
  if (tooltips) tooltips->onMouseMoved(nullptr, unzoom(where));
  if (CView* old = std::exchange(mouseOverView, nullptr)) {
    CPoint p = unzoom(where);
    old->frameToLocal(p);
    old->onMouseExited(p, buttons);
  }
  return kMouseEventHandled;
}

CMouseEventResult CFrame::platformOnMouseCancel() {
  SharedPointer<CFrame> keep(this);
  if (modalView) return modalView->onMouseCancel();
  return onMouseCancel();
}

bool CFrame::platformOnMouseWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                                  const CButtonState& buttons) {
  SharedPointer<CFrame> keep(this);
  // Wheel input is swallowed while a modal view is set.
  if (modalView) return true;
  if (tooltips) tooltips->onMouseDown();
  return onWheel(unzoom(where), axis, distance, buttons);
}

bool CFrame::platformOnKeyDown(VstKeyCode& keyCode) {
  SharedPointer<CFrame> keep(this);
  // Iterates over a copy because a hook may unregister itself during the call. A result other than
  // -1 means the key was handled.
  const auto hooks = keyboardHooks;
  for (IKeyboardHook* hook : hooks)
    if (hook->onKeyDown(keyCode, this) != -1) return true;
  if (modalView) return modalView->onKeyDown(keyCode) != -1;
  if (focusView) return focusView->onKeyDown(keyCode) != -1;
  return false;
}

bool CFrame::platformOnKeyUp(VstKeyCode& keyCode) {
  SharedPointer<CFrame> keep(this);
  // Follows the same order as key down: hooks first, then the modal view, then the focus view.
  const auto hooks = keyboardHooks;
  for (IKeyboardHook* hook : hooks)
    if (hook->onKeyUp(keyCode, this) != -1) return true;
  if (modalView) return modalView->onKeyUp(keyCode) != -1;
  if (focusView) return focusView->onKeyUp(keyCode) != -1;
  return false;
}

}  // namespace VSTGUI
