// Any bytes as a settings suite file. Reading must not crash, whatever the file holds; every
// write must then succeed (a damaged file is moved aside, never a reason to fail) and read
// back. Each input runs on a thread with a 1 MiB stack, the size hosts commonly give their
// worker threads, so that parsing that recurses per nesting level shows up as a crash.
#include <kv1/sys/user_defaults.h>
#include <os/log.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const char* suite_name = "com.korvane.fuzz";

struct fixture {
  std::string folder;
  fixture() {
    // tmpfs where there is one: every write syncs its file.
    std::string base = "/dev/shm";
    if (::access(base.c_str(), W_OK) != 0) base = std::filesystem::temp_directory_path();
    std::string pattern = base + "/kv1-fuzz-settings-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    kv1::sys::set_log_sink([](os_log_type_t, const std::string&) {});
  }
  ~fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

struct input {
  const std::uint8_t* data;
  std::size_t size;
  const fixture* f;
};

void run(const input& in) {
  const std::string file = in.f->folder + "/" + suite_name + ".json";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(in.data), static_cast<std::streamsize>(in.size));
    if (!out) std::abort();
  }
  std::filesystem::remove(file + ".bad");

  const auto suite = kv1::sys::user_defaults::open(suite_name);
  if (!suite || suite->file_path() != file) std::abort();
  for (const char* key : {"a", "k", "n", "d", "base64", "fuzz"}) {
    (void)suite->data_for_key(key);
    (void)suite->string_for_key(key);
    (void)suite->integer_for_key(key);
  }

  // Small files leave room for the values below; near the size bound a write may be refused.
  const bool must_write = in.size < (std::size_t{512} << 10);
  const std::vector<std::uint8_t> bytes = {0, 1, 2, 0xFF};
  const bool written =
      suite->set_string("fuzz", "value") && suite->set_integer("n", -7) && suite->set_data("d", bytes);
  if (!written) {
    if (must_write) std::abort();
    return;
  }
  if (suite->string_for_key("fuzz") != "value" || suite->integer_for_key("n") != -7 ||
      suite->data_for_key("d") != bytes)
    std::abort();
  if (!suite->remove("fuzz")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fixture f;
  const input in{data, size, &f};
  pthread_attr_t attr;
  if (::pthread_attr_init(&attr) != 0 || ::pthread_attr_setstacksize(&attr, std::size_t{1} << 20) != 0)
    std::abort();
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    run(*static_cast<const input*>(arg));
    return nullptr;
  };
  if (::pthread_create(&thread, &attr, body, const_cast<input*>(&in)) != 0) std::abort();
  ::pthread_attr_destroy(&attr);
  ::pthread_join(thread, nullptr);
  return 0;
}
