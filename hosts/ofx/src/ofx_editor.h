// The editor of one instance, opened by the render that follows "Open GUI".
#pragma once

#include <kv1/icomponent.h>

#include <ofx/core.h>

#include <memory>

namespace kv1 {

// Runs the component's editor until its window closes; the render thread waits. `source`
// is the frame's source image (the preview's input), `output` is not read.
void RunGUILoop(OfxPropertySetHandle source, OfxPropertySetHandle output,
                std::shared_ptr<icomponent_v1> component);

}  // namespace kv1
