// Process-wide state of the OFX adapter: the host, its suites, the describe component and
// the registry of live instances.
#pragma once

#include <kv1/icomponent.h>

#include <ofx/core.h>
#include <ofx/image_effect.h>
#include <ofx/param.h>
#include <ofx/property.h>
#include <ofx/services.h>

#include <cstddef>
#include <cstdint>
#include <memory>

// Exported under this name (the only exported variable of the bundle).
extern "C" __attribute__((visibility("default"))) OfxImageEffectSuiteV1* gHostSuites;

namespace kv1 {

extern OfxHost* gHost;
extern OfxPropertySuiteV1* gPropertySuite;
extern OfxParameterSuiteV1* gParameterSuite;
extern OfxMemorySuiteV1* gMemorySuite;
extern OfxMultiThreadSuiteV1* gMultiThreadSuite;
extern OfxMessageSuiteV1* gMessageSuite;
extern OfxInteractSuiteV1* gInteractSuite;

extern std::shared_ptr<icomponent_v1> gDescribeComponent;

// The product component of one instance or of the describe action. Defined by the bundle
// (the product) and by test programs (their own components).
std::shared_ptr<icomponent_v1> make_product_component();

// Runs `count` RGBA pixels of one row, input and output both of `depth` bits per channel,
// through the component's own row entry point, bit for bit what process_pixel with the
// render loop's conversions gives for in-range pixels. False when the component has none;
// the caller then goes pixel by pixel. Defined next to make_product_component.
bool process_product_row(icomponent_v1& component, int depth, const std::uint8_t* in, std::uint8_t* out,
                         std::size_t count);

// Runs `count` pixels of one preview row through the component's own row entry point, bit
// for bit what process_pixel gives. False when the component has none; the caller then
// goes pixel by pixel. Defined next to make_product_component.
bool process_product_preview_row(icomponent_v1& component, const argb_float* in, argb_float* out,
                                 std::size_t count);

}  // namespace kv1
