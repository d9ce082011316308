// Pango layouts of the toolkit's fonts, shared by the draw context and the views that lay
// out text of their own (tooltips).
#pragma once

#include <vstgui/lib/cfont.h>
#include <vstgui/lib/vstguibase.h>

#include <pango/pangocairo.h>

namespace VSTGUI {

// A layout of text in font on cr; the caller releases it with g_object_unref. A wrapWidth
// above 0 (points) breaks the text into lines of at most that width, between words where
// it can.
PangoLayout* makeTextLayout(cairo_t* cr, const CFontDesc& font, const UTF8String& text, bool antialias = true,
                            CCoord wrapWidth = 0);

}  // namespace VSTGUI
