// OpenFX host services: memory, multi-thread, message and interact suites.
#pragma once

#include <ofx/core.h>

#include <cstddef>

// Names under which the host hands out the four suite tables below.
inline constexpr const char kOfxMemorySuite[] = "OfxMemorySuite";
inline constexpr const char kOfxMultiThreadSuite[] = "OfxMultiThreadSuite";
inline constexpr const char kOfxMessageSuite[] = "OfxMessageSuite";
inline constexpr const char kOfxInteractSuite[] = "OfxInteractSuite";

extern "C" {

using OfxMutexHandle = struct OfxMutex*;
using OfxInteractHandle = struct OfxInteract*;

struct OfxMemorySuiteV1 {
  OfxStatus (*memoryAlloc)(void* handle, size_t nBytes, void** allocatedData);
  // Frees memory obtained from memoryAlloc.
  OfxStatus (*memoryFree)(void* allocatedData);
};

using OfxThreadFunctionV1 = void(unsigned int threadIndex, unsigned int threadMax, void* customArg);

struct OfxMultiThreadSuiteV1 {
  // The host calls func once for each index from 0 to threadMax minus 1, passing customArg
  // unchanged, and returns when every call has finished.
  OfxStatus (*multiThread)(OfxThreadFunctionV1 func, unsigned int nThreads, void* customArg);
  OfxStatus (*multiThreadNumCPUs)(unsigned int* nCPUs);
  OfxStatus (*multiThreadIndex)(unsigned int* threadIndex);
  int (*multiThreadIsSpawnedThread)(void);
  OfxStatus (*mutexCreate)(OfxMutexHandle* mutex, int lockCount);
  // Here const applies to the handle itself, not to the mutex it points to, so callers pass
  // handles as usual.
  OfxStatus (*mutexDestroy)(const OfxMutexHandle mutex);
  OfxStatus (*mutexLock)(const OfxMutexHandle mutex);
  OfxStatus (*mutexUnLock)(const OfxMutexHandle mutex);
  OfxStatus (*mutexTryLock)(const OfxMutexHandle mutex);
};

struct OfxMessageSuiteV1 {
  // format is a printf format, so text that may contain '%' has to be passed through "%s".
  // messageType is one of the kOfxMessage names below.
  OfxStatus (*message)(void* handle, const char* messageType, const char* messageId, const char* format, ...);
};

struct OfxInteractSuiteV1 {
  OfxStatus (*interactSwapBuffers)(OfxInteractHandle interactInstance);
  OfxStatus (*interactRedraw)(OfxInteractHandle interactInstance);
  OfxStatus (*interactGetPropertySet)(OfxInteractHandle interactInstance, OfxPropertySetHandle* property);
};

}  // extern "C"

// Each suite's size counts its function-pointer slots and catches a slot that was added or
// dropped.
static_assert(sizeof(OfxMemorySuiteV1) == 2 * sizeof(void*));
static_assert(sizeof(OfxMultiThreadSuiteV1) == 9 * sizeof(void*));
static_assert(sizeof(OfxMessageSuiteV1) == sizeof(void*));
static_assert(sizeof(OfxInteractSuiteV1) == 3 * sizeof(void*));

// Message types.
inline constexpr const char kOfxMessageFatal[] = "OfxMessageFatal";
inline constexpr const char kOfxMessageError[] = "OfxMessageError";
inline constexpr const char kOfxMessageMessage[] = "OfxMessageMessage";
inline constexpr const char kOfxMessageLog[] = "OfxMessageLog";
inline constexpr const char kOfxMessageQuestion[] = "OfxMessageQuestion";
inline constexpr const char kOfxMessageWarning[] = "OfxMessageWarning";
