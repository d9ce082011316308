// The host's suite broker (PICA): plug-ins acquire function tables by registered name and
// version and release each acquisition again.
#pragma once

#include <cstdint>

using SPErr = std::int32_t;
inline constexpr SPErr kSPNoError = 0;
inline constexpr SPErr kSPSuiteNotFoundError = 0x53214e46;  // 'S!NF'

struct SPBasicSuite {
  // On success *suite points at the function table; on failure it is left null.
  SPErr (*AcquireSuite)(const char* name, std::int32_t version, const void** suite);
  SPErr (*ReleaseSuite)(const char* name, std::int32_t version);
};
