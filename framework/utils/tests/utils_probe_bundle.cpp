// A test plug-in: the utilities linked into a shared object that lies in a bundle, reached
// through a few exported functions.
#include <kv1/utils.h>

#include <cstring>

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

// 1 when found; copies up to `capacity` bytes and stores the full size.
PROBE_EXPORT int probe_get_resource(const char* name, unsigned char* out, std::size_t capacity,
                                    std::size_t* size) {
  std::vector<kv1::u8> bytes{1, 2, 3};
  const bool found = kv1::iutils::get_instance()->get_resource(name, bytes);
  *size = bytes.size();
  std::memcpy(out, bytes.data(), std::min(capacity, bytes.size()));
  return found ? 1 : 0;
}

PROBE_EXPORT void probe_bundle_folder(char* out, std::size_t capacity) {
  const std::string folder = kv1::plugin_bundle_folder();
  std::strncpy(out, folder.c_str(), capacity - 1);
  out[capacity - 1] = '\0';
}

PROBE_EXPORT int probe_set_product_string(const char* key, const char* value) {
  return kv1::iutils::get_instance()->set_string(key, value) ? 1 : 0;
}
