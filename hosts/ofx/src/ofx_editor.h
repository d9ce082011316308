// The editor of one instance, opened by the render that follows "Open GUI".
#pragma once

#include "ofx_pixels.h"

#include <kv1/icomponent.h>
#include <kv1/ihost.h>
#include <kv1/image.h>

#include <memory>
#include <string>

namespace kv1 {

// Describes a host's source image for the preview builder in `out` (which owns nothing
// afterwards): its pixels, the size of its bounds, its row stride and the RGBA format of
// its depth. The first row in memory is the bottom row of the frame (bottom-up); rows stored
// the other way round (negative row bytes) are described top-down. An image whose bounds or
// rows do not fit together gives a description without pixels or size; one without data
// gives its size without pixels (a black preview).
void describe_preview_source(const ofx_image_view& source, image& out);

// Runs the component's editor until its window closes: the window on the host's key window
// (or top-level, centred on the primary screen, when there is none), the application-modal
// loop, and the preview worker rendering down-scaled copies of `source`, whose pixels must
// stay valid until the call returns. On the UI thread (a main-queue block); nothing thrown
// inside leaves it. When no window could be made (the reason is logged at the error level),
// or the display went away under the open editor, the host's error message for its user is
// returned, as a bilingual text for localize; otherwise the result is empty.
std::string RunGUILoop(const image& source, std::shared_ptr<icomponent_v1> component,
                       std::shared_ptr<ihost_v1> host);

}  // namespace kv1
