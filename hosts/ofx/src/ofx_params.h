// The effect's clips and OFX parameters, and the flow of values between the host's
// parameters and the component's.
#pragma once

#include <kv1/icomponent.h>

#include <ofx/image_effect.h>

#include <memory>

namespace kv1 {

inline constexpr const char kOpenGuiParam[] = "Open GUI";
inline constexpr const char kStateParam[] = "binaryStateParam";

// "OfxImageEffectActionDescribeInContext": clips, "Open GUI", "binaryStateParam" and one
// OFX parameter per parameter of the describe component.
OfxStatus describe_in_context(OfxImageEffectHandle handle);

// Host values into the component (NaN time: current values, else at that frame time),
// then whatever the plug-in had queued back to the host as plain values.
void SetAllParamsToComponent(double time, OfxImageEffectHandle handle,
                             std::shared_ptr<icomponent_v1> component);

// Parameters changed in the plug-in back to the host, smallest index first; as keys at the
// time when the host parameter is animated and the time is not NaN.
void SetDirtyParamsToHost(double time, OfxImageEffectHandle handle, std::shared_ptr<icomponent_v1> component);

// Restores the component from "binaryStateParam". Returns false when the text was there
// but could not be decoded or the component refused it (the component is unchanged).
bool SetStateVectorInComponent(OfxImageEffectHandle handle, std::shared_ptr<icomponent_v1> component);

// Writes the component state into "binaryStateParam".
void WriteStateToHost(OfxImageEffectHandle handle, std::shared_ptr<icomponent_v1> component);

}  // namespace kv1
