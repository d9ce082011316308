// A native view without a display: frames opened on it draw into an image and take
// synthetic mouse and key events (tests, thumbnails).
#pragma once

#include <vstgui/lib/cbitmap.h>
#include <vstgui/lib/ccolor.h>
#include <vstgui/lib/platform/iplatformframe.h>

#include <string>

namespace VSTGUI {

class HeadlessPlatformFrame;

// A native view that draws into an image and takes synthetic events.
class HeadlessView : public NativeView {
 public:
  HeadlessView(int width, int height, double scaleFactor = 1.0);
  ~HeadlessView();
  HeadlessView(const HeadlessView&) = delete;
  HeadlessView& operator=(const HeadlessView&) = delete;

  SharedPointer<IPlatformFrame> createPlatformFrame(IPlatformFrameCallback* frame,
                                                    const CRect& size) override;
  bool hasFrame() const { return platform != nullptr; }

  // Draws what is invalid (everything the first time) into the image.
  void render();
  void renderAll();
  CRect getInvalidRect() const { return invalidRect; }
  IPlatformBitmap* getImage() const { return image.get(); }
  bool writePNG(const std::string& path) const { return image->writePNG(path); }
  // Straight-alpha colour of the pixel at (x, y), pixel coordinates.
  CColor pixel(int x, int y) const;
  CCursorType getCursor() const;

  // Synthetic events in frame points; false/NotHandled without a frame.
  CMouseEventResult mouseDown(const CPoint& where, const CButtonState& buttons = kLButton);
  CMouseEventResult mouseMoved(const CPoint& where, const CButtonState& buttons = 0);
  CMouseEventResult mouseUp(const CPoint& where, const CButtonState& buttons = kLButton);
  CMouseEventResult mouseExited(const CPoint& where);
  CMouseEventResult mouseCancel();
  void click(const CPoint& where, const CButtonState& buttons = kLButton);
  // Press at from, move in steps to to, release there.
  void drag(const CPoint& from, const CPoint& to, int steps = 4, const CButtonState& buttons = kLButton);
  bool wheel(const CPoint& where, float distance, const CButtonState& buttons = 0,
             CMouseWheelAxis axis = kMouseWheelAxisY);
  bool keyDown(VstKeyCode key);
  bool keyUp(VstKeyCode key);
  // Types each character of text (UTF-8, one key per code point) as key down and up.
  void type(const std::string& text);
  bool pressKey(uint8_t virt, uint8_t modifier = 0);

 private:
  friend class HeadlessPlatformFrame;
  SharedPointer<IPlatformBitmap> image;
  HeadlessPlatformFrame* platform = nullptr;
  IPlatformFrameCallback* callback = nullptr;
  CRect invalidRect;
  double scaleFactor;
  CCursorType cursor = kCursorDefault;
};

}  // namespace VSTGUI
