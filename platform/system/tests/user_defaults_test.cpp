#include <gtest/gtest.h>
#include <kv1/sys/atomic_file.h>
#include <kv1/sys/user_defaults.h>
#include <kv1_test_env.h>
#include <kv1_test_files.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

namespace {

using kv1::sys::user_defaults;
using bytes = std::vector<std::uint8_t>;
using kv1::test::read_text;
using kv1::test::write_text;

TEST(UserDefaults, TypedValuesRoundTrip) {
  kv1::test::temp_folder dir;
  auto suite = user_defaults::open_in(dir.path(), "com.example.suite");
  ASSERT_NE(suite, nullptr);
  const std::vector<bytes> data_cases = {{}, {0, 1, 0xFF, 0x00}, bytes(1000, 0xA5)};
  for (const bytes& value : data_cases) {
    ASSERT_TRUE(suite->set_data("data", value));
    EXPECT_EQ(suite->data_for_key("data"), value) << value.size();
  }
  for (const std::string& value : {std::string(),
                                   std::string("Zur\xC3\xBC"
                                               "cksetzen"),
                                   std::string("q\"uo\\te\n%s{0}"), std::string("nul\0inside", 10)}) {
    ASSERT_TRUE(suite->set_string("text", value));
    EXPECT_EQ(suite->string_for_key("text"), value);
  }
  for (const std::int64_t value : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{4294967295},
                                   std::int64_t{INT64_MIN}, std::int64_t{INT64_MAX}}) {
    ASSERT_TRUE(suite->set_integer("number", value));
    EXPECT_EQ(suite->integer_for_key("number"), value);
  }
  // Each key kept its own last value; a second object on the same file sees them all.
  auto again = user_defaults::open_in(dir.path(), "com.example.suite");
  EXPECT_EQ(again->data_for_key("data"), bytes(1000, 0xA5));
  EXPECT_EQ(again->string_for_key("text"), std::string("nul\0inside", 10));
  EXPECT_EQ(again->integer_for_key("number"), INT64_MAX);
}

TEST(UserDefaults, ReadsRespectTheStoredType) {
  kv1::test::temp_folder dir;
  auto suite = user_defaults::open_in(dir.path(), "s");
  ASSERT_TRUE(suite->set_string("text", "42abc"));
  ASSERT_TRUE(suite->set_data("data", {1, 2}));
  ASSERT_TRUE(suite->set_integer("number", 7));

  EXPECT_FALSE(suite->data_for_key("text"));
  EXPECT_FALSE(suite->data_for_key("number"));
  EXPECT_FALSE(suite->string_for_key("data"));
  EXPECT_FALSE(suite->string_for_key("number"));
  EXPECT_FALSE(suite->data_for_key("missing"));
  EXPECT_FALSE(suite->string_for_key("missing"));
  EXPECT_FALSE(suite->integer_for_key("missing"));
  // Present values that are no number have an integer meaning, as on the platform.
  EXPECT_EQ(suite->integer_for_key("text"), 42);
  EXPECT_EQ(suite->integer_for_key("data"), 0);
}

TEST(UserDefaults, IntegerMeaningOfHandWrittenValues) {
  kv1::test::temp_folder dir;
  auto suite = user_defaults::open_in(dir.path(), "s");
  write_text(suite->file_path(),
             R"({"t": true, "f": false, "frac": -3.9, "huge": 1e300, "neg": "  -12x",
                 "big": "99999999999999999999", "word": "abc", "arr": [1], "obj": {"a": 1},
                 "null": null, "fake_data": {"base64": "!!"}})");
  const std::pair<const char*, std::int64_t> cases[] = {
      {"t", 1},    {"f", 0},   {"frac", -3}, {"huge", 0}, {"neg", -12},    {"big", INT64_MAX},
      {"word", 0}, {"arr", 0}, {"obj", 0},   {"null", 0}, {"fake_data", 0}};
  for (const auto& [key, expected] : cases) EXPECT_EQ(suite->integer_for_key(key), expected) << key;
  EXPECT_FALSE(suite->data_for_key("fake_data")) << "text that is not Base64 is no data";
  EXPECT_FALSE(suite->data_for_key("obj"));
}

TEST(UserDefaults, RemoveDeletesOnlyThatKey) {
  kv1::test::temp_folder dir;
  auto suite = user_defaults::open_in(dir.path(), "s");
  ASSERT_TRUE(suite->set_string("a", "1"));
  ASSERT_TRUE(suite->set_string("b", "2"));
  EXPECT_TRUE(suite->remove("a"));
  EXPECT_FALSE(suite->string_for_key("a"));
  EXPECT_EQ(suite->string_for_key("b"), "2");
  EXPECT_TRUE(suite->remove("never-there"));
}

TEST(UserDefaults, WritesKeepForeignValuesAndLeaveNoTemporaryFiles) {
  kv1::test::temp_folder dir;
  auto suite = user_defaults::open_in(dir.path(), "s");
  write_text(suite->file_path(), R"({"other": {"nested": [1, 2, 3]}, "flag": true})");
  ASSERT_TRUE(suite->set_string("mine", "x"));
  EXPECT_EQ(suite->integer_for_key("flag"), 1);
  const std::string text = read_text(suite->file_path());
  EXPECT_NE(text.find("\"nested\""), std::string::npos) << text;
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"s.json", "s.json.lock"}));
}

// Runs `body` on a thread with a 1 MiB stack, the size hosts commonly give their worker
// threads, so that a parser that recurses per nesting level crashes here.
void run_on_small_stack(const std::function<void()>& body) {
  pthread_attr_t attr;
  ASSERT_EQ(::pthread_attr_init(&attr), 0);
  ASSERT_EQ(::pthread_attr_setstacksize(&attr, std::size_t{1} << 20), 0);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  const int created = ::pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body));
  ::pthread_attr_destroy(&attr);
  ASSERT_EQ(created, 0);
  ASSERT_EQ(::pthread_join(thread, nullptr), 0);
}

std::string repeated(const std::string& part, std::size_t count) {
  std::string out;
  out.reserve(part.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += part;
  return out;
}

// The whole literal, NUL bytes included.
template <std::size_t size>
std::string all_of(const char (&text)[size]) {
  return std::string(text, size - 1);
}

// A suite whose value under "a" is nested `levels` deep, the suite object counting as one.
std::string nested_file(std::size_t levels) {
  return "{\"a\": " + repeated("[", levels - 1) + "\"deep\"" + repeated("]", levels - 1) + "}";
}

TEST(UserDefaults, DamagedFileReadsEmptyAndIsKeptAsideOnWrite) {
  kv1::test::temp_folder dir;
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"unfinished", "{\"a\": "},
      {"array at the top", "[1, 2]"},
      {"string at the top", "\"text\""},
      {"empty", ""},
      {"binary garbage", all_of("\xFF\xFE\x00\x01{\"a\"")},
      {"text after a NUL byte", all_of("{\"a\": \"x\"}\0{\"")},
      {"20k nested arrays", nested_file(20000)},
      {"20k unclosed arrays", "{\"a\": " + repeated("[", 20000)},
      {"20k nested objects", repeated("{\"a\": ", 20000) + "1" + repeated("}", 20000)},
      {"one level too deep", nested_file(65)},
      {"number beyond double range", R"({"a": "x", "n": 1.8e308})"},
      {"negative number beyond double range", R"({"a": "x", "n": -1.8e308})"},
      {"integer of 400 digits", "{\"a\": \"x\", \"n\": 1" + std::string(399, '0') + "}"},
      {"larger than 1 MiB", "{\"a\": \"" + std::string(std::size_t{1} << 20, 'x') + "\"}"},
  };
  run_on_small_stack([&] {
    auto suite = user_defaults::open_in(dir.path(), "s");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      write_text(suite->file_path(), c.text);
      std::filesystem::remove(suite->file_path() + ".bad");
      EXPECT_FALSE(suite->string_for_key("a"));
      EXPECT_FALSE(suite->integer_for_key("n"));
      ASSERT_TRUE(suite->set_string("a", "fresh"));
      EXPECT_EQ(suite->string_for_key("a"), "fresh");
      EXPECT_EQ(read_text(suite->file_path() + ".bad"), c.text);
      // The fresh file holds only what was written since, and later writes go on working.
      EXPECT_TRUE(suite->set_integer("n", 2));
      EXPECT_EQ(suite->integer_for_key("n"), 2);
      EXPECT_EQ(read_text(suite->file_path()), "{\"a\":\"fresh\",\"n\":2}\n");
    }
  });
}

// A damaged file is the user's only copy: when the new file cannot be written, the damaged
// one is still there as it was, and nothing was set aside.
TEST(UserDefaults, AFailedWriteOverADamagedFileLeavesItInPlace) {
  kv1::test::temp_folder dir;
  auto suite = user_defaults::open_in(dir.path(), "s");
  const std::string damaged = "{\"a\": ";
  write_text(suite->file_path(), damaged);
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  small.rlim_cur = 64;  // the new file is larger: its write fails with EFBIG
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = suite->set_string("a", std::string(200, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(written);
  EXPECT_EQ(read_text(suite->file_path()), damaged);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"s.json", "s.json.lock"}));
  // The next write that succeeds keeps it aside as before.
  ASSERT_TRUE(suite->set_string("a", "fresh"));
  EXPECT_EQ(read_text(suite->file_path() + ".bad"), damaged);
  EXPECT_FALSE(std::filesystem::exists(suite->file_path() + ".bad.new"));
}

TEST(UserDefaults, NestingUpToTheBoundIsKept) {
  kv1::test::temp_folder dir;
  auto suite = user_defaults::open_in(dir.path(), "s");
  const std::string text = nested_file(64);
  write_text(suite->file_path(), text);
  EXPECT_EQ(suite->integer_for_key("a"), 0) << "present, though not a number";
  ASSERT_TRUE(suite->set_integer("n", 1));
  EXPECT_FALSE(std::filesystem::exists(suite->file_path() + ".bad"));
  std::string compact = text;
  std::erase(compact, ' ');
  compact.pop_back();
  EXPECT_EQ(read_text(suite->file_path()), compact + ",\"n\":1}\n");
}

TEST(UserDefaults, FilesAreWrittenCompactly) {
  kv1::test::temp_folder dir;
  auto suite = user_defaults::open_in(dir.path(), "s");
  write_text(suite->file_path(), "{\n  \"old\": [1, 2.5, true, null],\n  \"x\": {\"y\": \"z\"}\n}\n");
  ASSERT_TRUE(suite->set_string("a", "1"));
  ASSERT_TRUE(suite->set_integer("b", -2));
  ASSERT_TRUE(suite->set_data("c", {1, 2}));
  EXPECT_EQ(read_text(suite->file_path()),
            "{\"old\":[1,2.5,true,null],\"x\":{\"y\":\"z\"},\"a\":\"1\",\"b\":-2,"
            "\"c\":{\"base64\":\"AQI=\"}}\n");
}

// The file never grows beyond 1 MiB. A write that would pass the bound still succeeds: the
// other values give way (the whole previous file is kept as ".bad"); only a value that alone
// is larger than the bound is refused, and then nothing changes.
TEST(UserDefaults, WritesThatWouldGrowTheFileBeyond1MiBMakeRoom) {
  kv1::test::temp_folder dir;
  auto suite = user_defaults::open_in(dir.path(), "s");
  // 760 KiB of bytes is just under 1 MiB of Base64 with the suite around it.
  const bytes fits((std::size_t{760} << 10), 0x5A);
  ASSERT_TRUE(suite->set_data("big", fits));
  EXPECT_EQ(suite->data_for_key("big"), fits);
  ASSERT_TRUE(suite->set_integer("n", 1));
  const std::string before = read_text(suite->file_path());
  EXPECT_LE(before.size(), std::size_t{1} << 20);

  EXPECT_FALSE(suite->set_data("alone", bytes(std::size_t{1} << 20, 1)));
  EXPECT_EQ(read_text(suite->file_path()), before);
  EXPECT_FALSE(std::filesystem::exists(suite->file_path() + ".bad"));

  const bytes more(std::size_t{10} << 10, 1);
  ASSERT_TRUE(suite->set_data("more", more));
  EXPECT_EQ(suite->data_for_key("more"), more);
  EXPECT_EQ(suite->integer_for_key("n"), 1);
  EXPECT_FALSE(suite->data_for_key("big"));
  EXPECT_EQ(read_text(suite->file_path() + ".bad"), before);
  EXPECT_LE(read_text(suite->file_path()).size(), std::size_t{1} << 20);
}

// A valid file just under the bound, as a hand edit or another program may leave it: the
// values this system writes (a byte or a number under a short key) are still stored, the
// small values stay, and the file as it was is kept aside. Also when the file is reached
// through a symbolic link.
TEST(UserDefaults, AFullFileStillTakesThisSystemsValues) {
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "through a link" : "plain file");
    kv1::test::temp_folder dir;
    auto suite = user_defaults::open_in(dir.path(), "s");
    const std::string head = "{\"small\": 5, \"text\": \"keep\", \"filler\": \"";
    const std::string tail = "\", \"last\": [1, 2]}";
    const std::string full =
        head + std::string((std::size_t{1} << 20) - head.size() - tail.size() - 2, 'x') + tail;
    ASSERT_EQ(full.size(), (std::size_t{1} << 20) - 2);
    std::string target = suite->file_path();
    if (linked) {
      target = dir.path() + "/elsewhere.json";
      std::filesystem::create_symlink(target, suite->file_path());
    }
    write_text(target, full);
    EXPECT_EQ(suite->integer_for_key("small"), 5);

    ASSERT_TRUE(suite->set_data("dont_show_again", {0}));
    EXPECT_EQ(suite->data_for_key("dont_show_again"), bytes{0});
    EXPECT_EQ(suite->integer_for_key("small"), 5);
    EXPECT_EQ(suite->string_for_key("text"), "keep");
    EXPECT_FALSE(suite->string_for_key("filler"));
    EXPECT_EQ(read_text(suite->file_path()),
              "{\"small\":5,\"text\":\"keep\",\"last\":[1,2],\"dont_show_again\":{\"base64\":\"AA==\"}}\n");
    EXPECT_EQ(read_text(suite->file_path() + ".bad"), full);
    EXPECT_EQ(std::filesystem::is_symlink(suite->file_path()), linked);
    ASSERT_TRUE(suite->set_integer("n", 2));
    EXPECT_EQ(suite->integer_for_key("n"), 2);
    EXPECT_EQ(read_text(suite->file_path() + ".bad"), full);
  }
}

// A suite whose next large value makes room: "a" (about 690 KiB as Base64) gives way to
// "c", so that only the previous file, kept aside, still holds it. An older kept file is
// there as well.
struct full_suite {
  static inline const bytes a = bytes(std::size_t{520} << 10, 0xA1);
  static inline const bytes b = bytes(std::size_t{220} << 10, 0xB2);
  static inline const bytes c = bytes(std::size_t{300} << 10, 0xC3);
  static inline const bytes d = bytes(std::size_t{300} << 10, 0xD4);

  // The file as the writes of "a", "b", "n" and "t" leave it.
  explicit full_suite(const std::string& folder) : suite(user_defaults::open_in(folder, "s")) {
    write_text(bad(), "older");
    before = "{\"a\":{\"base64\":\"" + kv1::sys::base64_encode(a) + "\"},\"b\":{\"base64\":\"" +
             kv1::sys::base64_encode(b) + "\"},\"n\":1,\"t\":\"keep\"}\n";
    write_text(file(), before);
  }
  const std::string& file() const { return suite->file_path(); }
  std::string bad() const { return suite->file_path() + ".bad"; }
  std::string leftover() const { return suite->file_path() + ".bad.new"; }
  // The write that makes room.
  bool make_room() const { return suite->set_data("c", c); }
  // The value of `key` in the kept file; nothing when it or the key is not there.
  std::optional<bytes> kept(const std::string& key) const {
    kv1::test::temp_folder copy;
    if (!std::filesystem::exists(bad())) return std::nullopt;
    std::filesystem::copy_file(bad(), copy / "kept.json");
    return user_defaults::open_in(copy.path(), "kept")->data_for_key(key);
  }

  std::unique_ptr<user_defaults> suite;
  std::string before;
};

enum class next_write { fits, changes_nothing, makes_room };
bool write_next(const full_suite& s, next_write kind) {
  switch (kind) {
    case next_write::fits:
      return s.suite->set_integer("n", 2);
    case next_write::changes_nothing:
      return s.suite->remove("absent");
    case next_write::makes_room:
      return s.suite->set_data("d", full_suite::d);
  }
  return false;
}

kv1::sys::atomic_file_testing::stage stop_at = kv1::sys::atomic_file_testing::stage::renamed;
void stop_here(kv1::sys::atomic_file_testing::stage s) {
  if (s == stop_at) ::raise(SIGKILL);
}

// A write that keeps the previous file aside, killed before it named that file ".bad", leaves
// it under "<suite>.json.bad.new". The next write of any kind finishes it: the files are then
// those of the same writes without the kill, and the values that the killed write dropped are
// kept as ".bad" until a later write that makes room replaces it, as it would have anyway.
TEST(UserDefaults, AWriteThatWasKilledIsFinishedByTheNextWrite) {
  using kv1::sys::atomic_file_testing::stage;
  struct row {
    const char* name;
    stage killed_at;
    next_write next;
  };
  const row rows[] = {
      {"killed after the rename, then a write that fits", stage::renamed, next_write::fits},
      {"killed after the rename, then a write that changes nothing", stage::renamed,
       next_write::changes_nothing},
      {"killed after the rename, then a write that makes room", stage::renamed, next_write::makes_room},
      {"killed before the rename, then a write that fits", stage::temp_named, next_write::fits},
      {"killed before the rename, then a write that changes nothing", stage::temp_named,
       next_write::changes_nothing},
      {"killed before the rename, then a write that makes room", stage::temp_named, next_write::makes_room},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const bool replaced = r.killed_at == stage::renamed;
    // The same writes without the kill.
    kv1::test::temp_folder plain_dir;
    const full_suite plain(plain_dir.path());
    if (replaced) {
      ASSERT_TRUE(plain.make_room());
    }
    ASSERT_TRUE(write_next(plain, r.next));

    kv1::test::temp_folder dir;
    const full_suite s(dir.path());
    stop_at = r.killed_at;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      kv1::sys::atomic_file_testing::set_stage_hook(stop_here);
      s.make_room();
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_TRUE(std::filesystem::exists(s.leftover()));
    EXPECT_EQ(read_text(s.leftover()), s.before);
    EXPECT_EQ(read_text(s.bad()), "older");

    ASSERT_TRUE(write_next(s, r.next));
    EXPECT_FALSE(std::filesystem::exists(s.leftover()));
    EXPECT_EQ(read_text(s.file()), read_text(plain.file()));
    EXPECT_EQ(read_text(s.bad()), read_text(plain.bad()));
    if (r.next != next_write::makes_room) {
      // The value that gave way is kept, or never gave way.
      EXPECT_EQ(replaced ? s.kept("a") : s.suite->data_for_key("a"), full_suite::a);
    }
  }
}

// The same with kills at any moment around the end of the write, where the new file is
// renamed into place and the previous one to ".bad", as a user's session can end: after the
// next write no temporary name is left and every value of the file before the killed write
// is in the suite or in its kept file. The child tells when its new file is complete and
// named; the kill follows after a random delay of up to `spread`.
int named_pipe = -1;
void tell_named(kv1::sys::atomic_file_testing::stage s) {
  if (s == kv1::sys::atomic_file_testing::stage::temp_named) static_cast<void>(::write(named_pipe, "n", 1));
}

TEST(UserDefaults, WritesKilledAtAnyMomentLoseNoValue) {
  constexpr int rounds = 30;
  constexpr long spread = 400;  // microseconds
  std::mt19937 random(20261213);
  std::uniform_int_distribution<long> delay(0, spread);
  int finished = 0, no_leftover = 0, leftover_unreplaced = 0, leftover_replaced = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    kv1::test::temp_folder dir;
    const full_suite s(dir.path());
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      named_pipe = pipe_ends[1];
      kv1::sys::atomic_file_testing::set_stage_hook(tell_named);
      ::_exit(s.make_room() ? 0 : 1);
    }
    ::close(pipe_ends[1]);
    char seen = 0;
    const bool named = ::read(pipe_ends[0], &seen, 1) == 1;
    ::close(pipe_ends[0]);
    if (named) std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(named) << "the child never completed its new file";
    if (WIFEXITED(status)) {
      ASSERT_EQ(WEXITSTATUS(status), 0);
      ++finished;
    } else if (!std::filesystem::exists(s.leftover())) {
      ++no_leftover;
    } else if (std::filesystem::equivalent(s.leftover(), s.file())) {
      ++leftover_unreplaced;
    } else {
      ++leftover_replaced;
    }
    ASSERT_TRUE(write_next(s, next_write::fits));
    EXPECT_FALSE(std::filesystem::exists(s.leftover()));
    EXPECT_EQ(s.suite->string_for_key("t"), "keep");
    const bool a_in_suite = s.suite->data_for_key("a") == full_suite::a;
    EXPECT_TRUE(a_in_suite || s.kept("a") == full_suite::a) << "the value that gave way is lost";
  }
  std::cout << "[ counts   ] " << rounds << " writes: " << finished << " finished, " << no_leftover
            << " killed leaving nothing, " << leftover_unreplaced
            << " killed leaving a second name of the unchanged file, " << leftover_replaced
            << " killed leaving the previous file of a replaced one\n";
}

// A file that starts with a UTF-8 byte-order mark, as some editors save it, is valid.
TEST(UserDefaults, AByteOrderMarkIsReadOver) {
  kv1::test::temp_folder dir;
  auto suite = user_defaults::open_in(dir.path(), "s");
  write_text(suite->file_path(), "\xEF\xBB\xBF{\"k\": \"v\", \"n\": 3}\n");
  EXPECT_EQ(suite->string_for_key("k"), "v");
  EXPECT_EQ(suite->integer_for_key("n"), 3);
  ASSERT_TRUE(suite->set_integer("m", 4));
  EXPECT_FALSE(std::filesystem::exists(suite->file_path() + ".bad"));
  EXPECT_EQ(suite->string_for_key("k"), "v");
  EXPECT_EQ(read_text(suite->file_path()), "{\"k\":\"v\",\"n\":3,\"m\":4}\n");
}

TEST(UserDefaults, FailedWritesReportFalseAndChangeNothing) {
  kv1::test::temp_folder dir;
  // The settings folder is a file.
  write_text(dir / "not-a-folder", "x");
  auto blocked = user_defaults::open_in(dir / "not-a-folder", "s");
  ASSERT_NE(blocked, nullptr);
  EXPECT_FALSE(blocked->set_string("k", "v"));
  EXPECT_FALSE(blocked->set_data("k", {1}));
  EXPECT_FALSE(blocked->set_integer("k", 1));
  EXPECT_FALSE(blocked->remove("k"));

  // The suite file's place is taken by a folder: nothing can replace it.
  auto suite = user_defaults::open_in(dir.path(), "taken");
  std::filesystem::create_directory(suite->file_path());
  EXPECT_FALSE(suite->set_string("k", "v"));
  EXPECT_TRUE(std::filesystem::is_directory(suite->file_path()));

  // Text that is not UTF-8 is refused before anything is written.
  auto good = user_defaults::open_in(dir.path(), "good");
  ASSERT_TRUE(good->set_string("k", "before"));
  EXPECT_FALSE(good->set_string("k", "\xC3("));
  EXPECT_FALSE(good->set_string("\xFF", "v"));
  EXPECT_EQ(good->string_for_key("k"), "before");
}

TEST(UserDefaults, UnusableSuiteNamesOpenNothing) {
  kv1::test::temp_folder dir;
  for (const std::string& name :
       std::vector<std::string>{"", "a/b", "..", ".hidden", std::string("a\0b", 3)}) {
    EXPECT_EQ(user_defaults::open_in(dir.path(), name), nullptr) << name;
  }
  EXPECT_EQ(user_defaults::open_in("", "s"), nullptr);
}

TEST(UserDefaults, SuiteLivesInTheUserSettingsFolder) {
  kv1::test::temp_folder dir;
  {
    kv1::test::scoped_env xdg("XDG_CONFIG_HOME", dir / "xdg");
    auto suite = user_defaults::open("com.korvane");
    ASSERT_NE(suite, nullptr);
    EXPECT_EQ(suite->file_path(), dir / "xdg/com.korvane.json");
    ASSERT_TRUE(suite->set_integer("k", 1));  // creates the missing folder
    struct stat st {};
    ASSERT_EQ(::stat((dir / "xdg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  kv1::test::scoped_env home("HOME", dir.path());
  for (const std::optional<std::string>& xdg :
       {std::optional<std::string>(), std::optional<std::string>("relative/path"),
        std::optional<std::string>("")}) {
    kv1::test::scoped_env env("XDG_CONFIG_HOME", xdg);
    auto suite = user_defaults::open("com.korvane");
    ASSERT_NE(suite, nullptr);
    EXPECT_EQ(suite->file_path(), dir / ".config/com.korvane.json");
  }
}

TEST(UserDefaults, ConcurrentWritersInThreadsLoseNoKey) {
  kv1::test::temp_folder dir;
  constexpr int writers = 4;
  constexpr int keys = 40;
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w) {
    threads.emplace_back([&, w] {
      auto suite = user_defaults::open_in(dir.path(), "shared");
      for (int k = 0; k < keys; ++k) {
        EXPECT_TRUE(suite->set_integer("w" + std::to_string(w) + "k" + std::to_string(k), k));
      }
    });
  }
  for (auto& t : threads) t.join();
  auto suite = user_defaults::open_in(dir.path(), "shared");
  for (int w = 0; w < writers; ++w) {
    for (int k = 0; k < keys; ++k) {
      EXPECT_EQ(suite->integer_for_key("w" + std::to_string(w) + "k" + std::to_string(k)), k);
    }
  }
}

TEST(UserDefaults, ConcurrentWritersInProcessesLoseNoKey) {
  kv1::test::temp_folder dir;
  constexpr int writers = 3;
  constexpr int keys = 40;
  std::vector<pid_t> children;
  for (int w = 0; w < writers; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto suite = user_defaults::open_in(dir.path(), "shared");
      bool ok = true;
      for (int k = 0; k < keys; ++k) {
        ok = suite->set_string("p" + std::to_string(w) + "k" + std::to_string(k), "v") && ok;
      }
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto suite = user_defaults::open_in(dir.path(), "shared");
  for (int w = 0; w < writers; ++w) {
    for (int k = 0; k < keys; ++k) {
      EXPECT_EQ(suite->string_for_key("p" + std::to_string(w) + "k" + std::to_string(k)), "v");
    }
  }
}

TEST(Base64, MatchesTheStandardVectors) {
  const std::pair<std::string, std::string> cases[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {"foob", "Zm9vYg=="},
                                                       {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"},
                                                       {"\xFF\xFE", "//4="}};
  for (const auto& [plain, encoded] : cases) {
    const bytes b(plain.begin(), plain.end());
    EXPECT_EQ(kv1::sys::base64_encode(b), encoded);
    EXPECT_EQ(kv1::sys::base64_decode(encoded), b) << encoded;
  }
}

TEST(Base64, RefusesTextThatIsNotCanonical) {
  for (const std::string& bad :
       std::vector<std::string>{"Zg=", "Zh==", "Zm9=", "Z===", "Zm9v!A==", "=Zm9", "Zg==Zg==", "Zm 9"}) {
    EXPECT_FALSE(kv1::sys::base64_decode(bad)) << bad;
  }
}

}  // namespace
