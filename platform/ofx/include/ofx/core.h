// OpenFX core: status codes, opaque handles, the host and plug-in records, the generic
// actions and properties. Layouts follow the published OpenFX standard exactly, because
// real hosts hand these records across the plug-in boundary.
#pragma once

#include <cstddef>

extern "C" {

using OfxStatus = int;
using OfxTime = double;

using OfxPropertySetHandle = struct OfxPropertySetStruct*;

// Handed to the plug-in through setHost: host is the host's property set, and fetchSuite returns a
// suite by name and version, or null when the host does not offer it.
struct OfxHost {
  OfxPropertySetHandle host;
  const void* (*fetchSuite)(OfxPropertySetHandle host, const char* suiteName, int suiteVersion);
};

using OfxPluginEntryPoint = OfxStatus(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                                      OfxPropertySetHandle outArgs);

// Describes one plug-in to the host. The host calls setHost before any action reaches mainEntry,
// and mainEntry receives every action as a string plus a handle and two property sets.
struct OfxPlugin {
  const char* pluginApi;
  int apiVersion;
  const char* pluginIdentifier;
  unsigned int pluginVersionMajor;
  unsigned int pluginVersionMinor;
  void (*setHost)(OfxHost* host);
  // Actions arrive as strings and must be compared by content, for example with strcmp against
  // kOfxActionLoad, because the host's pointer need not equal these constants.
  OfxPluginEntryPoint* mainEntry;
};

struct OfxPointI {
  int x, y;
};
struct OfxPointD {
  double x, y;
};
struct OfxRangeI {
  int min, max;
};
struct OfxRangeD {
  double min, max;
};
// Integer rectangles include x1 and y1 but exclude x2 and y2, so {0, 0, 1920, 1080} covers 1920 by
// 1080 pixels and the width is x2 - x1.
struct OfxRectI {
  int x1, y1, x2, y2;
};
struct OfxRectD {
  double x1, y1, x2, y2;
};

}  // extern "C"

static_assert(sizeof(OfxHost) == 2 * sizeof(void*));
// On a 64-bit target pluginApi fills bytes 0 to 7 and apiVersion bytes 8 to 11, followed by 4
// bytes of padding, so pluginIdentifier starts at 16.
static_assert(offsetof(OfxPlugin, pluginIdentifier) == sizeof(void*) * 2);
// The two unsigned version fields take bytes 24 to 31, which puts setHost at 32 and mainEntry at
// 40, for 48 bytes in all.
static_assert(offsetof(OfxPlugin, setHost) == sizeof(void*) * 4);
static_assert(sizeof(OfxPlugin) == sizeof(void*) * 6);
static_assert(sizeof(OfxRectI) == 16 && sizeof(OfxRectD) == 32);

// Status codes.
inline constexpr OfxStatus kOfxStatOK = 0;
// kOfxStatOK is zero. kOfxStatReplyDefault tells the host to do its default handling for an action
// the plug-in does not handle itself, and kOfxStatReplyYes and kOfxStatReplyNo answer yes-or-no
// actions.
inline constexpr OfxStatus kOfxStatFailed = 1;
inline constexpr OfxStatus kOfxStatErrFatal = 2;
inline constexpr OfxStatus kOfxStatErrUnknown = 3;
inline constexpr OfxStatus kOfxStatErrMissingHostFeature = 4;
inline constexpr OfxStatus kOfxStatErrUnsupported = 5;
inline constexpr OfxStatus kOfxStatErrExists = 6;
inline constexpr OfxStatus kOfxStatErrFormat = 7;
inline constexpr OfxStatus kOfxStatErrMemory = 8;
inline constexpr OfxStatus kOfxStatErrBadHandle = 9;
inline constexpr OfxStatus kOfxStatErrBadIndex = 10;
inline constexpr OfxStatus kOfxStatErrValue = 11;
inline constexpr OfxStatus kOfxStatReplyYes = 12;
inline constexpr OfxStatus kOfxStatReplyNo = 13;
inline constexpr OfxStatus kOfxStatReplyDefault = 14;

// Generic actions.
inline constexpr const char kOfxActionLoad[] = "OfxActionLoad";
inline constexpr const char kOfxActionDescribe[] = "OfxActionDescribe";
inline constexpr const char kOfxActionUnload[] = "OfxActionUnload";
inline constexpr const char kOfxActionPurgeCaches[] = "OfxActionPurgeCaches";
inline constexpr const char kOfxActionSyncPrivateData[] = "OfxActionSyncPrivateData";
inline constexpr const char kOfxActionCreateInstance[] = "OfxActionCreateInstance";
inline constexpr const char kOfxActionDestroyInstance[] = "OfxActionDestroyInstance";
inline constexpr const char kOfxActionInstanceChanged[] = "OfxActionInstanceChanged";
inline constexpr const char kOfxActionBeginInstanceChanged[] = "OfxActionBeginInstanceChanged";
inline constexpr const char kOfxActionEndInstanceChanged[] = "OfxActionEndInstanceChanged";
inline constexpr const char kOfxActionBeginInstanceEdit[] = "OfxActionBeginInstanceEdit";
inline constexpr const char kOfxActionEndInstanceEdit[] = "OfxActionEndInstanceEdit";

// Generic properties.
inline constexpr const char kOfxPropAPIVersion[] = "OfxPropAPIVersion";
inline constexpr const char kOfxPropTime[] = "OfxPropTime";
inline constexpr const char kOfxPropIsInteractive[] = "OfxPropIsInteractive";
inline constexpr const char kOfxPluginPropFilePath[] = "OfxPluginPropFilePath";
// Holds the pointer a plug-in stores on an instance so it can find its own data again in later
// actions.
inline constexpr const char kOfxPropInstanceData[] = "OfxPropInstanceData";
inline constexpr const char kOfxPropType[] = "OfxPropType";
inline constexpr const char kOfxPropName[] = "OfxPropName";
inline constexpr const char kOfxPropVersion[] = "OfxPropVersion";
inline constexpr const char kOfxPropVersionLabel[] = "OfxPropVersionLabel";
inline constexpr const char kOfxPropPluginDescription[] = "OfxPropPluginDescription";
inline constexpr const char kOfxPropLabel[] = "OfxPropLabel";
inline constexpr const char kOfxPropShortLabel[] = "OfxPropShortLabel";
inline constexpr const char kOfxPropLongLabel[] = "OfxPropLongLabel";
// Its value is one of the three kOfxChange strings below, which tell whether a change came from
// the user, the plug-in or a change of time.
inline constexpr const char kOfxPropChangeReason[] = "OfxPropChangeReason";
inline constexpr const char kOfxPropEffectInstance[] = "OfxPropEffectInstance";
inline constexpr const char kOfxPropHostOSHandle[] = "OfxPropHostOSHandle";

// Values of kOfxPropChangeReason.
inline constexpr const char kOfxChangeUserEdited[] = "OfxChangeUserEdited";
inline constexpr const char kOfxChangePluginEdited[] = "OfxChangePluginEdited";
inline constexpr const char kOfxChangeTime[] = "OfxChangeTime";

// Values of kOfxPropType.
inline constexpr const char kOfxTypeImageEffectHost[] = "OfxTypeImageEffectHost";
// These name the kind of object a property set belongs to, so a handle's kind can be checked
// before it is used.
inline constexpr const char kOfxTypeImageEffect[] = "OfxTypeImageEffect";
inline constexpr const char kOfxTypeImageEffectInstance[] = "OfxTypeImageEffectInstance";
inline constexpr const char kOfxTypeParameter[] = "OfxTypeParameter";
inline constexpr const char kOfxTypeParameterInstance[] = "OfxTypeParameterInstance";
inline constexpr const char kOfxTypeClip[] = "OfxTypeClip";
inline constexpr const char kOfxTypeImage[] = "OfxTypeImage";
