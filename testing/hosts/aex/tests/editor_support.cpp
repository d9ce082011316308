/*
 * Points HOME and XDG_CONFIG_HOME at one temporary folder for the whole test run, and gives
 * helpers that find a parameter's host index by its described name and list the parameters whose
 * changed-value flag is set.
 */
#include "editor_support.h"

#include <gtest/gtest.h>
#include <kv1_test_env.h>

#include <cstdlib>
#include <optional>

namespace aex_sim::testing {
namespace {

// HOME and XDG_CONFIG_HOME point at a temporary folder from before the first test to after
// the last.
class home_folder : public ::testing::Environment {
 public:
  void SetUp() override {
    folder.emplace();
    ::setenv("XDG_CONFIG_HOME", folder->path().c_str(), 1);
    ::setenv("HOME", folder->path().c_str(), 1);
  }
  void TearDown() override { folder.reset(); }
  std::optional<kv1::test::temp_folder> folder;
};
const auto* const home = ::testing::AddGlobalTestEnvironment(new home_folder);

}  // namespace

int param_index(const host& h, const std::string& name) {
  const auto& d = h.described();
  for (std::size_t k = 0; k < d.size(); ++k) {
    // Described entry k is host index k + 1, because host index 0 is the input layer.
    if (d[k].name == name) return static_cast<int>(k) + 1;
  }
  return -1;
}

std::vector<int> changed_params(host& h, int instance) {
  std::vector<int> changed;
  // Starts at 1 to skip the input layer and stops before param_count().
  for (int k = 1; k < h.param_count(); ++k) {
    if (h.param(instance, k).uu.change_flags & PF_ChangeFlag_CHANGED_VALUE) changed.push_back(k);
  }
  return changed;
}

}  // namespace aex_sim::testing
