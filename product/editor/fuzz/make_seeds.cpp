// Writes the preset seed of the preset fuzz target: the preset text the editor saves for a
// component in a full state (the file given, written by the engine's seed program), with
// every parameter value, the state block and the mixed table.
//   make_editor_fuzz_seeds <folder> <state block file>
#include <kv1/host.h>
#include <kv1/preset_manager.h>
#include <kv1/tavrin.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <folder> <state block file>\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::vector<kv1::u8> state{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto component = std::make_shared<kv1::tavrin>();
  component->initialize(std::make_shared<kv1::chost_v1>(component));
  if (!component->set_state(state, true)) {
    std::fprintf(stderr, "the state block of %s was refused\n", argv[2]);
    return 1;
  }
  const std::string text = kv1::preset_manager(component).preset_text();
  component->terminate();
  if (text.empty()) return 1;
  const std::filesystem::path folder = std::filesystem::path(argv[1]) / "fuzz_preset_file";
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / "full_preset.json", std::ios::binary | std::ios::trunc);
  out << text;
  return out ? 0 : 1;
}
