#include "editor_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace aex_sim::testing {
namespace {

// HOME and XDG_CONFIG_HOME point at a temporary folder from before the first test to after
// the last.
class home_folder : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "aex-editor-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    path = pattern;
    ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
    ::setenv("HOME", path.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};
const auto* const home = ::testing::AddGlobalTestEnvironment(new home_folder);

}  // namespace

int param_index(const host& h, const std::string& name) {
  const auto& d = h.described();
  for (std::size_t k = 0; k < d.size(); ++k) {
    if (d[k].name == name) return static_cast<int>(k) + 1;
  }
  return -1;
}

std::vector<int> changed_params(host& h, int instance) {
  std::vector<int> changed;
  for (int k = 1; k < h.param_count(); ++k) {
    if (h.param(instance, k).uu.change_flags & PF_ChangeFlag_CHANGED_VALUE) changed.push_back(k);
  }
  return changed;
}

void expect_context_released(host& h) {
  EXPECT_EQ(h.live_render_options(), 0u);
  EXPECT_EQ(h.live_receipts(), 0u);
  EXPECT_EQ(h.live_checkouts(), 0u);
  EXPECT_EQ(h.live_new_worlds(), 0u);
  EXPECT_EQ(h.live_effects(), 0u);
  EXPECT_EQ(h.handle_locks(), 0u);
  EXPECT_TRUE(h.suites_balanced());
  EXPECT_EQ(h.misuse(), 0u);
}

}  // namespace aex_sim::testing
