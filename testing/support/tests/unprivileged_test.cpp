// The child that runs a permission fault's write: without root, and only its answer returns.
#include <kv1_test_env.h>
#include <kv1_test_unprivileged.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace kv1::test {
namespace {

TEST(RunUnprivileged, TheChildHasNoRootAndHandsBackItsAnswer) {
  // As root the child should run as nobody_uid, otherwise as this process's effective user; 7
  // returns only when both its real and effective ids match that.
  const uid_t expected = running_as_root() ? nobody_uid : ::geteuid();
  EXPECT_EQ(run_unprivileged([&] { return ::geteuid() == expected && ::getuid() == expected ? 7 : 1; }), 7);
  // The child answers 0 only when setuid(0) fails, that is, when it cannot take root back.
  EXPECT_EQ(run_unprivileged([] { return ::setuid(0) == 0 ? 1 : 0; }), 0) << "root came back";
}

TEST(RunUnprivileged, AFileOnlyItsOwnerMayWriteIsClosedToTheChild) {
  temp_folder dir;
  const std::string mine = dir / "mine";
  { std::ofstream(mine) << "x"; }
  ::chmod(mine.c_str(), 0644);
  const std::string given = dir / "given";
  { std::ofstream(given) << "x"; }
  ASSERT_TRUE(give_to_unprivileged(dir.path()));
  ASSERT_TRUE(give_to_unprivileged(given));
  const int result = run_unprivileged([&] {
    const bool own_writable = ::access(given.c_str(), W_OK) == 0;
    const bool others_writable = ::access(mine.c_str(), W_OK) == 0;
    // Bit 1 reports the given file as writable and bit 2 reports root's file, so 3 means both and
    // 1 only the given one.
    return (own_writable ? 1 : 0) | (others_writable ? 2 : 0);
  });
  if (running_as_root()) {
    EXPECT_EQ(result, 1) << "the child writes what it was given and nothing of root's";
  } else {
    EXPECT_EQ(result, 3) << "without root the child is this process's own user";
  }
}

TEST(RunUnprivileged, FailuresOfTheChildAreNotAnswers) {
  EXPECT_EQ(run_unprivileged([]() -> int { throw std::runtime_error("x"); }), unprivileged_run_failed);
  // An answer of 251 comes back as unprivileged_run_failed, just as a throw does, so answers must
  // avoid that value.
  EXPECT_EQ(run_unprivileged([] { return 251; }), unprivileged_run_failed);
  EXPECT_EQ(run_unprivileged([] { return 0; }), 0);
}

}  // namespace
}  // namespace kv1::test
