// The bundle's one utilities object, the system language and platform strings.
#include <kv1/sys/bundle.h>
#include <kv1/strings.h>
#include <kv1/sys/locale.h>
#include <kv1/utils.h>

#include <vector>

namespace kv1 {

namespace {

// The product suite is named after our own binary, so each bundle gets its own:
// "com.korvane.tavrinofx" in tavrinofx.ofx, "com.korvane.tavrinpremiereae" in
// tavrinpremiereae.so.
std::string product_suite_name() {
  const std::string binary = sys::image_path_of(reinterpret_cast<const void*>(&product_suite_name));
  return sys::bundle_identifier_of(binary, vendor_suite_name);
}

// The bundle is found while the loader still knows the path it was opened with.
[[maybe_unused]] const bool bundle_located_at_load = (locate_plugin_bundle(), true);

iutils* bundle_utils() {
  static cutils_mac instance(vendor_suite_name, product_suite_name());
  return &instance;
}

}  // namespace

}  // namespace kv1

// Installs the bundle's utilities at load time. kv1_utils names this symbol on the link line
// of everything that links it (--undefined), so this unit is always part of such a binary,
// whether or not the binary calls anything else of it.
extern "C" const bool kv1_utils_installed = (kv1::install_utils_provider(&kv1::bundle_utils), true);

namespace kv1 {

std::string cfstring_to_string(CFStringRef string, CFStringEncoding encoding) {
  if (string == nullptr) return {};
  if (const char* direct = CFStringGetCStringPtr(string, encoding)) return direct;
  const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), encoding);
  if (size < 0) return {};
  std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '\0');
  if (!CFStringGetCString(string, buffer.data(), static_cast<CFIndex>(buffer.size()), encoding)) {
    return {};
  }
  return buffer.data();
}

language_id system_language() { return language_of_code(sys::locale_language_code()); }

}  // namespace kv1
