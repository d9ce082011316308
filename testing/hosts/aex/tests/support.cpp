#include "support.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

extern char** environ;

namespace aex_sim::testing {

// EXPECT records a failed set-up without aborting construction; the test then goes on with the
// host as it is.
session::session(const std::string& bundle, host_mode mode) : h(bundle, mode) {
  EXPECT_EQ(h.global_setup(), PF_Err_NONE);
  EXPECT_EQ(h.params_setup(), PF_Err_NONE);
}

session::~session() {
  // Suites are offered again first, so a test that withheld one does not make global set-down
  // fail.
  h.offer_all_suites();
  EXPECT_EQ(h.global_setdown(), PF_Err_NONE);
  EXPECT_TRUE(h.suites_balanced()) << "a suite was acquired and never released";
  EXPECT_EQ(h.misuse(), 0u) << "the effect passed back something the host never gave it";
  EXPECT_EQ(h.live_effects(), 0u);
  EXPECT_EQ(h.live_streams(), 0u);
  EXPECT_EQ(h.live_aegp_worlds(), 0u);
}

int run_program(const std::vector<std::string>& argv) {
  // Helpers shared by the simulated-host tests. A session loads the bundle with global and
  // parameter set-up when it is built, and on destruction does global set-down and checks that
  // nothing lent to the effect is still held. The remaining functions spawn programs, read files,
  // name per-test temporary files, check that a command gave back what the host lent it, and
  // overwrite an instance's stored state.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // posix_spawn needs a null-terminated argument array; args[0] is used as a path, with no PATH
  // search.
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  // A child that did not exit normally, such as one killed by a signal, counts as -1.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string temp_path(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "aex";
  // Slashes from parameterised test names are replaced so the name stays a single path component.
  for (char& c : test) {
    if (c == '/') c = '_';
  }
  // The process id keeps parallel test processes apart, e.g.
  // /tmp/aexsim-4242-SequenceData.X-out.png.
  return std::string(dir != nullptr ? dir : "/tmp") + "/aexsim-" + std::to_string(getpid()) + "-" + test +
         "-" + name;
}

const char* mode_name(host_mode mode) {
  return mode == host_mode::premiere ? "ppro" : mode == host_mode::after_effects ? "ae" : "other";
}

void expect_context_released(host& h) {
  EXPECT_EQ(h.live_render_options(), 0u);
  EXPECT_EQ(h.live_receipts(), 0u);
  EXPECT_EQ(h.live_checkouts(), 0u);
  EXPECT_EQ(h.live_new_worlds(), 0u);
  EXPECT_EQ(h.live_effects(), 0u);
  EXPECT_EQ(h.live_streams(), 0u) << "a parameter stream was kept";
  EXPECT_EQ(h.live_command_worlds(), 0u) << "an AEGP world made for the command was kept";
  EXPECT_EQ(h.handle_locks(), 0u) << "the sequence handle stayed locked";
  EXPECT_TRUE(h.suites_balanced());
  EXPECT_EQ(h.misuse(), 0u);
}

std::vector<std::uint8_t> spoil_sequence(host& h, int instance) {
  std::vector<std::uint8_t> spoiled = h.sequence_bytes(instance);
  // The header is kept; data no longer than a header is stored back unchanged.
  if (spoiled.size() > sequence::header_size) {
    std::fill(spoiled.begin() + sequence::header_size, spoiled.end(), std::uint8_t{0xAB});
  }
  h.replace_sequence(instance, spoiled);
  return spoiled;
}

}  // namespace aex_sim::testing
