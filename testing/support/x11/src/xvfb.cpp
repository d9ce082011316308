#include <kv1_xvfb.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

extern char** environ;

namespace kv1::test {
namespace {

std::string reservation_path(int n) { return "/tmp/.kv1-display-" + std::to_string(n) + ".lock"; }

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// An X server runs on n, or one that ended without cleaning up left its traces.
bool x_server_traces(int n) {
  return exists("/tmp/.X" + std::to_string(n) + "-lock") || exists("/tmp/.X11-unix/X" + std::to_string(n));
}

// The numbers of this process. The reservation files are removed when the process ends
// normally; a file left behind by a crash holds no lock and is simply taken again.
class reservations {
 public:
  ~reservations() {
    for (const held& h : held_) {
      // A forked child that ends normally leaves its parent's reservations alone.
      if (h.owner != ::getpid()) continue;
      ::unlink(h.path.c_str());  // still locked: nobody can take the old file meanwhile
      ::close(h.fd);
    }
  }

  std::optional<int> reserve() {
    std::lock_guard<std::mutex> guard(lock_);
    std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    const int start = static_cast<int>(random() % test_display_count);
    for (int k = 0; k < test_display_count; ++k) {
      const int n = first_test_display + (start + k) % test_display_count;
      if (given_.count(n) != 0 || x_server_traces(n)) continue;
      if (take(n)) {
        given_.insert(n);
        return n;
      }
    }
    return std::nullopt;
  }

 private:
  struct held {
    int fd;
    std::string path;
    pid_t owner;
  };

  bool take(int n) {
    const std::string path = reservation_path(n);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;  // another user's reservation, or no /tmp
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return false;
    }
    // The owner may have removed the file between our open and our lock: then the lock is on
    // a file nobody else will look at, and the number may already be someone else's.
    struct stat opened, named;
    if (::fstat(fd, &opened) != 0 || ::stat(path.c_str(), &named) != 0 || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino || x_server_traces(n)) {
      ::close(fd);
      return false;
    }
    held_.push_back({fd, path, ::getpid()});
    return true;
  }

  std::mutex lock_;
  std::set<int> given_;
  std::vector<held> held_;
};

reservations& process_reservations() {
  static reservations r;
  return r;
}

}  // namespace

std::optional<int> reserve_display_number() { return process_reservations().reserve(); }

namespace {
// ":<number>". Appended rather than written as ":" + text, which GCC 12's -Wrestrict misreads
// at -O3 (a false report of overlapping copies inside std::string's insert).
std::string display_name(const std::string& number) {
  std::string name(1, ':');
  name += number;
  return name;
}
}  // namespace

xvfb_server::xvfb_server(const std::string& geometry, xvfb_access access) {
  if (access == xvfb_access::cookie_holders && !write_authority()) return;
  // Xvfb gives up on a number a process outside the reservation took meanwhile; a few
  // attempts are plenty.
  for (int attempt = 0; attempt < 5 && !running(); ++attempt) {
    const std::optional<int> number = reserve_display_number();
    if (!number) return;
    start(*number, geometry);
  }
}

bool xvfb_server::start(int number, const std::string& geometry) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  // The server reports on its descriptor 3, a copy of the pipe's close-on-exec write end.
  std::vector<std::string> args = {
      "Xvfb", display_name(std::to_string(number)), "-displayfd", "3", "-screen", "0", geometry, "-nolisten", "tcp"};
  if (!authority_.empty()) args.insert(args.end(), {"-auth", authority_});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, report[1], 3);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(report[1]);
  if (spawned != 0) {
    ::close(report[0]);
    return false;
  }

  // The server writes its number and a line break once it accepts clients; it closes the
  // pipe without a word when it cannot start.
  std::string reported;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{report[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char c;
    if (::read(report[0], &c, 1) != 1 || c == '\n') break;
    reported += c;
  }
  ::close(report[0]);
  if (reported != std::to_string(number)) {
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return false;
  }
  pid_ = pid;
  display_ = display_name(reported);
  return true;
}

// One entry of an X authority file, as xauth writes it: the family, then the address, the
// display number, the protocol name and its data, each as a big-endian 16-bit length and
// the bytes. The wildcard family matches every address and display, and a server loads every
// cookie of its -auth file whatever the entry's address.
bool xvfb_server::write_authority() {
  std::array<unsigned char, 16> cookie{};
  std::random_device random;
  for (unsigned char& byte : cookie) byte = static_cast<unsigned char>(random());
  std::string entry;
  const auto put_u16 = [&](std::size_t n) {
    entry += static_cast<char>((n >> 8) & 0xFF);
    entry += static_cast<char>(n & 0xFF);
  };
  const auto put_field = [&](const std::string& bytes) {
    put_u16(bytes.size());
    entry += bytes;
  };
  put_u16(0xFFFF);  // FamilyWild
  put_field("");
  put_field("");
  put_field("MIT-MAGIC-COOKIE-1");
  put_field(std::string(cookie.begin(), cookie.end()));

  std::string folder = (std::filesystem::temp_directory_path() / "kv1-xauth-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) return false;
  authority_folder_ = folder;
  const std::string path = folder + "/authority";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = ::write(fd, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
  ::close(fd);
  if (written) authority_ = path;
  return written;
}

xvfb_server::~xvfb_server() {
  if (pid_ > 0) {
    // The server's SIGTERM handler only marks the server as ending; a signal that comes
    // between the server's test of that mark and its wait for clients leaves it asleep
    // until something else wakes it (minutes, with no client). Each further SIGTERM wakes
    // it; one that does not end within ten seconds is killed.
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::seconds(10);
    auto next_signal = clock::now();
    int status = 0;
    while (true) {
      const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
      if (ended < 0 && errno == EINTR) continue;
      if (ended != 0) break;
      if (const auto now = clock::now(); now >= next_signal) {
        ::kill(pid_, now < deadline ? SIGTERM : SIGKILL);
        next_signal = now + std::chrono::milliseconds(100);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  if (!authority_folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(authority_folder_, ignored);
  }
}

}  // namespace kv1::test
