#include "ofx_editor.h"

#include <kv1/log.h>

namespace kv1 {

// The editor window with its preview worker is not part of this adapter yet. Until it is,
// an instance has no editor window, exactly as when the host offers no parent window: the
// render logs that and goes on with the write-back and the frame.
void RunGUILoop(OfxPropertySetHandle, OfxPropertySetHandle, std::shared_ptr<icomponent_v1>) {
  log("No parent window handle.");
}

}  // namespace kv1
