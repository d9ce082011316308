// OpenFX parameter suite: parameter definition, values (variadic by parameter type) and keys.
#pragma once

#include <ofx/core.h>

// Name under which the host hands out the OfxParameterSuiteV1 table below.
inline constexpr const char kOfxParameterSuite[] = "OfxParameterSuite";

extern "C" {

using OfxParamHandle = struct OfxParamStruct*;
using OfxParamSetHandle = struct OfxParamSetStruct*;

// paramGetValue and friends take one pointer per dimension of the parameter's type
// (double*, int*, char** ...); paramSetValue takes the values themselves.
struct OfxParameterSuiteV1 {
  // paramType is one of the kOfxParamType strings below. propertySet receives the new parameter's
  // descriptor, where its default, range and hint are set.
  OfxStatus (*paramDefine)(OfxParamSetHandle paramSet, const char* paramType, const char* name,
                           OfxPropertySetHandle* propertySet);
  // Looks up a parameter of an instance by the name it was defined under.
  OfxStatus (*paramGetHandle)(OfxParamSetHandle paramSet, const char* name, OfxParamHandle* param,
                              OfxPropertySetHandle* propertySet);
  OfxStatus (*paramSetGetPropertySet)(OfxParamSetHandle paramSet, OfxPropertySetHandle* propHandle);
  OfxStatus (*paramGetPropertySet)(OfxParamHandle param, OfxPropertySetHandle* propHandle);
  // Variadic arguments carry no type, so the pointers must match the parameter's type exactly.
  // Integer, boolean and choice parameters take int*, double types take double*, and Double2D
  // takes two double*. A wrong pointer type makes the host write through the wrong type.
  OfxStatus (*paramGetValue)(OfxParamHandle paramHandle, ...);
  OfxStatus (*paramGetValueAtTime)(OfxParamHandle paramHandle, OfxTime time, ...);
  OfxStatus (*paramGetDerivative)(OfxParamHandle paramHandle, OfxTime time, ...);
  OfxStatus (*paramGetIntegral)(OfxParamHandle paramHandle, OfxTime time1, OfxTime time2, ...);
  // Values passed through "..." undergo default promotions. A float arrives as a double and a bool
  // or short as an int, so double types are set with doubles and integer types with ints.
  OfxStatus (*paramSetValue)(OfxParamHandle paramHandle, ...);
  OfxStatus (*paramSetValueAtTime)(OfxParamHandle paramHandle, OfxTime time, ...);
  OfxStatus (*paramGetNumKeys)(OfxParamHandle paramHandle, unsigned int* numberOfKeys);
  // nthKey ranges from 0 to one less than the count from paramGetNumKeys.
  OfxStatus (*paramGetKeyTime)(OfxParamHandle paramHandle, unsigned int nthKey, OfxTime* time);
  // The sign of direction selects the key before time, the key at time, or the key after time.
  OfxStatus (*paramGetKeyIndex)(OfxParamHandle paramHandle, OfxTime time, int direction, int* index);
  OfxStatus (*paramDeleteKey)(OfxParamHandle paramHandle, OfxTime time);
  OfxStatus (*paramDeleteAllKeys)(OfxParamHandle paramHandle);
  OfxStatus (*paramCopy)(OfxParamHandle paramTo, OfxParamHandle paramFrom, OfxTime dstOffset,
                         const OfxRangeD* frameRange);
  // paramEditBegin and paramEditEnd must be paired. They bracket a group of value changes that the
  // host treats as one edit.
  OfxStatus (*paramEditBegin)(OfxParamSetHandle paramSet, const char* name);
  OfxStatus (*paramEditEnd)(OfxParamSetHandle paramSet);
};

}  // extern "C"

// Eighteen function-pointer members, so the size counts the slots and catches one that was added
// or dropped.
static_assert(sizeof(OfxParameterSuiteV1) == 18 * sizeof(void*));

// Parameter types.
inline constexpr const char kOfxParamTypeInteger[] = "OfxParamTypeInteger";
inline constexpr const char kOfxParamTypeDouble[] = "OfxParamTypeDouble";
inline constexpr const char kOfxParamTypeBoolean[] = "OfxParamTypeBoolean";
// A choice parameter's value is an integer index into its list of options.
inline constexpr const char kOfxParamTypeChoice[] = "OfxParamTypeChoice";
// RGBA has four double components and RGB has three; each is read through one double* per
// component.
inline constexpr const char kOfxParamTypeRGBA[] = "OfxParamTypeRGBA";
inline constexpr const char kOfxParamTypeRGB[] = "OfxParamTypeRGB";
inline constexpr const char kOfxParamTypeDouble2D[] = "OfxParamTypeDouble2D";
inline constexpr const char kOfxParamTypeInteger2D[] = "OfxParamTypeInteger2D";
inline constexpr const char kOfxParamTypeDouble3D[] = "OfxParamTypeDouble3D";
inline constexpr const char kOfxParamTypeInteger3D[] = "OfxParamTypeInteger3D";
inline constexpr const char kOfxParamTypeString[] = "OfxParamTypeString";
inline constexpr const char kOfxParamTypeCustom[] = "OfxParamTypeCustom";
inline constexpr const char kOfxParamTypeGroup[] = "OfxParamTypeGroup";
inline constexpr const char kOfxParamTypePage[] = "OfxParamTypePage";
inline constexpr const char kOfxParamTypePushButton[] = "OfxParamTypePushButton";

// Parameter properties.
inline constexpr const char kOfxParamPropType[] = "OfxParamPropType";
inline constexpr const char kOfxParamPropScriptName[] = "OfxParamPropScriptName";
inline constexpr const char kOfxParamPropSecret[] = "OfxParamPropSecret";
// The standard spells this name so.
inline constexpr const char kOfxParamPropPersistant[] = "OfxParamPropPersistant";
inline constexpr const char kOfxParamPropEvaluateOnChange[] = "OfxParamPropEvaluateOnChange";
// The default has as many components as the parameter's type, for example two values for Double2D.
inline constexpr const char kOfxParamPropDefault[] = "OfxParamPropDefault";
inline constexpr const char kOfxParamPropMin[] = "OfxParamPropMin";
inline constexpr const char kOfxParamPropMax[] = "OfxParamPropMax";
// The display minimum and maximum only bound the slider. Values outside them but within Min and
// Max stay valid.
inline constexpr const char kOfxParamPropDisplayMin[] = "OfxParamPropDisplayMin";
inline constexpr const char kOfxParamPropDisplayMax[] = "OfxParamPropDisplayMax";
// Animates says whether the parameter may take keys; IsAnimating says whether it has any now.
inline constexpr const char kOfxParamPropAnimates[] = "OfxParamPropAnimates";
inline constexpr const char kOfxParamPropIsAnimating[] = "OfxParamPropIsAnimating";
inline constexpr const char kOfxParamPropHint[] = "OfxParamPropHint";
// Holds the name of the group parameter that this parameter sits under.
inline constexpr const char kOfxParamPropParent[] = "OfxParamPropParent";
inline constexpr const char kOfxParamPropEnabled[] = "OfxParamPropEnabled";
inline constexpr const char kOfxParamPropCanUndo[] = "OfxParamPropCanUndo";
