// OpenFX image-effect API: the image-effect suite, contexts, actions, clip and image
// properties, pixel depths and components.
#pragma once

#include <ofx/core.h>
#include <ofx/param.h>

#include <cstddef>

// Name under which the host hands out the OfxImageEffectSuiteV1 table below; hosts match suite
// names as strings, so every byte of the text counts.
inline constexpr const char kOfxImageEffectSuite[] = "OfxImageEffectSuite";
// The plug-in API name and version a plug-in declares so that the host treats it as an image
// effect of version 1.
inline constexpr const char kOfxImageEffectPluginApi[] = "OfxImageEffectPluginAPI";
inline constexpr int kOfxImageEffectPluginApiVersion = 1;

extern "C" {

using OfxImageEffectHandle = struct OfxImageEffectStruct*;
using OfxImageClipHandle = struct OfxImageClipStruct*;
using OfxImageMemoryHandle = struct OfxImageMemoryStruct*;

// The host fills this table of function pointers. Its C layout is the binary interface, so the
// order of the members fixes each slot. Adding or dropping one shifts every later slot, and
// reordering breaks callers without any change in size.
struct OfxImageEffectSuiteV1 {
  OfxStatus (*getPropertySet)(OfxImageEffectHandle imageEffect, OfxPropertySetHandle* propHandle);
  OfxStatus (*getParamSet)(OfxImageEffectHandle imageEffect, OfxParamSetHandle* paramSet);
  // Declares a clip by name while the effect is being described. propertySet receives that clip's
  // descriptor, on which its supported components and similar properties are set.
  OfxStatus (*clipDefine)(OfxImageEffectHandle imageEffect, const char* name,
                          OfxPropertySetHandle* propertySet);
  OfxStatus (*clipGetHandle)(OfxImageEffectHandle imageEffect, const char* name, OfxImageClipHandle* clip,
                             OfxPropertySetHandle* propertySet);
  OfxStatus (*clipGetPropertySet)(OfxImageClipHandle clip, OfxPropertySetHandle* propHandle);
  // The result is an image property set, read through the kOfxImagePropData, Bounds and RowBytes
  // names further down. Each image fetched here must be handed back through clipReleaseImage.
  OfxStatus (*clipGetImage)(OfxImageClipHandle clip, OfxTime time, const OfxRectD* region,
                            OfxPropertySetHandle* imageHandle);
  OfxStatus (*clipReleaseImage)(OfxPropertySetHandle imageHandle);
  OfxStatus (*clipGetRegionOfDefinition)(OfxImageClipHandle clip, OfxTime time, OfxRectD* bounds);
  // Returns a plain int flag, not an OfxStatus, so a render loop can poll it directly and stop
  // early when it is nonzero.
  int (*abort)(OfxImageEffectHandle imageEffect);
  // Memory from imageMemoryAlloc has no usable address until imageMemoryLock returns one. The
  // pointer is only to be used between that lock and the matching unlock.
  OfxStatus (*imageMemoryAlloc)(OfxImageEffectHandle instanceHandle, size_t nBytes,
                                OfxImageMemoryHandle* memoryHandle);
  OfxStatus (*imageMemoryFree)(OfxImageMemoryHandle memoryHandle);
  OfxStatus (*imageMemoryLock)(OfxImageMemoryHandle memoryHandle, void** returnedPtr);
  OfxStatus (*imageMemoryUnlock)(OfxImageMemoryHandle memoryHandle);
};

}  // extern "C"

// All thirteen members are function pointers, so the size counts the slots and catches a slot that
// was added or dropped.
static_assert(sizeof(OfxImageEffectSuiteV1) == 13 * sizeof(void*));

inline constexpr OfxStatus kOfxStatErrImageFormat = 1000;

// Contexts.
inline constexpr const char kOfxImageEffectContextGenerator[] = "OfxImageEffectContextGenerator";
// One of these context names is passed when a plug-in is described in a context, and the context
// decides which clips exist. The filter context, for example, uses the Source and Output clip
// names at the end of this file.
inline constexpr const char kOfxImageEffectContextFilter[] = "OfxImageEffectContextFilter";
inline constexpr const char kOfxImageEffectContextTransition[] = "OfxImageEffectContextTransition";
inline constexpr const char kOfxImageEffectContextPaint[] = "OfxImageEffectContextPaint";
inline constexpr const char kOfxImageEffectContextGeneral[] = "OfxImageEffectContextGeneral";
inline constexpr const char kOfxImageEffectContextRetimer[] = "OfxImageEffectContextRetimer";

// Actions.
inline constexpr const char kOfxImageEffectActionGetRegionOfDefinition[] =
    "OfxImageEffectActionGetRegionOfDefinition";
// Lets the effect tell the host how much of each input it needs for a given output region.
inline constexpr const char kOfxImageEffectActionGetRegionsOfInterest[] =
    "OfxImageEffectActionGetRegionsOfInterest";
inline constexpr const char kOfxImageEffectActionGetTimeDomain[] = "OfxImageEffectActionGetTimeDomain";
inline constexpr const char kOfxImageEffectActionGetFramesNeeded[] = "OfxImageEffectActionGetFramesNeeded";
inline constexpr const char kOfxImageEffectActionGetClipPreferences[] =
    "OfxImageEffectActionGetClipPreferences";
// Lets the effect report that its output equals one of its inputs, so the host can skip the
// render.
inline constexpr const char kOfxImageEffectActionIsIdentity[] = "OfxImageEffectActionIsIdentity";
inline constexpr const char kOfxImageEffectActionRender[] = "OfxImageEffectActionRender";
// The begin and end sequence actions bracket a run of render actions over several frames.
inline constexpr const char kOfxImageEffectActionBeginSequenceRender[] =
    "OfxImageEffectActionBeginSequenceRender";
inline constexpr const char kOfxImageEffectActionEndSequenceRender[] =
    "OfxImageEffectActionEndSequenceRender";
// Sent once for each context the plug-in lists under kOfxImageEffectPropSupportedContexts.
inline constexpr const char kOfxImageEffectActionDescribeInContext[] =
    "OfxImageEffectActionDescribeInContext";

// Effect and plug-in properties.
inline constexpr const char kOfxImageEffectPropSupportedContexts[] = "OfxImageEffectPropSupportedContexts";
inline constexpr const char kOfxImageEffectPropContext[] = "OfxImageEffectPropContext";
// The string lacks the word "Supports" that the constant's name has. Hosts look up the string, so
// only the C++ name may be changed.
inline constexpr const char kOfxImageEffectPropSupportsMultipleClipDepths[] =
    "OfxImageEffectPropMultipleClipDepths";
inline constexpr const char kOfxImageEffectPropSupportedPixelDepths[] =
    "OfxImageEffectPropSupportedPixelDepths";
inline constexpr const char kOfxImageEffectPluginPropGrouping[] = "OfxImageEffectPluginPropGrouping";
// Takes one of the three values below: render unsafe, instance safe or fully safe.
inline constexpr const char kOfxImageEffectPluginRenderThreadSafety[] =
    "OfxImageEffectPluginRenderThreadSafety";
inline constexpr const char kOfxImageEffectRenderUnsafe[] = "OfxImageEffectRenderUnsafe";
inline constexpr const char kOfxImageEffectRenderInstanceSafe[] = "OfxImageEffectRenderInstanceSafe";
inline constexpr const char kOfxImageEffectRenderFullySafe[] = "OfxImageEffectRenderFullySafe";
inline constexpr const char kOfxImageEffectPluginPropHostFrameThreading[] =
    "OfxImageEffectPluginPropHostFrameThreading";
// These three properties arrive with the render action: the window to fill, the scale relative to
// full resolution, and the field.
inline constexpr const char kOfxImageEffectPropRenderWindow[] = "OfxImageEffectPropRenderWindow";
inline constexpr const char kOfxImageEffectPropRenderScale[] = "OfxImageEffectPropRenderScale";
inline constexpr const char kOfxImageEffectPropFieldToRender[] = "OfxImageEffectPropFieldToRender";

// Clip and image properties.
inline constexpr const char kOfxImageEffectPropSupportedComponents[] =
    "OfxImageEffectPropSupportedComponents";
inline constexpr const char kOfxImageEffectPropComponents[] = "OfxImageEffectPropComponents";
inline constexpr const char kOfxImageEffectPropPixelDepth[] = "OfxImageEffectPropPixelDepth";
inline constexpr const char kOfxImageEffectPropPreMultiplication[] = "OfxImageEffectPropPreMultiplication";
// The pixel address, read with the bounds and the row bytes. Rows are stepped by
// kOfxImagePropRowBytes and not by width times pixel size, because the host may pad rows.
inline constexpr const char kOfxImagePropData[] = "OfxImagePropData";
inline constexpr const char kOfxImagePropBounds[] = "OfxImagePropBounds";
inline constexpr const char kOfxImagePropRegionOfDefinition[] = "OfxImagePropRegionOfDefinition";
inline constexpr const char kOfxImagePropRowBytes[] = "OfxImagePropRowBytes";
inline constexpr const char kOfxImagePropPixelAspectRatio[] = "OfxImagePropPixelAspectRatio";
inline constexpr const char kOfxImagePropField[] = "OfxImagePropField";
inline constexpr const char kOfxImagePropUniqueIdentifier[] = "OfxImagePropUniqueIdentifier";

// Components.
inline constexpr const char kOfxImageComponentNone[] = "OfxImageComponentNone";
// Components and pixel depth together give the size of a pixel. RGBA at float depth is 4
// components times 4 bytes, which is 16 bytes; alpha at byte depth is 1 byte.
inline constexpr const char kOfxImageComponentRGBA[] = "OfxImageComponentRGBA";
inline constexpr const char kOfxImageComponentRGB[] = "OfxImageComponentRGB";
inline constexpr const char kOfxImageComponentAlpha[] = "OfxImageComponentAlpha";

// Pixel depths.
inline constexpr const char kOfxBitDepthNone[] = "OfxBitDepthNone";
// Byte depth is 1 byte per component, short and half are 2 bytes each, and float is 4.
inline constexpr const char kOfxBitDepthByte[] = "OfxBitDepthByte";
inline constexpr const char kOfxBitDepthShort[] = "OfxBitDepthShort";
inline constexpr const char kOfxBitDepthHalf[] = "OfxBitDepthHalf";
inline constexpr const char kOfxBitDepthFloat[] = "OfxBitDepthFloat";

// Clip names of the filter context.
inline constexpr const char kOfxImageEffectSimpleSourceClipName[] = "Source";
// A filter-context effect defines clips under exactly these names. Host and plug-in find each clip
// by the string, so its spelling is fixed.
inline constexpr const char kOfxImageEffectOutputClipName[] = "Output";
