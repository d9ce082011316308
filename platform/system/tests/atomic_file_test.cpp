/*
 * Tests write_file_atomically and the settings store that writes through it. A table of situations
 * checks each write's result, error text, logged error, folder listing and the names of temporary
 * files. It covers links, long names, refused non-regular targets, missing folders and size-limit
 * failures. Other tests cover German messages, files the caller may not write (also as root,
 * through a forked ordinary user), writers killed at a given stage, the removal of stale
 * temporaries, and device nodes. The stage hooks read the globals seen_temps, watched_folder and
 * kill_at, so each test sets these before a write and clears its hook afterwards.
 */
#include <fcntl.h>
#include <grp.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <kv1/sys/atomic_file.h>
#include <kv1/sys/user_defaults.h>
#include <kv1/sys/utf8.h>
#include <kv1_test_env.h>
#include <kv1_test_files.h>
#include <os/log.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string_view>
#include <system_error>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using kv1::sys::write_file_atomically;
using kv1::sys::atomic_file_testing::stage;
using kv1::test::read_text;
using kv1::test::write_text;
using ::testing::HasSubstr;

// The names are sorted so that listings taken before and after a write can be compared whatever
// order the directory returns them in.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A name counts as a writer's temporary file whenever it contains the ".kv1tmp-" marker anywhere.
bool is_temp_name(const std::string& name) { return name.find(".kv1tmp-") != std::string::npos; }

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// The umask can only be read by setting it, so 022 is set briefly and the old mask is put back at
// once; with umask 077 this returns 077.
mode_t current_umask() {
  const mode_t m = ::umask(022);
  ::umask(m);
  return m;
}

// Probes whether the folder's file system supports O_TMPFILE, so that the kill test knows whether
// an unnamed temporary file was really used.
bool unnamed_files_work(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Temporary names seen while a write had its file named.
std::vector<std::string> seen_temps;
std::string watched_folder;
// The walk is recursive because a link can put the real file, and so its temporary, in a
// subfolder; a successful case must see exactly one name.
void record_temps(stage s) {
  if (s != stage::temp_named) return;
  for (const auto& e : fs::recursive_directory_iterator(watched_folder)) {
    const std::string name = e.path().filename().string();
    if (is_temp_name(name)) seen_temps.push_back(name);
  }
}

class captured_log {
 public:
  // Only error-level lines are kept, since a failed write must log exactly one error; the
  // destructor restores the default sink.
  captured_log() {
    kv1::sys::set_log_sink([this](os_log_type_t type, const std::string& s) {
      if (type == OS_LOG_TYPE_ERROR) lines.push_back(s);
    });
  }
  ~captured_log() { kv1::sys::set_log_sink({}); }
  std::vector<std::string> lines;
};

struct writer_case {
  const char* name;
  // Builds the situation in `dir` and returns the path to write.
  std::function<std::string(const kv1::test::temp_folder& dir)> setup;
  bool succeeds;
  const char* reason;  // part of the message when it fails
  // Checks what is at the path afterwards (the new text is "new contents").
  std::function<void(const kv1::test::temp_folder& dir, const std::string& path)> check;
  // When set, the loop below lowers RLIMIT_FSIZE to 4096 bytes and writes more than 1 MiB, so the
  // write fails with "File too large".
  bool small_file_size_limit = false;
};

const std::string new_text = "new contents\n";

// lstat is used so that a link left at the path fails the regular-file check; the mode is masked
// to 07777 so that setuid and sticky bits count as well.
void expect_new_regular(const std::string& path, mode_t mode) {
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
  EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
  EXPECT_EQ(st.st_mode & 07777, mode) << path;
  EXPECT_EQ(read_text(path), new_text);
}

void expect_link_to(const std::string& link, const std::string& target) {
  struct stat st {};
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << link << " is no longer a link";
  EXPECT_EQ(fs::read_symlink(link).string(), target);
}

// Checks that /dev/null is still the same character device node, with the device number that
// makedev(1, 3) builds.
void expect_dev_null_intact() {
  struct stat st {};
  ASSERT_EQ(::lstat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/null was replaced";
  EXPECT_EQ(st.st_rdev, makedev(1, 3));
}

TEST(AtomicFile, WriterCases) {
  // A new file is expected to get 0666 minus the umask; with umask 022 that is 0644.
  const mode_t fresh = 0666 & ~current_umask();
  const std::string long_ascii(250, 'a');
  // 250 bytes: "x", 124 two-byte characters, "y"; a cut at an even length splits one.
  std::string long_utf8 = "x";
  while (long_utf8.size() < 249) long_utf8 += "\xC3\xA9";
  // The loop stops at 249 because the size stays odd (1, 3, …, 249), giving 124 pairs; with "y"
  // the name is 250 bytes.
  long_utf8 += "y";

  const writer_case cases[] = {
      {"new file", [](auto& d) { return d / "new.cube"; }, true, "",
       [&](auto&, auto& p) { expect_new_regular(p, fresh); }},
      {"existing file keeps its permission bits",
       [](auto& d) {
         write_text(d / "old.cube", "old");
         ::chmod((d / "old.cube").c_str(), 0604);
         return d / "old.cube";
       },
       true, "", [](auto&, auto& p) { expect_new_regular(p, 0604); }},
      {"link is followed and stays a link",
       [](auto& d) {
         write_text(d / "real.cube", "old");
         ::chmod((d / "real.cube").c_str(), 0640);
         fs::create_symlink("real.cube", d / "link.cube");
         return d / "link.cube";
       },
       true, "",
       [](auto& d, auto& p) {
         expect_link_to(p, "real.cube");
         expect_new_regular(d / "real.cube", 0640);
       }},
      {"chain of links into another folder",
       [](auto& d) {
         fs::create_directory(d / "sub");
         write_text(d / "sub/real.cube", "old");
         fs::create_symlink("sub/real.cube", d / "second.cube");
         // The first link is absolute and points at a relative one, so both hops must be resolved;
         // the check also verifies that no temporary is left in sub.
         fs::create_symlink(d / "second.cube", d / "first.cube");
         return d / "first.cube";
       },
       true, "",
       [&](auto& d, auto& p) {
         expect_link_to(p, d / "second.cube");
         expect_link_to(d / "second.cube", "sub/real.cube");
         expect_new_regular(d / "sub/real.cube", fresh);
         EXPECT_EQ(names_in(d / "sub"), std::vector<std::string>{"real.cube"});
       }},
      {"dangling link creates its target",
       [](auto& d) {
         // The target does not exist yet, so the write creates target.cube with fresh permissions
         // and leaves the link in place.
         fs::create_symlink("target.cube", d / "dangling.cube");
         return d / "dangling.cube";
       },
       true, "",
       [&](auto& d, auto& p) {
         expect_link_to(p, "target.cube");
         expect_new_regular(d / "target.cube", fresh);
       }},
      {"250-byte name", [&](auto& d) { return d / long_ascii; }, true, "",
       [&](auto&, auto& p) { expect_new_regular(p, fresh); }},
      {"250-byte name of two-byte characters",
       [&](auto& d) {
         // A temporary name built from this 250-byte name has to be shortened to NAME_MAX, and the
         // loop at the end checks that no two-byte character was split.
         write_text(d / long_utf8, "old");
         return d / long_utf8;
       },
       true, "", [&](auto&, auto& p) { expect_new_regular(p, fresh); }},
      {"FIFO is refused",
       [](auto& d) {
         ::mkfifo((d / "pipe.cube").c_str(), 0644);
         return d / "pipe.cube";
       },
       false, "not a regular file", [](auto&, auto& p) { EXPECT_TRUE(S_ISFIFO(mode_of(p))); }},
      {"link to a FIFO is refused",
       [](auto& d) {
         ::mkfifo((d / "pipe").c_str(), 0644);
         fs::create_symlink("pipe", d / "pipe.3dl");
         return d / "pipe.3dl";
       },
       false, "not a regular file",
       [](auto& d, auto& p) {
         expect_link_to(p, "pipe");
         EXPECT_TRUE(S_ISFIFO(mode_of(d / "pipe")));
       }},
      {"folder is refused",
       [](auto& d) {
         fs::create_directory(d / "dir.cube");
         return d / "dir.cube";
       },
       false, "not a regular file", [](auto&, auto& p) { EXPECT_TRUE(fs::is_directory(p)); }},
      {"/dev/null is refused", [](auto&) { return std::string("/dev/null"); }, false, "not a regular file",
       [](auto&, auto&) { expect_dev_null_intact(); }},
      {"link to /dev/null is refused",
       [](auto& d) {
         fs::create_symlink("/dev/null", d / "null.cube");
         return d / "null.cube";
       },
       false, "not a regular file",
       [](auto&, auto& p) {
         expect_link_to(p, "/dev/null");
         expect_dev_null_intact();
       }},
      {"missing folder", [](auto& d) { return d / "missing/x.cube"; }, false, "No such file or directory",
       [](auto& d, auto&) { EXPECT_FALSE(fs::exists(d / "missing")); }},
      {"write error keeps the previous file",
       [](auto& d) {
         // This is the size-limit case, marked by the trailing true; the old contents must survive
         // the failed write.
         write_text(d / "big.cube", "old");
         return d / "big.cube";
       },
       false, "File too large", [](auto&, auto& p) { EXPECT_EQ(read_text(p), "old"); }, true},
  };

  for (const writer_case& c : cases) {
    SCOPED_TRACE(c.name);
    kv1::test::temp_folder dir;
    const std::string path = c.setup(dir);
    // The contents are taken before the write so that a failed write on a regular file can be
    // shown to have left them alone.
    const std::string before = read_text(path);
    const auto names_before = names_in(dir.path());

    captured_log log;
    watched_folder = dir.path();
    seen_temps.clear();
    kv1::sys::atomic_file_testing::set_stage_hook(record_temps);
    std::string text = new_text;
    // 1 << 20 extra bytes exceed the 4096-byte limit set below, forcing a write error partway
    // through.
    if (c.small_file_size_limit) text.append(1 << 20, '#');
    rlimit old_limit{};
    // SIGXFSZ is ignored so that passing the limit makes the write fail with EFBIG instead of
    // killing the test; both the limit and the handler are restored before any expectation runs.
    auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    if (c.small_file_size_limit) {
      rlimit small = old_limit;
      small.rlim_cur = 4096;
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    // The sentinel shows whether a successful write touched the error string.
    std::string error = "untouched";
    const bool ok = write_file_atomically(path, text, &error);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    kv1::sys::atomic_file_testing::set_stage_hook(nullptr);

    EXPECT_EQ(ok, c.succeeds);
    if (c.succeeds) {
      EXPECT_EQ(seen_temps.size(), 1u);
      EXPECT_EQ(error, "untouched");
      EXPECT_TRUE(log.lines.empty());
    } else {
      EXPECT_THAT(error, HasSubstr(path));
      EXPECT_THAT(error, HasSubstr(c.reason));
      // A failure must log exactly one error line, equal to the message handed back.
      EXPECT_EQ(log.lines, std::vector<std::string>{error});
      // A failed write must leave the folder's listing exactly as it was, with no temporary and no
      // new file.
      EXPECT_EQ(names_in(dir.path()), names_before) << "a failed write changed the folder";
      if (fs::is_regular_file(path)) {
        EXPECT_EQ(read_text(path), before);
      }
    }
    c.check(dir, path);
    // Every temporary name must fit NAME_MAX, start with a dot so it stays hidden, and be valid
    // UTF-8.
    for (const std::string& temp : seen_temps) {
      EXPECT_LE(temp.size(), std::size_t{NAME_MAX}) << temp;
      EXPECT_EQ(temp.front(), '.');
      EXPECT_TRUE(kv1::sys::is_valid_utf8(temp)) << "a character was cut: " << temp;
    }
    // Whether the write succeeded or failed, no temporary may remain under the folder's top level.
    for (const std::string& name : names_in(dir.path()))
      EXPECT_FALSE(is_temp_name(name)) << "left behind: " << name;
  }
}

// Every reason the writer can give, in the English words it logs them with.
constexpr std::string_view every_reason[] = {
    "no file name given",
    "following the symbolic link failed",
    "it is not a regular file",
    "opening its folder failed",
    "the existing file may not be written",
    "examining the existing file failed",
    "setting the permissions of the temporary file failed",
    "writing failed",
    "syncing to disk failed",
    "creating a temporary file failed",
    "closing the temporary file failed",
    "renaming the temporary file into place failed",
};

// The German words are found by the English ones: a reason without an entry would reach a
// German user in English.
TEST(AtomicFile, EveryReasonHasItsGermanWords) {
  using kv1::sys::atomic_file_testing::german_reason;
  // A German text seen before makes insert() return false, which flags two reasons that read
  // alike.
  std::set<std::string_view> german_words;
  for (const std::string_view reason : every_reason) {
    const std::string_view german = german_reason(reason);
    EXPECT_FALSE(german.empty()) << "no German words for: " << reason;
    EXPECT_NE(german, reason);
    EXPECT_TRUE(german.empty() || german_words.insert(german).second) << "two reasons read alike: " << german;
  }
  // A reason the writer never gives has no translation and yields an empty view.
  EXPECT_TRUE(german_reason("a reason the writer never gives").empty());
}

// The failures a test can bring about, asked for in German: the message is German throughout
// but for the system's error text, and the log keeps the English one.
TEST(AtomicFile, AFailureIsToldInTheLanguageAskedFor) {
  // Each case pairs a situation with its English reason, the expected German text and the errno
  // whose system text ends both messages.
  const struct {
    const char* name;
    std::function<std::string(const kv1::test::temp_folder& dir)> setup;
    std::string english, german;
    int error;  // the system's error, 0 for none
  } cases[] = {
      {"no name", [](auto&) { return std::string(); }, "no file name given", "kein Dateiname angegeben", 0},
      {"links in a loop",
       [](auto& d) {
         fs::create_symlink("b.cube", d / "a.cube");
         fs::create_symlink("a.cube", d / "b.cube");
         return d / "a.cube";
       },
       "following the symbolic link failed", "dem symbolischen Link lie\xC3\x9F sich nicht folgen", ELOOP},
      {"folder",
       [](auto& d) {
         fs::create_directory(d / "dir.cube");
         return d / "dir.cube";
       },
       "it is not a regular file", "es ist keine gew\xC3\xB6hnliche Datei", 0},
      {"missing folder", [](auto& d) { return d / "missing/x.cube"; }, "opening its folder failed",
       "ihr Ordner lie\xC3\x9F sich nicht \xC3\xB6""ffnen", ENOENT},
      {"name too long", [](auto& d) { return d / std::string(NAME_MAX + 1, 'n'); },
       "examining the existing file failed", "die vorhandene Datei lie\xC3\x9F sich nicht pr\xC3\xBC""fen",
       ENAMETOOLONG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kv1::test::temp_folder dir;
    const std::string path = c.setup(dir);
    // The system text is ": " plus the generic category's message, or nothing when error is 0;
    // ENOENT gives ": No such file or directory".
    const std::string system = c.error != 0 ? ": " + std::error_code(c.error, std::generic_category()).message() : "";
    captured_log log;
    std::string error;
    // The fifth argument asks for German; the returned message is German apart from the system's
    // error text.
    EXPECT_FALSE(write_file_atomically(path, new_text, &error, 0666, "de"));
    EXPECT_EQ(error, "\"" + path + "\" konnte nicht geschrieben werden: " + c.german + system);
    // The log always keeps the English wording, whatever language the caller asked for.
    EXPECT_EQ(log.lines, std::vector<std::string>{"Could not write \"" + path + "\": " + c.english + system});
    EXPECT_EQ(kv1::sys::atomic_file_testing::german_reason(c.english), c.german);
  }
}

// Root may write any file: then the write runs in a child process as an ordinary user.
TEST(AtomicFile, ExistingFileTheCallerMayNotWriteIsKept) {
  kv1::test::temp_folder dir;
  const std::string path = dir / "locked.cube";
  write_text(path, "old");
  ::chmod(path.c_str(), 0444);
  // An attempt counts only when the write fails and the reason is "Permission denied"; a failure
  // for any other reason does not.
  auto attempt = [&] {
    std::string error;
    return !write_file_atomically(path, new_text, &error) &&
           error.find("Permission denied") != std::string::npos;
  };
  if (::geteuid() != 0) {
    EXPECT_TRUE(attempt());
  } else {
    constexpr uid_t nobody = 65534;
    // The folder is handed to that user as well, so the child can write there and only the file's
    // 0444 bits refuse the write.
    ASSERT_EQ(::chown(dir.path().c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Supplementary groups and the group are dropped before the user ID, since after setuid the
      // process may no longer change them; exit 2 marks a failed setup.
      if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(2);
      ::_exit(attempt() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  // Whichever branch ran, the file keeps its old contents and no temporary is left beside it.
  EXPECT_EQ(read_text(path), "old");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"locked.cube"});
}

// A writer killed at a stage leaves at most the named temporary file of the instant before
// the rename; a later write removes it.
stage kill_at = stage::data_written;
void kill_self(stage s) {
  // SIGKILL cannot be caught, so the writer dies with no cleanup at exactly the chosen stage.
  if (s == kill_at) ::raise(SIGKILL);
}

TEST(AtomicFile, KilledWriterLeavesNothingOrItIsRemovedLater) {
  struct row {
    const char* name;
    bool unnamed;
    stage at;
  };
  const row rows[] = {{"unnamed file, killed while writing", true, stage::data_written},
                      {"unnamed file, killed before the rename", true, stage::temp_named},
                      {"named file, killed while writing", false, stage::data_written}};
  const std::string big(8 << 20, 'x');
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    kv1::test::temp_folder dir;
    const std::string path = dir / "look.cube";
    write_text(path, "old");
    // A row counts as unnamed only when it asks for an unnamed file and the folder supports
    // O_TMPFILE; otherwise the writer uses a named temporary.
    const bool unnamed = r.unnamed && unnamed_files_work(dir.path());
    kill_at = r.at;
    kv1::sys::atomic_file_testing::set_unnamed_files_allowed(r.unnamed);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The hook is set only in the child, so the parent's later write runs to the end.
      kv1::sys::atomic_file_testing::set_stage_hook(kill_self);
      write_file_atomically(path, big);
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // An exit status of 3 would mean the writer passed the stage without being killed.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(read_text(path), "old");
    std::size_t leftovers = 0;
    for (const std::string& name : names_in(dir.path())) leftovers += is_temp_name(name);
    // A temporary name is left when the writer used a named file, or used an unnamed one and died
    // after naming it.
    const bool named_at_death = !unnamed || r.at == stage::temp_named;
    EXPECT_EQ(leftovers, named_at_death ? 1u : 0u);

    // The dead writer's file is removed by the next write once it counts as stale.
    kv1::sys::atomic_file_testing::set_stale_after(std::chrono::seconds(0));
    // A stale period of zero makes the leftover count as stale at once, so this write has to
    // remove it.
    EXPECT_TRUE(write_file_atomically(path, new_text));
    kv1::sys::atomic_file_testing::set_stale_after(std::chrono::seconds(60));
    // Both settings are put back to their normal values so the next row and later tests start from
    // them.
    kv1::sys::atomic_file_testing::set_unnamed_files_allowed(true);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"look.cube"});
    EXPECT_EQ(read_text(path), new_text);
  }
}

TEST(AtomicFile, OnlyStaleTemporaryFilesOfTheSameFileAreRemoved) {
  struct row {
    const char* name;
    const char* file;
    bool locked;  // held by a live writer
    int stale_after;
    bool removed;
  };
  const row rows[] = {
      {"dead writer's file", ".look.cube.kv1tmp-0123456789ab", false, 0, true},
      {"live writer's file", ".look.cube.kv1tmp-0123456789ab", true, 0, false},
      {"recently changed file", ".look.cube.kv1tmp-0123456789ab", false, 60, false},
      {"another file's temporary", ".other.cube.kv1tmp-0123456789ab", false, 0, false},
      {"not our name", ".look.cube.kv1tmp-notours12345", false, 0, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    kv1::test::temp_folder dir;
    write_text(dir / r.file, "partial");
    // The file is opened so that a lock can be taken on it; an exclusive flock marks a live
    // writer, whose file must be kept even when stale after 0 seconds.
    const int holder = ::open((dir / r.file).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    if (r.locked) {
      ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    }
    kv1::sys::atomic_file_testing::set_stale_after(std::chrono::seconds(r.stale_after));
    EXPECT_TRUE(write_file_atomically(dir / "look.cube", new_text));
    kv1::sys::atomic_file_testing::set_stale_after(std::chrono::seconds(60));
    ::close(holder);
    // Only the unlocked, stale temporary belonging to look.cube with the writer's own name form is
    // removed; every other row keeps its file.
    EXPECT_EQ(fs::exists(dir / r.file), !r.removed);
    EXPECT_EQ(read_text(dir / "look.cube"), new_text);
  }
}

TEST(AtomicFile, DeviceNodeAtThePathIsNeverReplaced) {
  kv1::test::temp_folder dir;
  const std::string node = dir / "device.cube";
  // Creating a device node needs privilege, so the test is skipped rather than failed without it.
  if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "no right to create a device node";
  std::string error;
  // Even a writable character device is refused, and the node stays in place with nothing added
  // beside it.
  EXPECT_FALSE(write_file_atomically(node, new_text, &error));
  EXPECT_THAT(error, HasSubstr("not a regular file"));
  struct stat st {};
  ASSERT_EQ(::lstat(node.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"device.cube"});
}

// The settings store writes through the same replacement: a linked suite file stays a link,
// its permissions are kept, and a new suite file is private.
TEST(AtomicFile, SettingsWritesKeepLinksAndPermissions) {
  kv1::test::temp_folder dir;
  fs::create_directory(dir / "dotfiles");
  write_text(dir / "dotfiles/linked.json", "{}");
  ::chmod((dir / "dotfiles/linked.json").c_str(), 0640);
  fs::create_symlink("dotfiles/linked.json", dir / "linked.json");
  auto linked = kv1::sys::user_defaults::open_in(dir.path(), "linked");
  // The store named "linked" lives at linked.json in the folder, which here is a link into
  // dotfiles.
  ASSERT_TRUE(linked->set_string("k", "v"));
  expect_link_to(dir / "linked.json", "dotfiles/linked.json");
  EXPECT_EQ(mode_of(dir / "dotfiles/linked.json") & 07777, 0640u);
  EXPECT_THAT(read_text(dir / "dotfiles/linked.json"), HasSubstr("\"k\""));
  EXPECT_EQ(linked->string_for_key("k"), "v");

  auto fresh = kv1::sys::user_defaults::open_in(dir.path(), "fresh");
  ASSERT_TRUE(fresh->set_integer("n", 1));
  // A settings file created new is private (0600), whatever the umask would otherwise give.
  EXPECT_EQ(mode_of(dir / "fresh.json") & 07777, 0600u);
}

}  // namespace
