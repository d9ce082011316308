// Writes settings files as the settings code itself writes them, as seeds of the settings
// fuzz target: a value of each kind under the keys the target reads, once with a few bytes
// and once with 32 KiB of bytes (about 44 KB of text). Larger files are read and written
// whole some twenty times per input, which would leave a run of seconds a handful of inputs.
//   make_settings_fuzz_seeds <folder>
#include <kv1/sys/user_defaults.h>
#include <os/log.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A suite written through user_defaults in `work`, moved to `seed`.
bool write_suite(const std::filesystem::path& work, const std::filesystem::path& seed,
                 std::size_t data_bytes) {
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(work);
  const auto suite = kv1::sys::user_defaults::open_in(work.string(), "seed");
  if (!suite) return false;
  std::vector<std::uint8_t> bytes(data_bytes);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 8));
  const bool written = suite->set_string("a", "x") &&
                       suite->set_string("k",
                                         "Zur\xC3\xBC"
                                         "cksetzen") &&
                       suite->set_integer("n", -7) && suite->set_data("d", bytes) &&
                       suite->set_string("fuzz", "value") && suite->set_data("base64", {0, 1, 2, 0xFF});
  if (!written) return false;
  std::filesystem::create_directories(seed.parent_path());
  std::filesystem::rename(suite->file_path(), seed);
  std::filesystem::remove_all(work);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  kv1::sys::set_log_sink(
      [](os_log_type_t, const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
  const std::filesystem::path folder = argv[1];
  const std::filesystem::path seeds = folder / "fuzz_settings_file";
  if (!write_suite(folder / "work", seeds / "values.json", 64) ||
      !write_suite(folder / "work", seeds / "with_bytes.json", 32 * 1024)) {
    std::fprintf(stderr, "could not write the settings seeds\n");
    return 1;
  }
  return 0;
}
