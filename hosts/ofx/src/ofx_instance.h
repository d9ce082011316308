// The instance actions: create, instance changed ("Open GUI"), destroy.
#pragma once

#include <ofx/image_effect.h>

namespace kv1 {

OfxStatus create_instance_action(OfxImageEffectHandle handle);
OfxStatus instance_changed_action(OfxImageEffectHandle handle, OfxPropertySetHandle in_args);
OfxStatus destroy_instance_action(OfxImageEffectHandle handle);

}  // namespace kv1
