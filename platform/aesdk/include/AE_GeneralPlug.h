// The AEGP side of the API that effects reach through SPBasicSuite: worlds, effects and
// their parameter streams.
#pragma once

#include <AE_Effect.h>

using AEGP_PluginID = A_long;
using AEGP_WorldH = struct _AEGP_WorldH*;
using AEGP_EffectRefH = struct _AEGP_EffectRefH*;
using AEGP_StreamRefH = struct _AEGP_StreamRefH*;
using AEGP_ItemH = struct _AEGP_ItemH*;
using AEGP_ItemViewP = struct _AEGP_ItemView*;
using AEGP_LayerRenderOptionsH = struct _AEGP_LayerRenderOptionsH*;
using AEGP_FrameReceiptH = struct _AEGP_FrameReceiptH*;
using AEGP_RenderSuiteCancelFunc = A_Boolean (*)(void* refcon, A_Boolean* cancel);

using AEGP_WorldType = A_long;
// Names the pixel depth of an AEGP world: _8, _16 and _32 pair with AEGP_GetBaseAddr8, 16 and 32,
// which return PF_Pixel8, PF_Pixel16 and PF_PixelFloat pointers. AEGP_GetType reports which of
// these calls fits a given world.
enum : AEGP_WorldType {
  AEGP_WorldType_NONE = 0,
  AEGP_WorldType_8,
  AEGP_WorldType_16,
  AEGP_WorldType_32,
};

// Channels as doubles, in the same alpha-first order as PF_Pixel.
struct AEGP_ColorVal {
  A_FpLong alphaF, redF, greenF, blueF;
};

using AEGP_OneDVal = A_FpLong;

// one_d carries a one-dimensional value such as a slider's, and color carries a color. Both share
// storage, so which member counts depends on the stream the value is written to.
union AEGP_StreamVal2 {
  AEGP_OneDVal one_d;
  AEGP_ColorVal color;
};

struct AEGP_StreamValue2 {
  AEGP_StreamRefH streamH;
  AEGP_StreamVal2 val;
};

using AEGP_DynStreamFlags = A_long;
enum : AEGP_DynStreamFlags {
  AEGP_DynStreamFlag_ACTIVE_EYEBALL = 1 << 0,
  AEGP_DynStreamFlag_HIDDEN = 1 << 1,
  AEGP_DynStreamFlag_DISABLED = 1 << 2,
};

inline constexpr const char* kAEGPPFInterfaceSuite = "AEGP PF Interface Suite";
inline constexpr int kAEGPPFInterfaceSuiteVersion1 = 1;

struct AEGP_PFInterfaceSuite1 {
  // May be null in hosts that have no AEGP effects (Premiere Pro).
  PF_Err (*AEGP_GetNewEffectForEffect)(AEGP_PluginID plugin_id, PF_ProgPtr effect_ref,
                                       AEGP_EffectRefH* effect);
};

inline constexpr const char* kAEGPWorldSuite = "AEGP World Suite";
inline constexpr int kAEGPWorldSuiteVersion3 = 3;

struct AEGP_WorldSuite3 {
  PF_Err (*AEGP_New)(AEGP_PluginID plugin_id, AEGP_WorldType type, A_long width, A_long height,
                     AEGP_WorldH* world);
  PF_Err (*AEGP_Dispose)(AEGP_WorldH world);
  PF_Err (*AEGP_GetType)(AEGP_WorldH world, AEGP_WorldType* type);
  PF_Err (*AEGP_GetSize)(AEGP_WorldH world, A_long* width, A_long* height);
  // The row stride in bytes, which can exceed width times pixel size; pixel (x, y) of a 16-bit
  // world starts y * row_bytes + x * 8 bytes past the base address.
  PF_Err (*AEGP_GetRowBytes)(AEGP_WorldH world, A_u_longlong* row_bytes);
  PF_Err (*AEGP_GetBaseAddr8)(AEGP_WorldH world, PF_Pixel8** base);
  PF_Err (*AEGP_GetBaseAddr16)(AEGP_WorldH world, PF_Pixel16** base);
  PF_Err (*AEGP_GetBaseAddr32)(AEGP_WorldH world, PF_PixelFloat** base);
  // Describes the world in PF_EffectWorld form so that PF-side code can read it.
  PF_Err (*AEGP_FillOutPFEffectWorld)(AEGP_WorldH world, PF_EffectWorld* pf_world);
};

inline constexpr const char* kAEGPEffectSuite = "AEGP Effect Suite";
inline constexpr int kAEGPEffectSuiteVersion1 = 1;
inline constexpr int kAEGPEffectSuiteVersion2 = 2;

// Versions 1 and 2 declare the same call under different version numbers, so a caller can use
// whichever one the host offers.
struct AEGP_EffectSuite1 {
  PF_Err (*AEGP_DisposeEffect)(AEGP_EffectRefH effect);
};
struct AEGP_EffectSuite2 {
  PF_Err (*AEGP_DisposeEffect)(AEGP_EffectRefH effect);
};

inline constexpr const char* kAEGPStreamSuite = "AEGP Stream Suite";
inline constexpr int kAEGPStreamSuiteVersion7 = 7;
inline constexpr int kAEGPStreamSuiteVersion9 = 9;

// Versions 7 and 9 declare the same three calls in the same order.
struct AEGP_StreamSuite7 {
  // Each stream handle obtained here must be given back with AEGP_DisposeStream.
  PF_Err (*AEGP_GetNewEffectStreamByIndex)(AEGP_PluginID plugin_id, AEGP_EffectRefH effect,
                                           PF_ParamIndex param_index, AEGP_StreamRefH* stream);
  PF_Err (*AEGP_DisposeStream)(AEGP_StreamRefH stream);
  PF_Err (*AEGP_SetStreamValue)(AEGP_PluginID plugin_id, AEGP_StreamRefH stream, AEGP_StreamValue2* value);
};
struct AEGP_StreamSuite9 {
  PF_Err (*AEGP_GetNewEffectStreamByIndex)(AEGP_PluginID plugin_id, AEGP_EffectRefH effect,
                                           PF_ParamIndex param_index, AEGP_StreamRefH* stream);
  PF_Err (*AEGP_DisposeStream)(AEGP_StreamRefH stream);
  PF_Err (*AEGP_SetStreamValue)(AEGP_PluginID plugin_id, AEGP_StreamRefH stream, AEGP_StreamValue2* value);
};

inline constexpr const char* kAEGPDynamicStreamSuite = "AEGP Dynamic Stream Suite";
inline constexpr int kAEGPDynamicStreamSuiteVersion5 = 5;

struct AEGP_DynamicStreamSuite5 {
  // Sets one_flag when set is true and clears it when set is false; undoable says whether the
  // change goes on the host's undo stack.
  PF_Err (*AEGP_SetDynamicStreamFlag)(AEGP_StreamRefH stream, AEGP_DynStreamFlags one_flag,
                                      A_Boolean undoable, A_Boolean set);
};

inline constexpr const char* kAEGPItemSuite = "AEGP Item Suite";
inline constexpr int kAEGPItemSuiteVersion13 = 13;

struct AEGP_ItemSuite13 {
  // The item shown in the active viewer, or null when there is none.
  PF_Err (*AEGP_GetActiveItem)(AEGP_ItemH* item);
  // The item's most recently used view, or null.
  PF_Err (*AEGP_GetItemMRUView)(AEGP_ItemH item, AEGP_ItemViewP* view);
};

inline constexpr const char* kAEGPLayerRenderOptionsSuite = "AEGP Layer Render Options Suite";
inline constexpr int kAEGPLayerRenderOptionsSuiteVersion2 = 2;

struct AEGP_LayerRenderOptionsSuite2 {
  // Options that render the effect's input: the layer with the effects above this one.
  PF_Err (*AEGP_NewFromUpstreamOfEffect)(AEGP_PluginID plugin_id, AEGP_EffectRefH effect,
                                         AEGP_LayerRenderOptionsH* options);
  // Disposes options made by AEGP_NewFromUpstreamOfEffect.
  PF_Err (*AEGP_Dispose)(AEGP_LayerRenderOptionsH options);
};

inline constexpr const char* kAEGPRenderSuite = "AEGP Render Suite";
inline constexpr int kAEGPRenderSuiteVersion5 = 5;
inline constexpr int kAEGPRenderSuiteVersion8 = 8;

struct AEGP_RenderSuite5 {
  PF_Err (*AEGP_CheckinFrame)(AEGP_FrameReceiptH receipt);
  // The receipt's world, owned by the receipt.
  PF_Err (*AEGP_GetReceiptWorld)(AEGP_FrameReceiptH receipt, AEGP_WorldH* world);
};
struct AEGP_RenderSuite8 {
  // On success receipt holds a rendered frame that must be returned with AEGP_CheckinFrame. The
  // world from AEGP_GetReceiptWorld belongs to the receipt, so it is read before check-in and
  // never passed to AEGP_Dispose. cancel is polled with refcon so that a long render can be
  // stopped.
  PF_Err (*AEGP_RenderAndCheckoutLayerFrame)(AEGP_LayerRenderOptionsH options,
                                             AEGP_RenderSuiteCancelFunc cancel, void* refcon,
                                             AEGP_FrameReceiptH* receipt);
  PF_Err (*AEGP_CheckinFrame)(AEGP_FrameReceiptH receipt);
  PF_Err (*AEGP_GetReceiptWorld)(AEGP_FrameReceiptH receipt, AEGP_WorldH* world);
};

inline constexpr const char* kPFColorSettingsSuite = "PF Color Settings Suite";
inline constexpr int kPFColorSettingsSuiteVersion3 = 3;

struct PF_ColorSettingsSuite3 {
  // Converts src from the project's working space into the view's display space, into
  // dst (which may be src: the world is converted in place).
  PF_Err (*AEGP_XformWorkingToViewColorSpace)(AEGP_ItemViewP view, AEGP_WorldH src, AEGP_WorldH dst);
  // Reports whether the view has a display transform at all, which a caller can check before
  // converting with AEGP_XformWorkingToViewColorSpace.
  PF_Err (*AEGP_DoesViewHaveColorSpaceXform)(AEGP_ItemViewP view, A_Boolean* has_xform);
};
