// Writes seeds of real size for the engine's fuzz targets, made by the product's own code,
// into <folder>/<target>/: a whole 17^3 table as the export writes it (".cube" and ".3dl"),
// and the full state block of a component with a table in every slot and the skin controls
// set, as a host keeps it.
//   make_engine_fuzz_seeds <folder>
#include <kv1/host.h>
#include <kv1/lut.h>
#include <kv1/lut_writer.h>
#include <kv1/tavrin.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// A look: each channel through its own curve, a little of the others mixed in.
kv1::lut_argb_variable look() {
  kv1::lut_argb_variable lut;
  for (std::size_t n = 0; n < kv1::lut_node_count; ++n) {
    const kv1::argb_float id = kv1::identity_node(n);
    lut.nodes[n] = {1.0f, std::pow(id.r, 0.8f) * 0.9f + id.g * 0.05f, std::pow(id.g, 1.1f),
                    std::sqrt(id.b) * 0.7f + id.r * 0.2f};
  }
  return lut;
}

bool write_file(const std::filesystem::path& path, const void* data, std::size_t size) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

bool write_text(const std::filesystem::path& path, const std::string& text) {
  return write_file(path, text.data(), text.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const kv1::lut_argb_variable lut = look();
  const std::filesystem::path cube = folder / "fuzz_cube_reader" / "look_17.cube";
  const std::filesystem::path threedl = folder / "fuzz_3dl_reader" / "look_17.3dl";
  if (!write_text(cube, kv1::format_lut_cube(lut, cube.string(), "Look", "Korvane")) ||
      !write_text(threedl, kv1::format_lut_3dl(lut, threedl.string(), "Look", "Korvane"))) {
    std::fprintf(stderr, "could not write the tables\n");
    return 1;
  }

  auto component = std::make_shared<kv1::tavrin>();
  component->initialize(std::make_shared<kv1::chost_v1>(component));
  for (std::size_t slot = 0; slot < 5; ++slot) {
    if (!component->load_lut((slot % 2 ? threedl : cube).string(), slot)) {
      std::fprintf(stderr, "could not load the table into slot %zu\n", slot);
      return 1;
    }
  }
  for (const auto& [name, value] :
       {std::pair{"Protect Skin Tones", 60.0f}, std::pair{"Boost Skin Tones", 35.0f},
        std::pair{"Skin Tone Hue", -25.0f}}) {
    auto p = component->get_parameter(std::string(name));
    if (!p) return 1;
    auto pv = p->get_param_value();
    pv.value.f = value;
    p->set_param_value(pv, true);
  }
  const std::vector<kv1::u8> state = component->get_state();
  if (!write_file(folder / "fuzz_state_restore" / "full_state", state.data(), state.size())) {
    std::fprintf(stderr, "could not write the state\n");
    return 1;
  }
  component->terminate();
  return 0;
}
