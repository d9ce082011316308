// The platform utilities on Linux: kv1::cutils_mac implements kv1::iutils over the system
// stand-ins of platform/system (settings suites, alerts, the bundle's resources, folders,
// screens, the default browser). One object exists per loaded bundle
// (kv1::iutils::get_instance); further objects are made only by tests.
//
// Threads: settings, folders and resources may be used from any thread; alerts and screen
// queries belong to the editor's UI thread (is_main_thread).
#pragma once

#include <CoreFoundation/CFString.h>
#include <kv1/iutils.h>
#include <kv1/types.h>

#include <memory>
#include <string>
#include <vector>

namespace kv1 {

namespace sys {
class user_defaults;
}

// The vendor's name: the folder below the home folder and the vendor suite's prefix.
inline constexpr const char* vendor_name = "Korvane";
inline constexpr const char* vendor_suite_name = "com.korvane";

class cutils_mac : public iutils {
 public:
  // Opens the two settings suites in the user's settings folder; a suite that cannot be
  // opened stays null and its operations fail.
  cutils_mac(const std::string& vendor_suite, const std::string& product_suite);
  // The same with an explicit settings folder (tests).
  cutils_mac(const std::string& settings_folder, const std::string& vendor_suite,
             const std::string& product_suite);
  virtual ~cutils_mac();
  cutils_mac(const cutils_mac&) = delete;
  cutils_mac& operator=(const cutils_mac&) = delete;

  bool set_bytes(const std::string& key, const std::vector<u8>& value) override;
  bool get_bytes(const std::string& key, std::vector<u8>& out) override;
  bool del_bytes(const std::string& key) override;
  bool set_string(const std::string& key, const std::string& value) override;
  bool get_string(const std::string& key, std::string& out) override;
  bool set_vendor_bytes(const std::string& key, const std::vector<u8>& value) override;
  bool get_vendor_bytes(const std::string& key, std::vector<u8>& out) override;
  bool del_vendor_key(const std::string& key) override;
  bool set_vendor_uint32(const std::string& key, std::uint32_t value) override;
  bool get_vendor_uint32(const std::string& key, std::uint32_t& out) override;
  bool set_vendor_string(const std::string& key, const std::string& value) override;
  bool get_vendor_string(const std::string& key, std::string& out) override;
  // The parent is not used: the alert is modal for the whole application.
  bool alert_box(void* parent, const std::string& title, const std::string& text,
                 const std::string& button) override;
  bool alert_box(void* parent, const std::string& title, const std::string& text,
                 const std::string& first_button, const std::string& second_button) override;
  bool alert_box(void* parent, const std::string& title, const std::string& text,
                 const std::string& first_button, const std::string& second_button,
                 button_role second_role) override;
  // A file of the bundle's Contents/Resources folder. Names holding "/" or "..", and files
  // that exist but cannot be read, fail.
  bool get_resource(const std::string& name, std::vector<u8>& out) override;
  void open_url(const std::string& address) override;
  bool is_main_thread() override;
  bool create_dir(const std::string& path) override;
  const std::string& get_path_separator() override;
  // `window` carries an X11 window id (kv1/sys/screens.h).
  void get_screen_dimensions(void* window, int& width, int& height) override;
  std::string get_common_directory() override;
  bool list_dir(const std::string& path, std::vector<std::string>* folders, std::vector<std::string>* files,
                bool full_paths) override;
  double get_dpi_scale() override;

 private:
  std::unique_ptr<sys::user_defaults> product_suite;
  std::unique_ptr<sys::user_defaults> vendor_suite;
};

// Records the bundle that holds this code (found through the dynamic loader); later calls
// do nothing. Called at load time and before the first resource lookup.
void locate_plugin_bundle();
// The recorded bundle folder (".../name.ofx.bundle"); empty outside a bundle.
std::string plugin_bundle_folder();

// The characters of a platform string in `encoding`; "" for null or when they have no form
// in it.
std::string cfstring_to_string(CFStringRef string, CFStringEncoding encoding);

// The language for user texts as the host objects report it: the system locale's language
// code read by kv1::language_of_code (<kv1/strings.h>).
language_id system_language();

}  // namespace kv1
