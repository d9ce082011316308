#include <kv1/sys/atomic_file.h>

#include <dirent.h>
#include <fcntl.h>
#include <os/log.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>
#include <system_error>
#include <vector>

#include "fd_guard.h"

namespace kv1::sys {

namespace {

using atomic_file_testing::stage;

// Temporary names: "." + the file's name (shortened when needed) + marker + tag.
constexpr std::string_view temp_marker = ".kv1tmp-";
constexpr std::size_t tag_length = 12;
constexpr int max_link_depth = 40;
constexpr int max_name_attempts = 16;

std::atomic<void (*)(stage)> stage_hook{nullptr};
std::atomic<bool> unnamed_allowed{true};
// A temporary file that nobody holds locked and that has not changed for this long was left
// by a writer that died. The delay covers the instants in which a live writer holds no lock
// and file systems that have no locks.
std::atomic<std::int64_t> stale_after_seconds{60};

void reach(stage s) {
  if (auto hook = stage_hook.load()) hook(s);
}

std::string error_text(int err) { return std::error_code(err, std::generic_category()).message(); }

std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

std::string random_tag() {
  static std::atomic<std::uint64_t> counter{0};
  const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::uint64_t v = mix(now ^ (static_cast<std::uint64_t>(::getpid()) << 40) ^ mix(counter++));
  static constexpr char hex[] = "0123456789abcdef";
  std::string tag(tag_length, '0');
  for (auto& c : tag) {
    c = hex[v & 0xF];
    v >>= 4;
  }
  return tag;
}

// The file a write of `path` replaces: symbolic links in its last component followed until a
// name that is not a link (or does not exist yet).
bool follow_links(std::string path, std::string& target, int& err) {
  for (int depth = 0;; ++depth) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      target = std::move(path);
      return true;
    }
    if (depth == max_link_depth) {
      err = ELOOP;
      return false;
    }
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256), '\0');
    for (;;) {
      const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
      if (n < 0) {
        err = errno;
        return false;
      }
      if (static_cast<std::size_t>(n) < link.size()) {
        link.resize(static_cast<std::size_t>(n));
        break;
      }
      link.resize(link.size() * 2);
    }
    if (link.empty()) {
      err = ENOENT;
      return false;
    }
    if (link.front() == '/') {
      path = std::move(link);
    } else {
      const std::size_t slash = path.rfind('/');
      path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
    }
  }
}

// "." + name + marker, with the name cut (at a character boundary) so that the whole
// temporary name stays within the file-name limit.
std::string temp_prefix(const std::string& name) {
  const std::size_t room = NAME_MAX - 1 - temp_marker.size() - tag_length;
  std::size_t keep = name.size();
  if (keep > room) {
    keep = room;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  }
  std::string prefix = ".";
  prefix.append(name, 0, keep);
  prefix += temp_marker;
  return prefix;
}

bool is_temp_of(std::string_view entry, const std::string& prefix) {
  if (entry.size() != prefix.size() + tag_length || entry.substr(0, prefix.size()) != prefix) return false;
  for (const char c : entry.substr(prefix.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Removes temporary files of earlier writes of this file whose writers are gone: a live
// writer holds its temporary file locked.
void remove_stale_temps(int dir, const std::string& prefix) {
  const int list_fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) return;
  DIR* list = ::fdopendir(list_fd);
  if (list == nullptr) {
    ::close(list_fd);
    return;
  }
  std::vector<std::string> found;
  while (const dirent* e = ::readdir(list))
    if (is_temp_of(e->d_name, prefix)) found.emplace_back(e->d_name);
  ::closedir(list);

  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  const std::int64_t age = stale_after_seconds.load();
  for (const std::string& name : found) {
    fd_guard fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::int64_t changed = std::max<std::int64_t>(st.st_mtime, st.st_ctime);
    if (now - changed < age) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    struct stat again {};
    if (::fstatat(dir, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0 && again.st_dev == st.st_dev &&
        again.st_ino == st.st_ino)
      ::unlinkat(dir, name.c_str(), 0);
  }
}

// The reasons a write fails, as the user reads them in German; the error log keeps the
// English ones.
struct reason_words {
  std::string_view en, de;
};
constexpr reason_words reasons[] = {
    {"no file name given", "kein Dateiname angegeben"},
    {"following the symbolic link failed", "dem symbolischen Link ließ sich nicht folgen"},
    {"it is not a regular file", "es ist keine gewöhnliche Datei"},
    {"opening its folder failed", "ihr Ordner ließ sich nicht öffnen"},
    {"the existing file may not be written", "die vorhandene Datei darf nicht geschrieben werden"},
    {"examining the existing file failed", "die vorhandene Datei ließ sich nicht prüfen"},
    {"setting the permissions of the temporary file failed",
     "die Zugriffsrechte der temporären Datei ließen sich nicht setzen"},
    {"writing failed", "das Schreiben schlug fehl"},
    {"syncing to disk failed", "das Sichern auf den Datenträger schlug fehl"},
    {"creating a temporary file failed", "eine temporäre Datei ließ sich nicht anlegen"},
    {"closing the temporary file failed", "die temporäre Datei ließ sich nicht schließen"},
    {"renaming the temporary file into place failed", "die temporäre Datei ließ sich nicht umbenennen"},
};

// The German words of a reason; empty when the table lacks it.
std::string_view german_reason(std::string_view en) {
  for (const reason_words& r : reasons)
    if (r.en == en) return r.de;
  return {};
}

class replacement {
 public:
  replacement(const std::string& path, std::string* error, const std::string& language)
      : path_(path), error_(error), german_(language == "de") {}

  bool run(std::string_view bytes, unsigned new_file_mode) {
    if (path_.empty()) return fail("no file name given");
    if (!prepare()) return false;
    remove_stale_temps(dir_.get(), prefix_);
    const unsigned create_mode = exists_ ? 0600u : (new_file_mode & 0777u);

    fd_guard fd;
    bool named = false;
    if (unnamed_allowed.load()) {
      fd.reset(::openat(dir_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, create_mode));
      if (fd.get() >= 0) {
        if (!fill(fd.get(), bytes)) return false;
        named = link_unnamed(fd.get());
        if (!named) fd.reset();  // no way to name it here: write a named file instead
      }
    }
    if (!named) {
      if (!create_named(fd, create_mode)) return false;
      if (!fill(fd.get(), bytes)) return discard();
    }

    reach(stage::temp_named);
    if (::close(fd.release()) != 0) return discard("closing the temporary file failed", errno);
    struct stat now {};
    if (::fstatat(dir_.get(), name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(now.st_mode))
      return discard("it is not a regular file");
    if (::renameat(dir_.get(), temp_.c_str(), dir_.get(), name_.c_str()) != 0)
      return discard("renaming the temporary file into place failed", errno);
    reach(stage::renamed);
    return true;
  }

 private:
  bool fail(const char* what, int err = 0) {
    const std::string system = err != 0 ? ": " + error_text(err) : std::string();
    const std::string message = "Could not write \"" + path_ + "\": " + what + system;
    os_log_with_type(OS_LOG_DEFAULT, OS_LOG_TYPE_ERROR, "%{public}s", message.c_str());
    if (error_ != nullptr) {
      const std::string_view german = german_reason(what);
      *error_ = german_ ? "\"" + path_ + "\" konnte nicht geschrieben werden: " +
                              std::string(german.empty() ? std::string_view(what) : german) + system
                        : message;
    }
    return false;
  }

  // Removes the named temporary file, then reports.
  bool discard(const char* what = nullptr, int err = 0) {
    ::unlinkat(dir_.get(), temp_.c_str(), 0);
    return what == nullptr ? false : fail(what, err);
  }

  bool prepare() {
    std::string target;
    int err = 0;
    if (!follow_links(path_, target, err)) return fail("following the symbolic link failed", err);
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    name_ = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name_.empty() || name_ == "." || name_ == "..") return fail("it is not a regular file");
    dir_.reset(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir_.get() < 0) return fail("opening its folder failed", errno);

    if (::fstatat(dir_.get(), name_.c_str(), &old_, AT_SYMLINK_NOFOLLOW) == 0) {
      exists_ = true;
      if (!S_ISREG(old_.st_mode)) return fail("it is not a regular file");
      // Replacing by rename would bypass a file's own protection: an existing file that the
      // caller may not write stays as it is, as if it had been opened for writing.
      if (::faccessat(dir_.get(), name_.c_str(), W_OK, AT_EACCESS) != 0)
        return fail("the existing file may not be written", errno);
    } else if (errno != ENOENT) {
      return fail("examining the existing file failed", errno);
    }
    prefix_ = temp_prefix(name_);
    return true;
  }

  // Permissions, lock, contents, sync.
  bool fill(int fd, std::string_view bytes) {
    if (exists_) {
      // Owner and group only where the system lets us; the permission bits always.
      const uid_t uid = old_.st_uid == ::geteuid() ? static_cast<uid_t>(-1) : old_.st_uid;
      const gid_t gid = old_.st_gid == ::getegid() ? static_cast<gid_t>(-1) : old_.st_gid;
      if (uid != static_cast<uid_t>(-1) || gid != static_cast<gid_t>(-1))
        static_cast<void>(::fchown(fd, uid, gid));
      if (::fchmod(fd, old_.st_mode & 0777) != 0)
        return fail("setting the permissions of the temporary file failed", errno);
    }
    // Marks the file as in use for remove_stale_temps; a system without locks is no error.
    static_cast<void>(::flock(fd, LOCK_EX | LOCK_NB));
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail("writing failed", n < 0 ? errno : EIO);
      done += static_cast<std::size_t>(n);
    }
    reach(stage::data_written);
    if (::fsync(fd) != 0) return fail("syncing to disk failed", errno);
    return true;
  }

  // Gives the finished unnamed file its temporary name. False when this system cannot
  // (no /proc, and no right to link by descriptor).
  bool link_unnamed(int fd) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < max_name_attempts; ++attempt) {
      temp_ = prefix_ + random_tag();
      if (::linkat(AT_FDCWD, proc.c_str(), dir_.get(), temp_.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
      if (errno == EEXIST) continue;
      if (::linkat(fd, "", dir_.get(), temp_.c_str(), AT_EMPTY_PATH) == 0) return true;
      if (errno != EEXIST) return false;
    }
    return false;
  }

  bool create_named(fd_guard& fd, unsigned mode) {
    for (int attempt = 0; attempt < max_name_attempts; ++attempt) {
      temp_ = prefix_ + random_tag();
      fd.reset(
          ::openat(dir_.get(), temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
      if (fd.get() >= 0) return true;
      if (errno != EEXIST) return fail("creating a temporary file failed", errno);
    }
    return fail("creating a temporary file failed", EEXIST);
  }

  const std::string& path_;
  std::string* error_;
  bool german_;
  fd_guard dir_;
  std::string name_;
  std::string prefix_;
  std::string temp_;
  struct stat old_ {};
  bool exists_ = false;
};

}  // namespace

bool write_file_atomically(const std::string& path, std::string_view bytes, std::string* error,
                           unsigned new_file_mode, const std::string& language) {
  return replacement(path, error, language).run(bytes, new_file_mode);
}

namespace atomic_file_testing {
void set_stage_hook(void (*hook)(stage)) { stage_hook.store(hook); }
void set_unnamed_files_allowed(bool allowed) { unnamed_allowed.store(allowed); }
void set_stale_after(std::chrono::seconds age) { stale_after_seconds.store(age.count()); }
std::string_view german_reason(std::string_view english) { return kv1::sys::german_reason(english); }
}  // namespace atomic_file_testing

}  // namespace kv1::sys
