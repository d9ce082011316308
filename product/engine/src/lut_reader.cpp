// The ".cube" and ".3dl" readers.
#include <kv1/lut_reader.h>

#include "lut_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <string>
#include <streambuf>
#include <system_error>
#include <vector>

namespace kv1 {

using lut_text::fail;
using lut_text::line_reader;
using lut_text::number;
using lut_text::parse_edge;
using lut_text::parse_float;
using lut_text::sparse_nodes;
using lut_text::split_blanks;
using lut_text::trim;

namespace {

constexpr const char* cube_not_a_number = "ERROR while loading CUBE LUT: not a finite number";
constexpr const char* cube_bad_size = "ERROR while loading CUBE LUT: unsupported LUT size";
constexpr const char* cube_bad_domain =
    "ERROR while loading CUBE LUT: DOMAIN_MAX must be greater than DOMAIN_MIN";
constexpr const char* threedl_not_a_number = "ERROR while loading 3DL LUT: not a finite number";
constexpr const char* threedl_bad_size = "ERROR while loading 3DL LUT: unsupported LUT size";
constexpr const char* threedl_out_of_range = "ERROR while loading 3DL LUT: values out of range";
constexpr const char* cube_decimal_comma =
    "ERROR while loading CUBE LUT: numbers with a decimal comma are not supported";
constexpr const char* cube_1d_table =
    "ERROR while loading CUBE LUT: 1D LUTs (LUT_1D_SIZE) are not supported, only 3D LUTs";
constexpr const char* threedl_decimal_comma =
    "ERROR while loading 3DL LUT: numbers with a decimal comma are not supported";
constexpr const char* read_failed = "ERROR while loading LUT: the file could not be read";

struct number_texts {
  const char* not_a_number;
  const char* decimal_comma;
};
constexpr number_texts cube_numbers{cube_not_a_number, cube_decimal_comma};
constexpr number_texts threedl_numbers{threedl_not_a_number, threedl_decimal_comma};

// A 3DL file without a shaper line holds 10-bit codes, 0 to 1023.
constexpr float threedl_default_shaper_max = 1023.0f;
// 2^31: the first power of two that no longer converts to a 32-bit integer.
constexpr float threedl_depth_limit = 2147483648.0f;

// The number at the start of `token`, or the format's error for line `line`.
float number_in(std::string_view token, const number_texts& texts, const std::string& file, std::size_t line,
                std::string_view text) {
  float v = 0.0f;
  switch (parse_float(token, v)) {
    case number::ok:
      return v;
    case number::decimal_comma:
      fail(texts.decimal_comma, file, line, text);
    case number::invalid:
      break;
  }
  fail(texts.not_a_number, file, line, text);
}

bool starts_data(std::string_view line) {
  const char c = line.front();
  return (c >= '0' && c <= '9') || c == '-' || c == '+';
}

void check_edge(std::uint64_t n, const char* what, const std::string& file, std::size_t line,
                std::string_view text) {
  if (n < 2 || n > lut_max_file_edge) fail(what, file, line, text);
}

std::string lowercase_ascii(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// An open file as a stream. A read error makes the stream bad, and so does a file that grows
// beyond lut_max_file_size while it is read; past_bound() tells the second from the first,
// since the stream keeps no cause.
class file_input : public std::streambuf {
 public:
  explicit file_input(int fd) : fd_(fd) {
    struct stat st {};
    regular_ = fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    if (regular_) {
      ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
      size_ = static_cast<std::uint64_t>(st.st_size);
    }
  }
  file_input(const file_input&) = delete;
  file_input& operator=(const file_input&) = delete;
  ~file_input() override {
    if (fd_ >= 0) ::close(fd_);
  }
  bool is_regular() const { return regular_; }
  // The size of the opened file when it was opened.
  std::uint64_t size() const { return size_; }
  // Reading stopped because the file had grown beyond lut_max_file_size.
  bool past_bound() const { return past_bound_; }

 protected:
  int_type underflow() override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
      if (n > 0) {
        // A file that grows beyond the bound while it is read is not read on.
        read_ += static_cast<std::uint64_t>(n);
        if (read_ > lut_max_file_size) {
          past_bound_ = true;
          throw std::system_error(std::make_error_code(std::errc::file_too_large));
        }
        setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
        return traits_type::to_int_type(buffer_[0]);
      }
      if (n == 0) return traits_type::eof();
      if (errno != EINTR) throw std::system_error(errno, std::generic_category());
    }
  }

 private:
  int fd_;
  bool regular_ = false;
  std::uint64_t size_ = 0;
  std::uint64_t read_ = 0;
  bool past_bound_ = false;
  std::vector<char> buffer_ = std::vector<char>(64 << 10);
};

}  // namespace

lut_file_kind lut_kind_of(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::string ext = lowercase_ascii(dot == std::string::npos ? path : path.substr(dot + 1));
  if (ext == "cube") return lut_file_kind::cube;
  if (ext == "3dl") return lut_file_kind::threedl;
  return lut_file_kind::unsupported;
}

void read_cube(std::istream& in, const std::string& file, lut_grid& out) {
  line_reader reader(in, file);
  std::uint64_t n = lut_edge;
  float lo[3] = {0.0f, 0.0f, 0.0f};
  float hi[3] = {1.0f, 1.0f, 1.0f};

  std::string_view raw, line;
  bool have_line = false;
  std::size_t size_line = 0;
  std::string size_text;
  while (reader.next(raw)) {
    line = trim(raw);
    have_line = true;
    if (line.empty() || line.front() == '#') continue;
    if (starts_data(line)) break;
    std::string_view tok[4];
    const std::size_t count = split_blanks(line, tok, 4);
    const std::string keyword = lowercase_ascii(tok[0]);
    // A 1D table, or a 1D shaper in front of the 3D table, would be read as 3D values.
    if (keyword == "lut_1d_size") fail(cube_1d_table, file, reader.line_number(), line);
    if (keyword == "lut_3d_size") {
      if (count < 2 || !parse_edge(tok[1], n)) fail(cube_not_a_number, file, reader.line_number(), line);
      size_line = reader.line_number();
      size_text = line;
    } else if (keyword == "domain_min" || keyword == "domain_max") {
      float* target = keyword == "domain_min" ? lo : hi;
      if (count < 4) fail(cube_not_a_number, file, reader.line_number(), line);
      float v[3];
      for (int c = 0; c < 3; ++c)
        v[c] = number_in(tok[c + 1], cube_numbers, file, reader.line_number(), line);
      std::copy(v, v + 3, target);
    }
  }

  check_edge(n, cube_bad_size, file, size_line, size_text);  // the last size line counts
  float divisor[3];
  for (int c = 0; c < 3; ++c) {
    divisor[c] = hi[c] - lo[c];
    if (!(divisor[c] > 0.0f)) fail(cube_bad_domain, file, reader.line_number(), line);
    if (divisor[c] > 1.0f) divisor[c] = divisor[c] + 1.0f;
  }

  sparse_nodes nodes(n);
  const std::uint64_t total = n * n * n;
  std::uint64_t count = 0;
  std::size_t cr = 0, cg = 0, cb = 0;
  auto take = [&](std::string_view text) {
    std::string_view tok[3];
    if (split_blanks(text, tok, 3) < 3) return;
    float v[3];
    for (int c = 0; c < 3; ++c) v[c] = number_in(tok[c], cube_numbers, file, reader.line_number(), text);
    if (argb_float* node = nodes.find(cr, cg, cb)) {
      float w[3];
      for (int c = 0; c < 3; ++c) w[c] = std::min(hi[c], std::max(lo[c], (v[c] - lo[c]) / divisor[c]));
      *node = {1.0f, w[0], w[1], w[2]};
    }
    ++count;
    if (++cr == n) {
      cr = 0;
      if (++cg == n) {
        cg = 0;
        ++cb;
      }
    }
  };
  if (have_line) take(line);
  while (count < total && reader.next(raw)) take(trim(raw));
  if (reader.failed()) fail(read_failed, file, reader.line_number(), "");
  if (count < total) fail(cube_too_few_values, file, reader.line_number(), "");
  nodes.resample(out);
}

void read_3dl(std::istream& in, const std::string& file, lut_grid& out) {
  line_reader reader(in, file);
  std::uint64_t n = lut_edge;
  float shaper_min = 0.0f;
  float shaper_max = threedl_default_shaper_max;

  std::string_view raw;
  while (reader.next(raw)) {
    if (raw.empty() || raw.front() == '#' || raw.substr(0, 6) == "3DMESH") continue;
    const std::string_view line = trim(raw);
    if (line.empty() || !starts_data(line)) continue;
    std::string_view first, last;
    n = split_blanks(line, &first, 1, &last);
    shaper_min = number_in(first, threedl_numbers, file, reader.line_number(), line);
    shaper_max = number_in(last, threedl_numbers, file, reader.line_number(), line);
    check_edge(n, threedl_bad_size, file, reader.line_number(), line);
    break;
  }

  sparse_nodes nodes(n);
  const std::uint64_t total = n * n * n;
  std::uint64_t stored = 0;
  std::size_t cr = 0, cg = 0, cb = 0;
  float vmax = 0.0f;
  while (stored < total) {
    if (!reader.next(raw)) {
      if (reader.failed()) fail(read_failed, file, reader.line_number(), "");
      fail(threedl_too_few_values, file, reader.line_number(), "");
    }
    if (!raw.empty() && raw.front() == '#') continue;
    const std::string_view line = trim(raw);
    std::string_view tok[3];
    if (split_blanks(line, tok, 3) < 3) continue;
    const float x = number_in(tok[0], threedl_numbers, file, reader.line_number(), line);
    const float y = number_in(tok[1], threedl_numbers, file, reader.line_number(), line);
    const float z = number_in(tok[2], threedl_numbers, file, reader.line_number(), line);
    vmax = std::max({z, y, x, vmax});
    if (argb_float* node = nodes.find(cr, cg, cb)) *node = {1.0f, x, y, z};
    ++stored;
    if (++cb == n) {
      cb = 0;
      if (++cg == n) {
        cg = 0;
        ++cr;
      }
    }
  }

  // Bit depth of the data: the next power of two at or above the largest value.
  const float p = std::exp2(std::ceil(std::log2(vmax)));
  if (!(p < threedl_depth_limit)) fail(threedl_out_of_range, file, reader.line_number(), "");
  const float d = std::max(static_cast<float>(static_cast<std::int32_t>(p) - 1), shaper_max);
  const float div = d - shaper_min + 1.0f;
  auto normalise = [&](float v) { return std::min(d, std::max(shaper_min, v / div - shaper_min)); };
  nodes.for_each([&](argb_float& node) {
    node = {1.0f, normalise(node.r), normalise(node.g), normalise(node.b)};
  });
  nodes.resample(out);
}

bool read_lut_file(const std::string& path, lut_grid& out) {
  const lut_file_kind kind = lut_kind_of(path);
  if (kind == lut_file_kind::unsupported) return false;
  // Only a regular file is read: opening a FIFO blocks until someone writes to it, and a
  // device need never end. The path is checked before it is opened (opening a device can
  // have effects of its own) and the opened file again, without waiting for a writer.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  file_input file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.is_regular()) return false;
  if (file.size() > lut_max_file_size)
    throw lut_error(std::string(lut_file_too_large) + " (" + path + ", " + std::to_string(file.size()) + " bytes)");
  std::istream in(&file);
  try {
    if (kind == lut_file_kind::cube)
      read_cube(in, path, out);
    else
      read_3dl(in, path, out);
  } catch (const lut_error&) {
    // The stream reports the bound as a failed read; the user is told the bound, as when
    // the file was too large before reading.
    if (file.past_bound())
      throw lut_error(std::string(lut_file_too_large) + " (" + path + ", more than " +
                      std::to_string(lut_max_file_size) + " bytes)");
    throw;
  }
  return true;
}

}  // namespace kv1
