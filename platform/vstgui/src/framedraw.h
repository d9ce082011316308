// Drawing a frame into the image of the native view that shows it, shared by the native
// back-ends.
#pragma once

#include <vstgui/lib/cbitmap.h>
#include <vstgui/lib/cdrawcontext.h>
#include <vstgui/lib/platform/iplatformframe.h>

#include <cairo.h>

namespace VSTGUI {

// Clears `rect` (frame points) of `image` and has the frame draw it there. The image holds
// scaleFactor pixels per point.
inline void drawFrameRect(IPlatformBitmap& image, IPlatformFrameCallback& frame, const CRect& rect,
                          double scaleFactor = 1.0) {
  cairo_t* cr = cairo_create(image.getSurface());
  {
    const CPoint px = image.getSize();
    CDrawContext context(cr, CRect(0, 0, px.x / scaleFactor, px.y / scaleFactor), scaleFactor);
    context.saveGlobalState();
    context.setClipRect(rect);
    context.clearRect(rect);
    frame.platformDrawRect(&context, rect);
    context.restoreGlobalState();
  }
  cairo_destroy(cr);
  cairo_surface_flush(image.getSurface());
}

}  // namespace VSTGUI
