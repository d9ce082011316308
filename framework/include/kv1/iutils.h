// The platform utilities: settings, alerts, bundle resources, folders, screens, URLs.
#pragma once

#include <kv1/types.h>

#include <string>
#include <vector>

namespace kv1 {

class iutils {
 public:
  // The bundle's one utilities object: the one that install_utils_provider names. Never null
  // in a binary that links the platform utilities (kv1_utils, which installs it at load
  // time); null where they are not linked (the engine's tests).
  static iutils* get_instance();

  // Product suite (the bundle identifier).
  virtual bool set_bytes(const std::string& key, const std::vector<u8>& value) = 0;
  virtual bool get_bytes(const std::string& key, std::vector<u8>& out) = 0;
  virtual bool del_bytes(const std::string& key) = 0;
  virtual bool set_string(const std::string& key, const std::string& value) = 0;
  virtual bool get_string(const std::string& key, std::string& out) = 0;
  // Vendor suite ("com.korvane"), shared by both bundles.
  virtual bool set_vendor_bytes(const std::string& key, const std::vector<u8>& value) = 0;
  virtual bool get_vendor_bytes(const std::string& key, std::vector<u8>& out) = 0;
  virtual bool del_vendor_key(const std::string& key) = 0;
  virtual bool set_vendor_uint32(const std::string& key, std::uint32_t value) = 0;
  virtual bool get_vendor_uint32(const std::string& key, std::uint32_t& out) = 0;
  virtual bool set_vendor_string(const std::string& key, const std::string& value) = 0;
  virtual bool get_vendor_string(const std::string& key, std::string& out) = 0;
  // True when the default button was chosen. The second button's role says what it does:
  // a cancel button is what Escape and closing the alert answer; a choice button is never
  // taken for the user. The forms without a role give the second button the cancel role.
  enum class button_role { cancel, choice };
  virtual bool alert_box(void* parent, const std::string& title, const std::string& text,
                         const std::string& button) = 0;
  virtual bool alert_box(void* parent, const std::string& title, const std::string& text,
                         const std::string& first_button, const std::string& second_button) = 0;
  virtual bool alert_box(void* parent, const std::string& title, const std::string& text,
                         const std::string& first_button, const std::string& second_button,
                         button_role second_role) = 0;
  virtual bool get_resource(const std::string& name, std::vector<u8>& out) = 0;
  virtual void open_url(const std::string& address) = 0;
  virtual bool is_main_thread() = 0;
  virtual bool create_dir(const std::string& path) = 0;
  virtual const std::string& get_path_separator() = 0;
  virtual void get_screen_dimensions(void* window, int& width, int& height) = 0;
  virtual std::string get_common_directory() = 0;
  virtual bool list_dir(const std::string& path, std::vector<std::string>* folders,
                        std::vector<std::string>* files, bool full_paths) = 0;
  virtual double get_dpi_scale() = 0;

 protected:
  ~iutils() = default;
};

// The one registration point of the utilities: the library that implements them installs a
// function that returns its instance. The framework core itself needs no display, so it
// cannot name that implementation.
using utils_provider = iutils* (*)();
void install_utils_provider(utils_provider provider);

}  // namespace kv1
