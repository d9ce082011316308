// "OfxImageEffectActionRender": one output frame of an instance.
#pragma once

#include <ofx/image_effect.h>

namespace kv1 {

OfxStatus render_action(OfxImageEffectHandle handle, OfxPropertySetHandle in_args);

}  // namespace kv1
