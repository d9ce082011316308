/*
 * Runs a frame with no window: HeadlessView owns an offscreen bitmap of ceil(size × scaleFactor)
 * pixels, and the HeadlessPlatformFrame it hands to a single frame adds invalid areas to the view
 * and asks it to render them into that bitmap. Callers read pixels back and drive the frame with
 * synthesized mouse and key events, which go straight to the frame's callback. Frame and view
 * point at each other, and whichever is destroyed first clears the other's pointer, so later calls
 * on the survivor do nothing.
 */
#include <vstgui/lib/platform/headless.h>

#include <cairo.h>

#include <cmath>

#include "../framedraw.h"

namespace VSTGUI {

// A frame's link to its headless view.
class HeadlessPlatformFrame : public IPlatformFrame {
 public:
  explicit HeadlessPlatformFrame(HeadlessView* view) : view(view) {}
  // Detaching here stops the view from drawing into, or sending events to, a frame that no longer
  // exists.
  ~HeadlessPlatformFrame() override {
    if (view) {
      view->platform = nullptr;
      view->callback = nullptr;
    }
  }
  // Uniting grows the pending area to the bounding box of every rectangle invalidated so far;
  // nothing is drawn until redrawInvalid.
  void invalidRect(const CRect& rect) override { view ? (void)view->invalidRect.unite(rect) : void(); }
  void redrawInvalid() override {
    if (view) view->render();
  }
  void setMouseCursor(CCursorType type) override {
    IPlatformFrame::setMouseCursor(type);
    if (view) view->cursor = type;
  }
  HeadlessView* view;
};

// Pixels are rounded up, e.g. 101 × 50 points at scale 1.5 gives a 152 × 75 pixel image.
HeadlessView::HeadlessView(int width, int height, double scaleFactor)
    : image(new IPlatformBitmap(static_cast<int>(std::ceil(width * scaleFactor)),
                                static_cast<int>(std::ceil(height * scaleFactor))),
            false),
      scaleFactor(scaleFactor) {
  image->setScaleFactor(scaleFactor);
}

HeadlessView::~HeadlessView() {
  if (platform) platform->view = nullptr;
}

SharedPointer<IPlatformFrame> HeadlessView::createPlatformFrame(IPlatformFrameCallback* frame,
                                                                const CRect& size) {
  // A view serves one frame only; a second request, or a null frame, gets an empty pointer.
  if (platform || !frame) return {};
  auto pf = SharedPointer<IPlatformFrame>(new HeadlessPlatformFrame(this), false);
  platform = static_cast<HeadlessPlatformFrame*>(pf.get());
  callback = frame;
  // The whole initial area is pending, so the first render draws everything.
  invalidRect = size;
  return pf;
}

void HeadlessView::render() {
  if (!callback || invalidRect.isEmpty()) return;
  // Clearing before drawing keeps any area invalidated during the draw for the next render.
  const CRect rect = invalidRect;
  invalidRect = CRect();
  drawFrameRect(*image, *callback, rect, scaleFactor);
}

void HeadlessView::renderAll() {
  const CPoint px = image->getSize();
  // Converting back from pixels, e.g. 152 / 1.5 ≈ 101.33 points, covers every pixel of the
  // rounded-up image.
  invalidRect = CRect(0, 0, px.x / scaleFactor, px.y / scaleFactor);
  render();
}

CColor HeadlessView::pixel(int x, int y) const {
  const CPoint px = image->getSize();
  if (x < 0 || y < 0 || x >= px.x || y >= px.y) return kTransparentCColor;
  auto access = image->lockPixels(false);
  if (!access) return kTransparentCColor;
  // Rows are addressed by getBytesPerRow because they may be padded; each pixel is 4 bytes.
  const uint8_t* p = access->getAddress() + static_cast<std::size_t>(y) * access->getBytesPerRow() + x * 4;
  // Bytes are read as blue, green, red, alpha in memory order.
  return CColor(p[2], p[1], p[0], p[3]);
}

CCursorType HeadlessView::getCursor() const { return cursor; }

CMouseEventResult HeadlessView::mouseDown(const CPoint& where, const CButtonState& buttons) {
  CPoint p = where;
  return callback ? callback->platformOnMouseDown(p, buttons) : kMouseEventNotHandled;
}

CMouseEventResult HeadlessView::mouseMoved(const CPoint& where, const CButtonState& buttons) {
  CPoint p = where;
  return callback ? callback->platformOnMouseMoved(p, buttons) : kMouseEventNotHandled;
}

CMouseEventResult HeadlessView::mouseUp(const CPoint& where, const CButtonState& buttons) {
  CPoint p = where;
  return callback ? callback->platformOnMouseUp(p, buttons) : kMouseEventNotHandled;
}

CMouseEventResult HeadlessView::mouseExited(const CPoint& where) {
  CPoint p = where;
  return callback ? callback->platformOnMouseExited(p, 0) : kMouseEventNotHandled;
}

CMouseEventResult HeadlessView::mouseCancel() {
  return callback ? callback->platformOnMouseCancel() : kMouseEventNotHandled;
}

// Moving first lets the frame see the pointer over the target before the press.
void HeadlessView::click(const CPoint& where, const CButtonState& buttons) {
  mouseMoved(where, 0);
  mouseDown(where, buttons);
  mouseUp(where, buttons);
}

void HeadlessView::drag(const CPoint& from, const CPoint& to, int steps, const CButtonState& buttons) {
  mouseMoved(from, 0);
  mouseDown(from, buttons);
  // With steps 2 the moves land halfway and then on `to`; steps of 0 or less make no intermediate
  // moves.
  for (int i = 1; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    mouseMoved(CPoint(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t), buttons);
  }
  mouseUp(to, buttons);
}

bool HeadlessView::wheel(const CPoint& where, float distance, const CButtonState& buttons,
                         CMouseWheelAxis axis) {
  return callback && callback->platformOnMouseWheel(where, axis, distance, buttons);
}

bool HeadlessView::keyDown(VstKeyCode key) { return callback && callback->platformOnKeyDown(key); }
bool HeadlessView::keyUp(VstKeyCode key) { return callback && callback->platformOnKeyUp(key); }

void HeadlessView::type(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the UTF-8 length; a stray continuation byte counts as a 2-byte lead.
    // E.g. 0xC3 0xA9: n 2, cp 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    int32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
    // A sequence cut off at the end of text uses only the bytes there are, and i then passes the
    // end.
    for (int k = 1; k < n && i + k < text.size(); ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
    i += n;
    VstKeyCode key;
    key.character = cp;
    keyDown(key);
    keyUp(key);
  }
}

bool HeadlessView::pressKey(uint8_t virt, uint8_t modifier) {
  VstKeyCode key;
  key.virt = virt;
  key.modifier = modifier;
  // Only the key-down result is reported; the key-up always follows.
  const bool handled = keyDown(key);
  keyUp(key);
  return handled;
}

}  // namespace VSTGUI
