#include <gtest/gtest.h>
#include <kv1/utils.h>
#include <kv1_test_env.h>
#include <os/log.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

// An address that no program takes is logged; one that is handed over is not.
TEST(OpenUrl, AnAddressThatCannotBeOpenedIsLogged) {
  kv1::test::temp_folder dir;
  kv1::cutils_mac utils(dir.path(), "com.korvane", "com.korvane.tavrinofx");
  // A stand-in opener that takes every address and does nothing with it.
  const std::string bin = dir / "bin";
  std::filesystem::create_directory(bin);
  std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nexit 0\n";
  ::chmod((bin + "/xdg-open").c_str(), 0755);

  std::vector<std::string> logged;
  kv1::sys::set_log_sink([&](os_log_type_t, const std::string& line) { logged.push_back(line); });
  struct row {
    std::string path_variable, address;
    bool fails;
  };
  const row rows[] = {
      {bin, "https://example.test/manual", false},
      {dir / "empty", "https://example.test/manual", true},  // no opener on PATH
      {bin, "-h", true},                                     // refused: it would be an option
      {bin, "", true},
  };
  for (const row& r : rows) {
    kv1::test::scoped_env path("PATH", r.path_variable);
    logged.clear();
    utils.open_url(r.address);
    if (r.fails) {
      EXPECT_EQ(logged, std::vector<std::string>{"Opening \"" + r.address + "\" failed."}) << r.address;
    } else {
      EXPECT_TRUE(logged.empty()) << r.address;
    }
  }
  kv1::sys::set_log_sink({});
}

}  // namespace
