// Shared pieces of the editor session tests (headless and on a private X server). The
// program's settings store and home folder live in a temporary folder for the whole run:
// the bundle's utilities read both from the environment when the bundle is first used.
#pragma once

#include <aex_sim/host.h>

#include <string>
#include <vector>

namespace aex_sim::testing {

// The host index of the parameter the effect described under name; -1 when none.
int param_index(const host& h, const std::string& name);

// The indices of the instance's parameters whose changed-value flag is set.
std::vector<int> changed_params(host& h, int instance);

}  // namespace aex_sim::testing
