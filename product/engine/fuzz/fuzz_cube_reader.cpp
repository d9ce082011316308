// Any bytes as a ".cube" file: the reader either fills the table or raises lut_error.
#include <kv1/lut_reader.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  kv1::lut_grid out;
  try {
    kv1::read_cube(in, "fuzz.cube", out);
  } catch (const kv1::lut_error&) {
  }
  return 0;
}
