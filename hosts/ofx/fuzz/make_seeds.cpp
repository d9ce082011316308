// Writes the state text seed of the OFX state text fuzz target: a full state block (the file
// given, written by the engine's seed program) as the text an OFX host keeps in a project.
//   make_ofx_fuzz_seeds <folder> <state block file>
#include <kv1/types.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ofx_state_codec.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <folder> <state block file>\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  const std::vector<kv1::u8> state{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (state.empty()) {
    std::fprintf(stderr, "no state block in %s\n", argv[2]);
    return 1;
  }
  const std::filesystem::path folder = std::filesystem::path(argv[1]) / "fuzz_ofx_state_text";
  std::filesystem::create_directories(folder);
  const std::string text = kv1::encode_state(state);
  std::ofstream out(folder / "full_state", std::ios::binary | std::ios::trunc);
  out << text;
  return out ? 0 : 1;
}
