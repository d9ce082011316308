// The editor's bitmaps, loaded by resource name from the plug-in bundle. A bitmap that the
// bundle lacks (or that cannot be decoded) is replaced by a plain stand-in of the size the
// artwork has, drawn in the editor's greys, so that its control still shows its state and
// still works; the name is written to the log once per process.
//
// Threads: the editor's UI thread (the log-once record is guarded all the same).
#pragma once

#include <vstgui/lib/cbitmap.h>

#include <string>

namespace kv1 {

class CCachedNinePartTiledBitmap;  // kv1/widgets.h

// The bundle bitmap of that name, or its stand-in. The result always has pixels and
// keeps the name as its resource description.
VSTGUI::SharedPointer<VSTGUI::CBitmap> load_editor_bitmap(const char* name);

// The same as a nine-part bitmap with the given margins on all four sides.
VSTGUI::SharedPointer<VSTGUI::CNinePartTiledBitmap> load_editor_nine_part(const char* name, double margin);

// A panel background: the nine-part bitmap of that name with 3-point margins, rendered once
// per panel size.
VSTGUI::SharedPointer<CCachedNinePartTiledBitmap> load_editor_panel(const char* name);

// A plain stand-in for the named bitmap (logs the name once). Known names get the size and
// cell layout of their artwork; any other name a 16 x 16 grey square.
VSTGUI::PlatformBitmapPtr editor_stand_in(const std::string& name);

// True when the bitmap's pixels are a stand-in made by this module.
bool is_editor_stand_in(const VSTGUI::CBitmap* bitmap);

}  // namespace kv1
