// The PF suites that effects acquire through SPBasicSuite.
#pragma once

#include <AE_Effect.h>

inline constexpr const char* kPFHandleSuite = "PF Handle Suite";
inline constexpr int kPFHandleSuiteVersion2 = 2;

struct PF_HandleSuite2 {
  PF_Handle (*host_new_handle)(A_u_longlong size);
  // The block's data, or null.
  void* (*host_lock_handle)(PF_Handle handle);
  void (*host_unlock_handle)(PF_Handle handle);
  void (*host_dispose_handle)(PF_Handle handle);
  A_u_longlong (*host_get_handle_size)(PF_Handle handle);
  // Keeps the leading bytes; *handle may change.
  PF_Err (*host_resize_handle)(A_u_longlong new_size, PF_Handle* handle);
};

inline constexpr const char* kPFANSISuite = "PF ANSI Suite";
inline constexpr int kPFANSISuiteVersion1 = 1;

struct PF_ANSICallbacksSuite1 {
  A_long (*sprintf)(A_char* buffer, const A_char* format, ...);
  A_char* (*strcpy)(A_char* dest, const A_char* src);
};

inline constexpr const char* kPFEffectUISuite = "PF Effect UI Suite";
inline constexpr int kPFEffectUISuiteVersion1 = 1;

struct PF_EffectUISuite1 {
  PF_Err (*PF_SetOptionsButtonName)(PF_ProgPtr effect_ref, const A_char* name);
};

inline constexpr const char* kPFParamUtilsSuite = "PF Param Utils Suite";
inline constexpr int kPFParamUtilsSuiteVersion3 = 3;

struct PF_ParamUtilsSuite3 {
  PF_Err (*PF_UpdateParamUI)(PF_ProgPtr effect_ref, PF_ParamIndex param_index, const PF_ParamDef* def);
};

inline constexpr const char* kPFWorldSuite = "PF World Suite";
inline constexpr int kPFWorldSuiteVersion2 = 2;

// The layout of a world's pixels (four-character codes).
using PF_PixelFormat = A_long;
enum : PF_PixelFormat {
  PF_PixelFormat_ARGB32 = 0x61726762,   // 'argb': A, R, G, B as 8-bit values
  PF_PixelFormat_ARGB64 = 0x61723634,   // 'ar64': A, R, G, B as 16-bit values, 0 to 32768
  PF_PixelFormat_ARGB128 = 0x61723238,  // 'ar28': A, R, G, B as floats
  PF_PixelFormat_INVALID = 0x62616466   // 'badf'
};

struct PF_WorldSuite2 {
  PF_Err (*PF_NewWorld)(PF_ProgPtr effect_ref, A_long width, A_long height, A_Boolean clear_pixels,
                        PF_PixelFormat pixel_format, PF_EffectWorld* world);
  PF_Err (*PF_DisposeWorld)(PF_ProgPtr effect_ref, PF_EffectWorld* world);
  PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld* world, PF_PixelFormat* pixel_format);
};
