#include <gtest/gtest.h>
#include <kv1/sys/workspace.h>
#include <kv1_test_env.h>
#include <kv1_test_files.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// A stand-in xdg-open on PATH that records its arguments, one per line.
struct fake_opener {
  kv1::test::temp_folder dir;
  std::string record = dir / "args.txt";
  kv1::test::scoped_env path{"PATH", dir.path()};

  fake_opener() {
    const std::string script = dir / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << record
                          << ".part\n/bin/mv " << record << ".part " << record << "\n";
    ::chmod(script.c_str(), 0755);
  }

  // The recorded arguments once the opener has run; empty after a few seconds without.
  std::string wait_for_record() const {
    for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return kv1::test::read_text(record);
  }
};

TEST(Workspace, AddressReachesTheOpenerAsOneArgumentWithoutAShell) {
  fake_opener opener;
  const std::string canary = opener.dir / "canary";
  const std::string address = "https://example.test/a?b=1&c=2;touch " + canary + " $(touch " + canary +
                              ") `touch " + canary + "` 'q\" %s";
  ASSERT_TRUE(kv1::sys::open_address(address));
  EXPECT_EQ(opener.wait_for_record(), address + "\n");
  EXPECT_FALSE(std::filesystem::exists(canary));
}

TEST(Workspace, OpenerIsDetachedAndLeavesNoChildBehind) {
  fake_opener opener;
  ASSERT_TRUE(kv1::sys::open_address("/some/file path.pdf"));
  EXPECT_EQ(opener.wait_for_record(), "/some/file path.pdf\n");
  // Neither the intermediate process nor the opener is ours to reap.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(Workspace, RefusedAddressesStartNothing) {
  fake_opener opener;
  for (const std::string& address : std::vector<std::string>{std::string(), std::string("-h"),
                                                             std::string("--help"), std::string("a\0b", 3)}) {
    EXPECT_FALSE(kv1::sys::open_address(address)) << address;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(std::filesystem::exists(opener.record));
}

TEST(Workspace, MissingProgramReportsFalse) {
  kv1::test::temp_folder empty;
  kv1::test::scoped_env path("PATH", empty.path());
  EXPECT_FALSE(kv1::sys::open_address("https://example.test/"));
  EXPECT_FALSE(kv1::sys::spawn_detached(empty / "nothing-here", {}));
  // Found, but the system cannot start it: reported by the started process before it ends.
  const std::string broken = empty / "broken";
  std::ofstream(broken) << "#!" << empty.path() << "/no-interpreter\n";
  ::chmod(broken.c_str(), 0755);
  EXPECT_FALSE(kv1::sys::spawn_detached(broken, {}));
}

}  // namespace
