#include <kv1/sys/user_defaults.h>

#include <fcntl.h>
#include <kv1/sys/atomic_file.h>
#include <kv1/sys/bounded_json.h>
#include <kv1/sys/paths.h>
#include <kv1/sys/utf8.h>
#include <os/log.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "fd_guard.h"

namespace kv1::sys {

namespace {

// A suite holds a few small values. A file larger than this is not ours and reads as
// damaged; a write that would make the file larger is refused.
constexpr off_t max_suite_file = off_t{1} << 20;
// Nesting deeper than this is not ours either. Our own values are two levels deep; values
// edited in by hand keep room to spare.
constexpr int max_suite_depth = 64;
constexpr const char* data_member = "base64";

enum class read_result { ok, missing, failed, too_large };

read_result read_whole_file(const std::string& path, std::string& out) {
  out.clear();
  fd_guard fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return errno == ENOENT ? read_result::missing : read_result::failed;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return read_result::failed;
  if (st.st_size > max_suite_file) return read_result::too_large;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return read_result::failed;
    }
    out.append(buffer, static_cast<std::size_t>(n));
    if (static_cast<off_t>(out.size()) > max_suite_file) return read_result::too_large;
  }
  return read_result::ok;
}

// Creates every missing level of `path` with mode 0700 (the settings folder is private).
bool make_folders(const std::string& path) {
  if (path.empty()) return false;
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    const std::string level = path.substr(0, pos);
    if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A suite file as a document: refused when it nests deeper than max_suite_depth or holds a
// number beyond the range of a double (neither could be written back).
bool parse_suite(const std::string& text, rapidjson::Document& doc) {
  // A NUL byte ends the reader's input early; JSON text never holds one.
  if (std::memchr(text.data(), '\0', text.size()) != nullptr) return false;
  return parse_bounded_json(text.data(), text.size(), doc, max_suite_depth, json_numbers::reader).ok() &&
         doc.IsObject();
}

// The suite as a document: an empty object for a missing or damaged file.
struct loaded_suite {
  rapidjson::Document doc;
  read_result status = read_result::missing;
  bool damaged = false;
};

void load_suite(const std::string& file, loaded_suite& suite) {
  std::string text;
  suite.status = read_whole_file(file, text);
  suite.doc.SetObject();
  if (suite.status == read_result::too_large) {
    suite.damaged = true;
    return;
  }
  if (suite.status != read_result::ok) return;
  rapidjson::Document parsed;
  if (!parse_suite(text, parsed)) {
    suite.damaged = true;
    return;
  }
  suite.doc.Swap(parsed);
}

const rapidjson::Value* find_value(const rapidjson::Document& doc, const std::string& key) {
  const rapidjson::Value name(rapidjson::StringRef(key.data(), key.size()));
  auto it = doc.FindMember(name);
  return it == doc.MemberEnd() ? nullptr : &it->value;
}

std::int64_t leading_integer(const char* text, std::size_t size) {
  std::size_t i = 0;
  while (i < size && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < size && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint64_t magnitude = 0;
  const std::uint64_t limit =
      negative ? std::uint64_t{1} << 63 : std::uint64_t{std::numeric_limits<std::int64_t>::max()};
  for (; i < size && text[i] >= '0' && text[i] <= '9'; ++i) {
    const auto digit = static_cast<std::uint64_t>(text[i] - '0');
    if (magnitude > (limit - digit) / 10) {
      magnitude = limit;
      break;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (!negative) return static_cast<std::int64_t>(magnitude);
  return magnitude == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                               : -static_cast<std::int64_t>(magnitude);
}

std::int64_t integer_meaning(const rapidjson::Value& v) {
  if (v.IsInt64()) return v.GetInt64();
  if (v.IsUint64()) return static_cast<std::int64_t>(v.GetUint64());
  if (v.IsDouble()) {
    const double d = v.GetDouble();
    if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18) return 0;
    return static_cast<std::int64_t>(d);
  }
  if (v.IsBool()) return v.GetBool() ? 1 : 0;
  if (v.IsString()) return leading_integer(v.GetString(), v.GetStringLength());
  return 0;
}

bool valid_name(const std::string& name) {
  return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

user_defaults::user_defaults(std::string folder, std::string file)
    : folder_(std::move(folder)), file_(std::move(file)) {}

std::unique_ptr<user_defaults> user_defaults::open(const std::string& suite_name) {
  const std::string folder = config_directory();
  if (folder.empty()) return nullptr;
  return open_in(folder, suite_name);
}

std::unique_ptr<user_defaults> user_defaults::open_in(const std::string& folder,
                                                      const std::string& suite_name) {
  if (folder.empty() || !valid_name(suite_name)) return nullptr;
  std::string base = folder;
  if (base.back() != '/') base += '/';
  return std::unique_ptr<user_defaults>(new user_defaults(folder, base + suite_name + ".json"));
}

namespace {

// The value as the suite file holds it; nothing when the writer refuses it.
std::optional<std::string> written_text(const rapidjson::Value& value) {
  rapidjson::StringBuffer text;
  rapidjson::Writer<rapidjson::StringBuffer> writer(text);
  if (!value.Accept(writer)) return std::nullopt;
  return std::string(text.GetString(), text.GetSize());
}

// The same for a value of a document that was written whole (so every part of it can be).
std::string compact_text(const rapidjson::Value& value) { return written_text(value).value_or(std::string()); }

// A suite with room for the value under `key`: that value and as many of the others as fit
// within max_suite_file when written, the smallest first, each in its place. Nothing when the
// value under `key` alone does not fit.
std::optional<std::string> compacted(rapidjson::Document& doc, const std::string& key) {
  const rapidjson::Value name(rapidjson::StringRef(key.data(), key.size()));
  struct sized {
    std::size_t index;
    std::size_t bytes;
  };
  std::vector<sized> others;
  std::size_t used = 0;
  std::size_t index = 0;
  const std::size_t count = doc.MemberCount();
  for (; index < count; ++index) {
    const auto& m = doc.MemberBegin()[static_cast<std::ptrdiff_t>(index)];
    // "key":value and the comma before it.
    const std::size_t bytes = compact_text(m.name).size() + 1 + compact_text(m.value).size() + 1;
    if (m.name == name)
      used += bytes;
    else
      others.push_back({index, bytes});
  }
  // The braces and the final line break.
  used += 2;
  if (static_cast<off_t>(used) > max_suite_file) return std::nullopt;
  std::stable_sort(others.begin(), others.end(), [](const sized& a, const sized& b) { return a.bytes < b.bytes; });
  std::vector<bool> keep(index, false);
  for (const sized& o : others) {
    if (static_cast<off_t>(used + o.bytes) > max_suite_file) break;
    used += o.bytes;
    keep[o.index] = true;
  }
  rapidjson::Document fresh(&doc.GetAllocator());
  fresh.SetObject();
  for (index = 0; index < count; ++index) {
    auto& m = doc.MemberBegin()[static_cast<std::ptrdiff_t>(index)];
    if (keep[index] || m.name == name) fresh.AddMember(m.name, m.value, doc.GetAllocator());
  }
  return compact_text(fresh);
}

// Keeps the suite file as it is now under "<suite>.json.bad" once the next step succeeds:
// a second name for it is made at once (the file itself stays where it is until it is
// replaced), and kept() gives it its final name, replacing an older one.
class kept_aside {
 public:
  // No "<suite>.json.bad.new" may be there (finish_stopped_write saw to it).
  explicit kept_aside(const std::string& file) : file_(file), temporary_(file + ".bad.new") {
    // The file a symbolic link names, which is what the write replaces.
    linked_ = ::linkat(AT_FDCWD, file.c_str(), AT_FDCWD, temporary_.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }
  kept_aside(const kept_aside&) = delete;
  kept_aside& operator=(const kept_aside&) = delete;
  ~kept_aside() {
    if (linked_) ::unlink(temporary_.c_str());
  }
  void kept(const char* why) {
    if (!linked_) return;
    const std::string aside = file_ + ".bad";
    if (::rename(temporary_.c_str(), aside.c_str()) != 0) return;
    linked_ = false;
    const std::string message = "Settings file " + file_ + " " + why + "; kept as " + aside;
    os_log(OS_LOG_DEFAULT, "%{public}s", message.c_str());
  }

 private:
  std::string file_;
  std::string temporary_;
  bool linked_ = false;
};

// A write that keeps the previous file aside and was stopped (the process killed) before it
// gave "<suite>.json.bad.new" its final name leaves it behind. Under the suite's lock no
// write is under way, so the name is a stopped write's: when the suite file is still that
// very file, the write never replaced it and the second name goes; otherwise the write did
// replace it, dropping the values that only the previous file holds, and the previous file
// becomes "<suite>.json.bad" as the write would have made it. False when such a previous file
// is still there under its temporary name.
bool finish_stopped_write(const std::string& file) {
  const std::string temporary = file + ".bad.new";
  struct stat left {};
  if (::lstat(temporary.c_str(), &left) != 0) return errno == ENOENT;
  struct stat now {};
  const bool same = ::stat(file.c_str(), &now) == 0 && now.st_dev == left.st_dev && now.st_ino == left.st_ino;
  // Anything but a regular file is not a previous suite file.
  if (same || !S_ISREG(left.st_mode)) return ::unlink(temporary.c_str()) == 0 || errno == ENOENT;
  const std::string aside = file + ".bad";
  if (::rename(temporary.c_str(), aside.c_str()) != 0) {
    const std::string message = "Settings file " + file +
                                ": the previous file of a stopped write could not be kept as " + aside +
                                ": " + std::strerror(errno);
    os_log_with_type(OS_LOG_DEFAULT, OS_LOG_TYPE_ERROR, "%{public}s", message.c_str());
    return false;
  }
  const std::string message =
      "Settings file " + file + ": the previous file of a stopped write kept as " + aside;
  os_log(OS_LOG_DEFAULT, "%{public}s", message.c_str());
  return true;
}

// Read-modify-write of one suite under its lock. `change` edits the document (the value
// under `key`) and returns whether anything changed; an unchanged document is not written.
// A damaged file, and a valid one that leaves no room for the value, is kept as
// "<suite>.json.bad" once the new file is in its place.
bool update_suite(const std::string& folder, const std::string& file, const std::string& key,
                  const std::function<bool(rapidjson::Document&)>& change) {
  if (!make_folders(folder)) return false;
  const std::string lock_path = file + ".lock";
  fd_guard lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0) return false;
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }

  // Every write finishes what a stopped one left, so that no dropped value waits under a
  // temporary name for the next write that would replace it.
  const bool nothing_left = finish_stopped_write(file);

  loaded_suite suite;
  load_suite(file, suite);
  if (suite.status == read_result::failed) return false;
  if (!change(suite.doc)) return true;

  const std::optional<std::string> whole = written_text(suite.doc);
  if (!whole) return false;
  std::string text = *whole;
  const char* why = suite.damaged ? "was damaged" : nullptr;
  if (static_cast<off_t>(text.size()) + 1 > max_suite_file) {
    // The other values give way, the largest first, so that the values this system writes
    // (a few bytes each) are always stored.
    const std::optional<std::string> smaller = compacted(suite.doc, key);
    if (!smaller) {
      const std::string message = "Settings file " + file + ": the value of " + key + " is larger than " +
                                  std::to_string(max_suite_file) + " bytes; not written";
      os_log_with_type(OS_LOG_DEFAULT, OS_LOG_TYPE_ERROR, "%{public}s", message.c_str());
      return false;
    }
    text = *smaller;
    why = "left no room for a new value";
  }

  std::optional<kept_aside> aside;
  if (why != nullptr && suite.status != read_result::missing) {
    // Keeping this file aside would take the place of the stopped write's previous file.
    if (!nothing_left) return false;
    aside.emplace(file);
  }
  if (!write_file_atomically(file, text + "\n", nullptr, 0600)) return false;
  if (aside) aside->kept(why);
  return true;
}

rapidjson::Value key_value(const std::string& key, rapidjson::Document::AllocatorType& a) {
  return rapidjson::Value(key.data(), static_cast<rapidjson::SizeType>(key.size()), a);
}

void put(rapidjson::Document& doc, const std::string& key, rapidjson::Value value) {
  const rapidjson::Value name(rapidjson::StringRef(key.data(), key.size()));
  if (doc.HasMember(name)) {
    doc[name] = std::move(value);
  } else {
    doc.AddMember(key_value(key, doc.GetAllocator()), value, doc.GetAllocator());
  }
}

bool usable_key(const std::string& key) {
  return is_valid_utf8(key) && key.size() < std::numeric_limits<rapidjson::SizeType>::max();
}

}  // namespace

bool user_defaults::set_data(const std::string& key, const std::vector<std::uint8_t>& value) {
  if (!usable_key(key)) return false;
  const std::string encoded = base64_encode(value);
  return update_suite(folder_, file_, key, [&](rapidjson::Document& doc) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember(rapidjson::StringRef(data_member),
                     rapidjson::Value(encoded.data(), static_cast<rapidjson::SizeType>(encoded.size()),
                                      doc.GetAllocator()),
                     doc.GetAllocator());
    put(doc, key, std::move(object));
    return true;
  });
}

bool user_defaults::set_string(const std::string& key, const std::string& value) {
  if (!usable_key(key) || !is_valid_utf8(value)) return false;
  if (value.size() >= std::numeric_limits<rapidjson::SizeType>::max()) return false;
  return update_suite(folder_, file_, key, [&](rapidjson::Document& doc) {
    put(doc, key, key_value(value, doc.GetAllocator()));
    return true;
  });
}

bool user_defaults::set_integer(const std::string& key, std::int64_t value) {
  if (!usable_key(key)) return false;
  return update_suite(folder_, file_, key, [&](rapidjson::Document& doc) {
    put(doc, key, rapidjson::Value(value));
    return true;
  });
}

bool user_defaults::remove(const std::string& key) {
  if (!usable_key(key)) return false;
  return update_suite(folder_, file_, key, [&](rapidjson::Document& doc) {
    const rapidjson::Value name(rapidjson::StringRef(key.data(), key.size()));
    return doc.EraseMember(name);
  });
}

std::optional<std::vector<std::uint8_t>> user_defaults::data_for_key(const std::string& key) const {
  loaded_suite suite;
  load_suite(file_, suite);
  const rapidjson::Value* v = find_value(suite.doc, key);
  if (v == nullptr || !v->IsObject() || v->MemberCount() != 1) return std::nullopt;
  const auto it = v->FindMember(data_member);
  if (it == v->MemberEnd() || !it->value.IsString()) return std::nullopt;
  return base64_decode(std::string(it->value.GetString(), it->value.GetStringLength()));
}

std::optional<std::string> user_defaults::string_for_key(const std::string& key) const {
  loaded_suite suite;
  load_suite(file_, suite);
  const rapidjson::Value* v = find_value(suite.doc, key);
  if (v == nullptr || !v->IsString()) return std::nullopt;
  return std::string(v->GetString(), v->GetStringLength());
}

std::optional<std::int64_t> user_defaults::integer_for_key(const std::string& key) const {
  loaded_suite suite;
  load_suite(file_, suite);
  const rapidjson::Value* v = find_value(suite.doc, key);
  if (v == nullptr) return std::nullopt;
  return integer_meaning(*v);
}

namespace {
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string base64_encode(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v =
        (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int shift : {18, 12, 6, 0}) out += alphabet[(v >> shift) & 0x3F];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
    out += alphabet[(v >> 18) & 0x3F];
    out += alphabet[(v >> 12) & 0x3F];
    out += rest == 2 ? alphabet[(v >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode(const std::string& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int pad = 0;
    if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const int s = k >= 4 - pad ? 0 : sextet(text[i + static_cast<std::size_t>(k)]);
      if (s < 0) return std::nullopt;
      v = (v << 6) | static_cast<std::uint32_t>(s);
    }
    // Bits below the last byte must be zero in canonical text.
    if ((pad == 1 && (v & 0xFF) != 0) || (pad == 2 && (v & 0xFFFF) != 0)) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(v));
  }
  return out;
}

}  // namespace kv1::sys
