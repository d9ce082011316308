// Reopens a saved project in a fresh process and renders one frame of it:
//   aex_sim_project <bundle> <ae|ppro> <project file> <output file> <8|16>
// The frame is the test pattern of world::fill_pattern (seed 7, 61 × 37 pixels, rows padded
// by 12 bytes); the output file receives its rendered pixels without padding.
//   aex_sim_project <bundle> about <output file>
// writes the effect's About text instead, as the host application this program stands for.
#include <aex_sim/host.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

int write_about(const char* bundle, const char* output) {
  aex_sim::host h(bundle, aex_sim::host_mode::after_effects);
  std::string text;
  if (h.about(text) != PF_Err_NONE) return 1;
  std::ofstream out(output, std::ios::binary);
  out << text;
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[2]) == "about") {
    try {
      return write_about(argv[1], argv[3]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
  }
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s bundle ae|ppro project output 8|16\n       %s bundle about output\n",
                 argv[0], argv[0]);
    return 2;
  }
  const std::string mode = argv[2];
  const bool deep = std::string(argv[5]) == "16";
  try {
    aex_sim::host h(argv[1],
                    mode == "ppro" ? aex_sim::host_mode::premiere : aex_sim::host_mode::after_effects);
    aex_sim::project p;
    if (!aex_sim::load_project(argv[3], p)) {
      std::fprintf(stderr, "cannot read project %s\n", argv[3]);
      return 1;
    }
    if (h.global_setup() != PF_Err_NONE || h.params_setup() != PF_Err_NONE) return 1;
    PF_Err err = PF_Err_NONE;
    const int instance = h.open_instance(p.sequence, &err);
    if (err != PF_Err_NONE) {
      std::fprintf(stderr, "re-setup failed: %d\n", err);
      return 1;
    }
    aex_sim::apply_values(h, instance, p);
    aex_sim::world input(61, 37, deep, 12), output(61, 37, deep, 12);
    input.fill_pattern(7);
    if (h.render(instance, input, output) != PF_Err_NONE) return 1;
    const std::vector<std::uint8_t> pixels = output.packed();
    std::ofstream out(argv[4], std::ios::binary);
    out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    h.global_setdown();
    return out ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
