// The effect side of the After Effects plug-in API that the adapter speaks: basic types,
// commands, error codes, flags, parameter records, worlds, the per-command in and out
// records and the host's callback tables. Only what the adapter uses is declared.
#pragma once

#include <cstdint>

using A_long = std::int32_t;
using A_u_long = std::uint32_t;
using A_short = std::int16_t;
using A_u_short = std::uint16_t;
using A_char = char;
using A_u_char = std::uint8_t;
using A_Boolean = std::uint8_t;
using A_FpLong = double;
using A_FpShort = float;
using A_longlong = std::int64_t;
using A_u_longlong = std::uint64_t;

using PF_Err = A_long;
using PF_ParamIndex = A_long;
using PF_FpLong = double;
using PF_FpShort = float;
using PF_Fixed = A_long;

// Opaque token of one effect instance in the host.
using PF_ProgPtr = struct PF_ProgressData*;
// A relocatable host memory block: *handle is the block's data.
using PF_Handle = void**;

// Values returned from the effect's entry point; PF_Err_NONE, zero, means success. These numbers
// are read by the host, so they must not be renumbered. AEGP_SuiteHandler throws
// PF_Err_BAD_CALLBACK_PARAM (516) as a plain int when it cannot get a suite.
enum : PF_Err {
  PF_Err_NONE = 0,
  PF_Err_OUT_OF_MEMORY = 4,
  PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
  PF_Err_INVALID_INDEX = 513,
  PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
  PF_Err_INVALID_CALLBACK = 515,
  PF_Err_BAD_CALLBACK_PARAM = 516,
};

using PF_Cmd = A_long;
// Command values are implicit and run consecutively from 0, so each entry's position is its
// number: PF_Cmd_UNUSED_0 is 2, PF_Cmd_RENDER is 11 and PF_Cmd_QUERY_DYNAMIC_FLAGS is 18. Removing
// or reordering any entry, the unused one included, would shift every command after it.
enum : PF_Cmd {
  PF_Cmd_ABOUT = 0,
  PF_Cmd_GLOBAL_SETUP,
  PF_Cmd_UNUSED_0,
  PF_Cmd_GLOBAL_SETDOWN,
  PF_Cmd_PARAMS_SETUP,
  PF_Cmd_SEQUENCE_SETUP,
  PF_Cmd_SEQUENCE_RESETUP,
  PF_Cmd_SEQUENCE_FLATTEN,
  PF_Cmd_SEQUENCE_SETDOWN,
  PF_Cmd_DO_DIALOG,
  PF_Cmd_FRAME_SETUP,
  PF_Cmd_RENDER,
  PF_Cmd_FRAME_SETDOWN,
  PF_Cmd_USER_CHANGED_PARAM,
  PF_Cmd_UPDATE_PARAMS_UI,
  PF_Cmd_EVENT,
  PF_Cmd_GET_EXTERNAL_DEPENDENCIES,
  PF_Cmd_COMPLETELY_GENERAL,
  PF_Cmd_QUERY_DYNAMIC_FLAGS,
};

// Packs a version the way PF_OutData::my_version carries it.
constexpr A_u_long PF_VERSION(A_u_long vers, A_u_long subvers, A_u_long bugvers, A_u_long stage,
                              A_u_long build) {
  // From the low bit up, the fields are: build in bits 0 to 8, stage in 9 and 10, bugvers in 11 to
  // 14, subvers in 15 to 18, the low three bits of vers in 19 to 21 and its next four bits in 26
  // to 29. Bits beyond each mask are dropped silently, so a subvers of 16 packs as 0. Example:
  // PF_VERSION(1, 2, 3, PF_Stage_RELEASE, 4) is 0x80000 | 0x10000 | 0x1800 | 0x600 | 4 = 0x91E04.
  return (((vers >> 3) & 0xF) << 26) | ((vers & 0x7) << 19) | ((subvers & 0xF) << 15) |
         ((bugvers & 0xF) << 11) | ((stage & 0x3) << 9) | (build & 0x1FF);
}
// Stages 0 to 3 exactly fill the two-bit stage field of PF_VERSION.
enum : A_u_long { PF_Stage_DEVELOP = 0, PF_Stage_ALPHA, PF_Stage_BETA, PF_Stage_RELEASE };

using PF_OutFlags = A_long;
// Each flag is a distinct single bit, and the flags are combined with bitwise or into
// PF_OutData::out_flags.
enum : PF_OutFlags {
  PF_OutFlag_NONE = 0,
  PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING = 1 << 4,
  PF_OutFlag_I_DO_DIALOG = 1 << 5,
  PF_OutFlag_DISPLAY_ERROR_MESSAGE = 1 << 8,
  PF_OutFlag_PIX_INDEPENDENT = 1 << 10,
  PF_OutFlag_CUSTOM_UI = 1 << 15,
  PF_OutFlag_REFRESH_UI = 1 << 17,
  PF_OutFlag_DEEP_COLOR_AWARE = 1 << 25,
  PF_OutFlag_SEND_UPDATE_PARAMS_UI = 1 << 26,
};

using PF_OutFlags2 = A_long;
// These bits go into PF_OutData::out_flags2, a separate word from out_flags, so a flag from one
// enum must not be or'ed into the other.
enum : PF_OutFlags2 {
  PF_OutFlag2_NONE = 0,
  PF_OutFlag2_DOESNT_NEED_EMPTY_PIXELS = 1 << 6,
  PF_OutFlag2_FLOAT_COLOR_AWARE = 1 << 12,
  PF_OutFlag2_PPRO_DO_NOT_CLONE_SEQUENCE_DATA_FOR_RENDER = 1 << 15,
  PF_OutFlag2_SUPPORTS_THREADED_RENDERING = 1 << 27,
  PF_OutFlag2_MUTABLE_RENDER_SEQUENCE_DATA_SLOWER = 1 << 28,
};

using PF_ParamType = A_long;
// param_type in PF_ParamDef says which member of its union u holds the parameter: LAYER uses ld,
// SLIDER sd, CHECKBOX bd, COLOR cd, POPUP pd and FLOAT_SLIDER fs_d.
enum : PF_ParamType {
  PF_Param_LAYER = 0,
  PF_Param_SLIDER = 1,
  PF_Param_FIX_SLIDER = 2,
  PF_Param_ANGLE = 3,
  PF_Param_CHECKBOX = 4,
  PF_Param_COLOR = 5,
  PF_Param_POINT = 6,
  PF_Param_POPUP = 7,
  PF_Param_CUSTOM = 8,
  PF_Param_NO_DATA = 9,
  PF_Param_FLOAT_SLIDER = 10,
};

using PF_ParamUIFlags = A_long;
enum : PF_ParamUIFlags {
  PF_PUI_NONE = 0,
  PF_PUI_NO_ECW_UI = 1 << 3,
  PF_PUI_INVISIBLE = 1 << 9,
};

using PF_ParamFlags = A_long;
enum : PF_ParamFlags {
  PF_ParamFlag_NONE = 0,
  PF_ParamFlag_SUPERVISE = 1 << 6,
};

using PF_ChangeFlags = A_long;
enum : PF_ChangeFlags { PF_ChangeFlag_NONE = 0, PF_ChangeFlag_CHANGED_VALUE = 1 };

using PF_WorldFlags = A_long;
// PF_WorldFlag_DEEP marks a world of 16-bit PF_Pixel16 pixels; without it the pixels are 8-bit
// PF_Pixel.
enum : PF_WorldFlags { PF_WorldFlag_DEEP = 1 << 0, PF_WorldFlag_WRITEABLE = 1 << 1 };

using PF_NewWorldFlags = A_long;
enum : PF_NewWorldFlags {
  PF_NewWorldFlag_NONE = 0,
  PF_NewWorldFlag_CLEAR_PIXELS = 1 << 0,
  PF_NewWorldFlag_DEEP_PIXELS = 1 << 1
};

enum : A_long {
  PF_CustomEFlag_NONE = 0,
  PF_CustomEFlag_COMP = 1 << 0,
  PF_CustomEFlag_LAYER = 1 << 1,
  PF_CustomEFlag_EFFECT = 1 << 2,
};

// Channels are stored alpha first, in the same A, R, G, B order as PF_PixelFormat_ARGB32, so code
// that reads a pixel as RGBA bytes gets the wrong channels.
struct PF_Pixel {
  A_u_char alpha, red, green, blue;
};
using PF_Pixel8 = PF_Pixel;
struct PF_Pixel16 {
  A_u_short alpha, red, green, blue;
};
struct PF_PixelFloat {
  PF_FpShort alpha, red, green, blue;
};
// Pins the pixel sizes at 4, 8 and 16 bytes with no padding, so pixel arrays in host worlds can be
// stepped through with plain pointer arithmetic.
static_assert(sizeof(PF_Pixel) == 4 && sizeof(PF_Pixel16) == 8 && sizeof(PF_PixelFloat) == 16);

struct PF_Rect {
  A_long left, top, right, bottom;
};
using PF_UnionableRect = PF_Rect;

struct PF_RationalScale {
  A_long num;
  A_u_long den;
};

// A frame buffer: width × height pixels, rows rowbytes apart (rows may be padded).
struct PF_EffectWorld {
  void* reserved0;
  void* reserved1;
  PF_WorldFlags world_flags;
  // Pixel (x, y) starts at data + y * rowbytes + x * pixel size, never at y * width: in an 8-bit
  // world with rowbytes 416, pixel (3, 2) is at data + 2 * 416 + 3 * 4 = data + 844.
  void* data;
  A_long rowbytes;
  A_long width;
  A_long height;
  PF_UnionableRect extent_hint;
  void* platform_ref;
  A_long reserved_long1;
  void* reserved_long4;
  PF_RationalScale pix_aspect_ratio;
  void* reserved_long2;
  A_long origin_x;
  A_long origin_y;
  A_long reserved_long3;
  A_long dephault;
};
using PF_LayerDef = PF_EffectWorld;

// Both limits leave one byte for the terminating zero: PF_ParamDef::name and PF_OutData::name are
// 32 bytes, and return_msg is 256.
enum { PF_MAX_EFFECT_PARAM_NAME_LEN = 31, PF_MAX_EFFECT_MSG_LEN = 255 };

struct PF_SliderDef {
  A_long value;
  A_char value_str[32];
  A_char value_desc[32];
  // valid_min and valid_max bound the values the parameter can take; slider_min and slider_max
  // bound only the range the slider shows, which lies inside the valid range.
  A_long valid_min, valid_max;
  A_long slider_min, slider_max;
  A_long dephault;
};

struct PF_CheckBoxDef {
  A_long value;
  A_long reserved;
  A_long reserved1;
  A_Boolean dephault;
  union {
    const A_char* nameptr;
  } u;
};

struct PF_ColorDef {
  PF_Pixel value;
  PF_Pixel dephault;
};

// namesptr is one string that holds all num_choices labels separated by '|', and value counts
// choices from 1, not 0.
struct PF_PopupDef {
  A_long value;
  A_short num_choices;
  A_short dephault;
  union {
    const A_char* namesptr;
  } u;
};

// The value is a double but its limits and default are floats, so a limit is held only to float
// precision when it is compared with the value.
struct PF_FloatSliderDef {
  PF_FpLong value;
  PF_FpLong phase;
  A_char value_desc[32];
  PF_FpShort valid_min, valid_max;
  PF_FpShort slider_min, slider_max;
  PF_FpShort dephault;
  A_short precision;
  A_short display_flags;
  A_long fs_flags;
  PF_FpShort curve_tolerance;
  A_Boolean useExponent;
  PF_FpShort exponent;
};

// Only the member chosen by the enclosing PF_ParamDef::param_type is meaningful; all members share
// the same storage.
union PF_ParamDefUnion {
  PF_LayerDef ld;
  PF_SliderDef sd;
  PF_CheckBoxDef bd;
  PF_ColorDef cd;
  PF_PopupDef pd;
  PF_FloatSliderDef fs_d;
};

struct PF_ParamDef {
  union {
    A_long id;
    PF_ChangeFlags change_flags;
  } uu;
  PF_ParamUIFlags ui_flags;
  A_short ui_width;
  A_short ui_height;
  PF_ParamType param_type;
  A_char name[32];
  PF_ParamFlags flags;
  A_long unused;
  PF_ParamDefUnion u;
};
using PF_ParamDefPtr = PF_ParamDef*;
using PF_ParamList = PF_ParamDef**;

struct PF_CustomUIInfo {
  A_long events;
  A_long comp_ui_width;
  A_long comp_ui_height;
  A_long comp_ui_alignment;
  A_long layer_ui_width;
  A_long layer_ui_height;
  A_long layer_ui_alignment;
  A_long preview_ui_width;
  A_long preview_ui_height;
  A_long preview_ui_alignment;
};

// Extra argument of PF_Cmd_USER_CHANGED_PARAM.
struct PF_UserChangedParamExtra {
  PF_ParamIndex param_index;
};

struct PF_InData;

struct PF_InteractCallbacks {
  // what_time is counted in time_scale units, so what_time 48 at time_scale 24 asks for the value
  // at two seconds. Each successful checkout must be paired with checkin_param on the same
  // PF_ParamDef.
  PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time, A_long time_step,
                           A_u_long time_scale, PF_ParamDef* param);
  PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
  PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
  PF_Err (*abort)(PF_ProgPtr effect_ref);
  PF_Err (*progress)(PF_ProgPtr effect_ref, A_long current, A_long total);
  PF_Err (*register_ui)(PF_ProgPtr effect_ref, PF_CustomUIInfo* cust_info);
};

struct PF_ANSICallbacks {
  A_long (*sprintf)(A_char* buffer, const A_char* format, ...);
  A_char* (*strcpy)(A_char* dest, const A_char* src);
};

using PF_IteratePixel8Func = PF_Err (*)(void* refcon, A_long x, A_long y, PF_Pixel* in, PF_Pixel* out);
using PF_IteratePixel16Func = PF_Err (*)(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);

struct PF_UtilCallbacks {
  // iterate calls pix_fn once for each pixel of area in src, writes into dst and passes refcon
  // through untouched; progress_base and progress_final set the progress it reports. It handles
  // 8-bit pixels, and iterate16 does the same for deep worlds.
  PF_Err (*iterate)(PF_InData* in_data, A_long progress_base, A_long progress_final, PF_EffectWorld* src,
                    const PF_Rect* area, void* refcon, PF_IteratePixel8Func pix_fn, PF_EffectWorld* dst);
  PF_Err (*new_world)(PF_ProgPtr effect_ref, A_long width, A_long height, PF_NewWorldFlags flags,
                      PF_EffectWorld* world);
  PF_Err (*dispose_world)(PF_ProgPtr effect_ref, PF_EffectWorld* world);
  PF_ANSICallbacks ansi;
  PF_Err (*iterate16)(PF_InData* in_data, A_long progress_base, A_long progress_final, PF_EffectWorld* src,
                      const PF_Rect* area, void* refcon, PF_IteratePixel16Func pix_fn, PF_EffectWorld* dst);
};

struct SPBasicSuite;

// Four-character application codes found in PF_InData::appl_id.
inline constexpr A_long PF_APPL_ID_AFTER_EFFECTS = 0x46585443;  // 'FXTC'
// Compared with PF_InData::appl_id to tell the two hosts apart; any other value means a host not
// named here.
inline constexpr A_long PF_APPL_ID_PREMIERE = 0x50724D72;       // 'PrMr'

// The host fills this before each command. Times such as current_time, time_step and total_time
// are counts of time_scale units, and global_data, sequence_data and frame_data hand back the
// handles the effect last stored in PF_OutData.
struct PF_InData {
  PF_InteractCallbacks inter;
  PF_UtilCallbacks* utils;
  PF_ProgPtr effect_ref;
  A_long quality;
  A_u_long version;
  A_long serial_num;
  A_long appl_id;
  A_long num_params;
  A_long reserved;
  A_long what_cpu;
  A_long what_fpu;
  // Seconds are current_time / time_scale: 60 at a time_scale of 24 is 2.5 seconds.
  A_long current_time;
  A_long time_step;
  A_long total_time;
  A_long local_time_step;
  A_u_long time_scale;
  A_long field;
  PF_Fixed shutter_angle;
  A_long width;
  A_long height;
  PF_Rect extent_hint;
  A_long output_origin_x;
  A_long output_origin_y;
  // Downsampling per axis, as num / den; 1 / 2 means the frame is rendered at half resolution
  // along that axis, so pixel distances must be scaled by it.
  PF_RationalScale downsample_x;
  PF_RationalScale downsample_y;
  PF_RationalScale pixel_aspect_ratio;
  A_long in_flags;
  PF_Handle global_data;
  PF_Handle sequence_data;
  PF_Handle frame_data;
  SPBasicSuite* pica_basicP;
};

// The effect writes this to answer a command: my_version packed with PF_VERSION, out_flags and
// out_flags2 as combined bit flags, and the data handles that the host keeps and returns in
// PF_InData.
struct PF_OutData {
  A_u_long my_version;
  A_char name[32];
  PF_Handle global_data;
  A_long num_params;
  PF_Handle sequence_data;
  A_long flat_sdata_size;
  PF_Handle frame_data;
  A_long width;
  A_long height;
  PF_OutFlags out_flags;
  // Holds up to PF_MAX_EFFECT_MSG_LEN characters plus the terminator; the host shows it when
  // PF_OutFlag_DISPLAY_ERROR_MESSAGE is set.
  A_char return_msg[256];
  A_long start_sampL;
  A_long dur_sampL;
  A_long dest_snd_reserved;
  PF_OutFlags2 out_flags2;
};
