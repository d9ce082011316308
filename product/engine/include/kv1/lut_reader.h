// Reading ".cube" and ".3dl" LUT files of any edge length into the engine's 17^3 grid.
//
// A UTF-8 byte-order mark before the first line is skipped. Each line is trimmed and split
// at single blanks or tabs; numbers are read independently of the process locale. A value is
// the longest number at the start of its token; a token that does not start with a number,
// a number beyond single precision, a non-finite value or a number written with a decimal
// comma ("0,5") is an error. A ".cube" file with a 1D table (LUT_1D_SIZE, alone or as a
// shaper in front of the 3D table) is refused. Only the input nodes that the resampling to
// 17^3 reads are kept, so the memory a file needs does not grow with its edge length.
#pragma once

#include <kv1/lut.h>

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>

namespace kv1 {

// A malformed LUT file. The message starts with the reader's own text (for the cases that
// have one, "ERROR while loading CUBE LUT: ..." / "ERROR while loading 3DL LUT: ...") and
// names the file and the line.
class lut_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* cube_too_few_values =
    "ERROR while loading CUBE LUT: Less values than dimension^3 are not supported.";
inline constexpr const char* threedl_too_few_values = "ERROR while loading 3DL LUT: Less values than needed.";

// Largest edge length a file may state. Larger sizes are refused before anything is read.
inline constexpr std::uint64_t lut_max_file_edge = 4096;

// Largest LUT file that is read, 512 MiB. The largest tables in use (65^3) take about 7 MB as
// text, and even a 256^3 ".cube" with six decimals per value takes about 400 MB; a larger file
// is refused before any of it is read, so that no file holds the editor's thread for long.
inline constexpr std::uint64_t lut_max_file_size = std::uint64_t{512} << 20;

// The message of a file refused for its size.
inline constexpr const char* lut_file_too_large =
    "ERROR while loading LUT: the file is larger than 512 MiB, more than any 3D LUT needs";

enum class lut_file_kind { unsupported, cube, threedl };

// By the text after the last '.' of the whole path, compared without regard to case.
lut_file_kind lut_kind_of(const std::string& path);

// Read a whole file of one kind from `in` and resample it to 17^3 into `out`. `file_name`
// only names the file in messages. Throws lut_error; `out` is written only on success.
void read_cube(std::istream& in, const std::string& file_name, lut_grid& out);
void read_3dl(std::istream& in, const std::string& file_name, lut_grid& out);

// Open `path` and read it by its extension. False when the extension is neither "cube"
// nor "3dl", the path is not a regular file (a folder, FIFO or device is refused without
// waiting on it) or the file cannot be opened; throws lut_error for a malformed file and,
// before reading anything, for a file larger than lut_max_file_size (a file that grows beyond
// it while it is read is stopped there with the same message).
bool read_lut_file(const std::string& path, lut_grid& out);

}  // namespace kv1
