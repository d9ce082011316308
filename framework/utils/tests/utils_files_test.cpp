/*
 * Tests folder creation, listing, entry kinds, the common directory and the fixed platform values
 * of the utilities object, all against real folders inside a temporary folder. Cases that depend
 * on the umask set it for their duration. Logging cases catch lines through a log sink.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <kv1/utils.h>
#include <kv1_test_env.h>
#include <os/log.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "utils_internal.h"

namespace {

using names = std::vector<std::string>;

names sorted(names v) {
  std::sort(v.begin(), v.end());
  return v;
}

mode_t current_umask() {
  // The umask can only be read by setting it, so a value is set and the old one is put back at
  // once.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// Sets the process's umask for a test and puts the old one back.
struct scoped_umask {
  mode_t old;
  explicit scoped_umask(mode_t mask) : old(::umask(mask)) {}
  ~scoped_umask() { ::umask(old); }
};

struct folders : ::testing::Test {
  kv1::test::temp_folder dir;
  kv1::cutils_mac utils{dir.path(), "com.korvane", "com.korvane.tavrinofx"};
};

TEST_F(folders, CreateDirFollowsTheUmaskAndNeverLetsOthersWrite) {
  // Each pair is a umask and the mode it leaves from 0775: 022 clears write for group and others,
  // 077 leaves the owner only, and 0 and 002 change nothing.
  const std::pair<mode_t, mode_t> cases[] = {{022, 0755}, {077, 0700}, {0, 0775}, {002, 0775}};
  int n = 0;
  for (const auto& [mask, expected] : cases) {
    scoped_umask set(mask);
    const std::string path = dir / ("d" + std::to_string(n++));
    ASSERT_TRUE(utils.create_dir(path));
    // Also checks that create_dir does not change the umask itself.
    EXPECT_EQ(current_umask(), mask) << "the call leaves the umask alone";
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, expected) << std::oct << mask;
  }
}

TEST_F(folders, CreateDirMakesOneLevelOnly) {
  EXPECT_FALSE(utils.create_dir(""));
  // No parents are created: a missing middle folder fails and leaves nothing behind.
  EXPECT_FALSE(utils.create_dir(dir / "missing/child"));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  ASSERT_TRUE(utils.create_dir(dir / "once"));
  { std::ofstream(dir / "once/keep") << "x"; }
  // Creating fails on an existing folder, and its contents are kept.
  EXPECT_FALSE(utils.create_dir(dir / "once")) << "an existing folder is a failure";
  EXPECT_TRUE(std::filesystem::exists(dir / "once/keep"));
}

TEST_F(folders, ListDirSortsEntriesIntoFoldersAndFiles) {
  const std::string root = dir / "presets";
  ASSERT_TRUE(utils.create_dir(root));
  ASSERT_TRUE(utils.create_dir(root + "/sub"));
  { std::ofstream(root + "/.hidden") << "x"; }
  { std::ofstream(root + "/look.json") << "{}"; }
  // A link to a folder, to show that links are not followed when sorting entries.
  std::filesystem::create_symlink(root + "/sub", root + "/link-to-sub");

  names dirs, files;
  ASSERT_TRUE(utils.list_dir(root, &dirs, &files, false));
  // "." and ".." are listed, and hidden entries are kept.
  EXPECT_EQ(sorted(dirs), (names{".", "..", "sub"}));
  // The link is a file because its own type is reported, not its target's.
  EXPECT_EQ(sorted(files), (names{".hidden", "link-to-sub", "look.json"}));

  ASSERT_TRUE(utils.list_dir(root, &dirs, &files, true));
  EXPECT_EQ(sorted(dirs), (names{root + "/.", root + "/..", root + "/sub"}));
  EXPECT_EQ(sorted(files), (names{root + "/.hidden", root + "/link-to-sub", root + "/look.json"}));

  // A trailing separator is kept and doubled in full names.
  ASSERT_TRUE(utils.list_dir(root + "/", nullptr, &files, true));
  // Full names are the given path plus "/", so the trailing separator appears twice.
  EXPECT_EQ(sorted(files), (names{root + "//.hidden", root + "//link-to-sub", root + "//look.json"}));

  // One output alone; the other kind is dropped, earlier contents are replaced.
  dirs = {"stale"};
  // With files null, file entries are dropped; the stale folder entry is replaced, not appended
  // to.
  ASSERT_TRUE(utils.list_dir(root, &dirs, nullptr, false));
  EXPECT_EQ(sorted(dirs), (names{".", "..", "sub"}));
}

TEST_F(folders, ListDirFailures) {
  names dirs{"stale"}, files{"stale"};
  EXPECT_FALSE(utils.list_dir("", &dirs, &files, false));
  EXPECT_FALSE(utils.list_dir(dir.path(), nullptr, nullptr, false));
  // A missing folder fails and clears both outputs, which held "stale".
  EXPECT_FALSE(utils.list_dir(dir / "missing", &dirs, &files, false));
  EXPECT_TRUE(dirs.empty());
  EXPECT_TRUE(files.empty());
  { std::ofstream(dir / "plain") << "x"; }
  // A plain file cannot be opened as a folder, so the listing fails.
  EXPECT_FALSE(utils.list_dir(dir / "plain", &dirs, &files, false));
}

// A listing that fails says which folder and why, once; one that succeeds says nothing.
TEST_F(folders, ListDirLogsWhatFailed) {
  std::vector<std::string> logged;
  // The sink is reset at the end; the test uses only EXPECT, so the end is always reached.
  kv1::sys::set_log_sink([&](os_log_type_t, const std::string& line) { logged.push_back(line); });
  { std::ofstream(dir / "plain") << "x"; }
  struct row {
    std::string path;
    const char* logged;  // nullptr: nothing
  };
  // Failure messages are the system's text for errno. Listing the existing folder logs nothing.
  const row rows[] = {
      {dir / "missing", "No such file or directory"},
      {dir / "plain", "Not a directory"},
      {dir.path(), nullptr},
  };
  for (const row& r : rows) {
    logged.clear();
    names files;
    EXPECT_EQ(utils.list_dir(r.path, nullptr, &files, false), r.logged == nullptr) << r.path;
    if (r.logged == nullptr) {
      EXPECT_TRUE(logged.empty()) << r.path;
    } else {
      EXPECT_EQ(logged, names{"Listing the folder \"" + r.path + "\" failed: " + r.logged}) << r.path;
    }
  }
  kv1::sys::set_log_sink({});
}

TEST_F(folders, EntryTypeIsFoundWhereTheFileSystemReportsNone) {
  ASSERT_TRUE(utils.create_dir(dir / "sub"));
  { std::ofstream(dir / "file") << "x"; }
  std::filesystem::create_symlink(dir / "sub", dir / "link");
  // The folder is opened as a descriptor because entry_is_folder stats names relative to it.
  const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  // DT_UNKNOWN cases go through a stat that does not follow links, so "link" is not a folder and
  // the missing "gone" is false; reported types are answered without reading the disk.
  const std::tuple<const char*, unsigned char, bool> cases[] = {
      {"sub", DT_UNKNOWN, true},   {"file", DT_UNKNOWN, false}, {"link", DT_UNKNOWN, false},
      {"gone", DT_UNKNOWN, false}, {"sub", DT_DIR, true},       {"file", DT_REG, false},
      {"link", DT_LNK, false}};
  for (const auto& [name, type, is_folder] : cases) {
    EXPECT_EQ(kv1::detail::entry_is_folder(fd, name, type), is_folder) << name << " " << int(type);
  }
  ::close(fd);
}

TEST(CommonDirectory, IsTheVendorFolderInTheHomeFolder) {
  kv1::test::temp_folder dir;
  kv1::cutils_mac utils(dir.path(), "com.korvane", "com.korvane.tavrinofx");
  {
    kv1::test::scoped_env home("HOME", dir.path());
    // The folder is created by the first call; the second returns the same path although it
    // already exists.
    EXPECT_EQ(utils.get_common_directory(), dir / "Korvane");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Korvane"));
    EXPECT_EQ(utils.get_common_directory(), dir / "Korvane") << "also when it exists";
  }
  {
    kv1::test::scoped_env home("HOME", dir.path() + "/");
    // A trailing separator on HOME gives the same path.
    EXPECT_EQ(utils.get_common_directory(), dir / "Korvane");
  }
  {
    // A home folder that does not exist: the path still comes back, nothing is created.
    kv1::test::scoped_env home("HOME", dir / "nobody");
    // The path is returned, but nothing is made because creation makes one level only.
    EXPECT_EQ(utils.get_common_directory(), dir / "nobody/Korvane");
    EXPECT_FALSE(std::filesystem::exists(dir / "nobody"));
  }
}

TEST(PathSeparatorAndScale, AreConstant) {
  kv1::test::temp_folder dir;
  kv1::cutils_mac utils(dir.path(), "com.korvane", "com.korvane.tavrinofx");
  EXPECT_EQ(utils.get_path_separator(), "/");
  // The separator is returned by reference to one lasting string, so both calls give the same
  // address.
  EXPECT_EQ(&utils.get_path_separator(), &utils.get_path_separator());
  EXPECT_EQ(utils.get_dpi_scale(), 1.0);
}

}  // namespace
