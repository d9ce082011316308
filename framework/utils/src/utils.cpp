// Settings suites, alerts, URL opening and the small constant answers of the utilities.
#include <kv1/guarded.h>
#include <kv1/sys/desktop.h>
#include <kv1/sys/main_thread.h>
#include <kv1/sys/user_defaults.h>
#include <kv1/sys/workspace.h>
#include <kv1/utils.h>

#include <exception>
#include <limits>

#include "utils_internal.h"

namespace kv1 {

// Each suite is opened in the user's settings folder. A suite that fails to open stays null, and
// every call on it returns false.
cutils_mac::cutils_mac(const std::string& vendor_suite_id, const std::string& product_suite_id)
    : product_suite(sys::user_defaults::open(product_suite_id)),
      vendor_suite(sys::user_defaults::open(vendor_suite_id)) {}

cutils_mac::cutils_mac(const std::string& settings_folder, const std::string& vendor_suite_id,
                       const std::string& product_suite_id)
    : product_suite(sys::user_defaults::open_in(settings_folder, product_suite_id)),
      vendor_suite(sys::user_defaults::open_in(settings_folder, vendor_suite_id)) {}

cutils_mac::~cutils_mac() = default;

namespace {

// Settings calls run file I/O and JSON parsing; whatever they throw (out of memory) is a
// failed call, logged and answered with false (kv1/guarded.h).
template <class F>
bool settings_call(F&& call) {
  // ok is set only if the call ran to completion. A throw makes guarded return false, so the
  // result is true only when the call finished and answered true.
  bool ok = false;
  return guarded("Settings", [&] { ok = call(); }) && ok;
}

// An empty key or a missing suite fails without touching the settings.
bool set_data(sys::user_defaults* suite, const std::string& key, const std::vector<u8>& value) {
  return !key.empty() && suite != nullptr && settings_call([&] { return suite->set_data(key, value); });
}

bool get_data(sys::user_defaults* suite, const std::string& key, std::vector<u8>& out) {
  // The output is cleared first, so any failure leaves it empty rather than stale.
  out.clear();
  if (key.empty() || suite == nullptr) return false;
  return settings_call([&] {
    auto value = suite->data_for_key(key);
    if (!value) return false;
    out = std::move(*value);
    return true;
  });
}

bool remove_key(sys::user_defaults* suite, const std::string& key) {
  return !key.empty() && suite != nullptr && settings_call([&] { return suite->remove(key); });
}

bool set_text(sys::user_defaults* suite, const std::string& key, const std::string& value) {
  return !key.empty() && suite != nullptr && settings_call([&] { return suite->set_string(key, value); });
}

// Same contract as get_data, but for text values.
bool get_text(sys::user_defaults* suite, const std::string& key, std::string& out) {
  out.clear();
  if (key.empty() || suite == nullptr) return false;
  return settings_call([&] {
    auto value = suite->string_for_key(key);
    if (!value) return false;
    out = std::move(*value);
    return true;
  });
}

}  // namespace

bool cutils_mac::set_bytes(const std::string& key, const std::vector<u8>& value) {
  return set_data(product_suite.get(), key, value);
}
bool cutils_mac::get_bytes(const std::string& key, std::vector<u8>& out) {
  return get_data(product_suite.get(), key, out);
}
bool cutils_mac::del_bytes(const std::string& key) { return remove_key(product_suite.get(), key); }
bool cutils_mac::set_string(const std::string& key, const std::string& value) {
  return set_text(product_suite.get(), key, value);
}
bool cutils_mac::get_string(const std::string& key, std::string& out) {
  return get_text(product_suite.get(), key, out);
}
bool cutils_mac::set_vendor_bytes(const std::string& key, const std::vector<u8>& value) {
  return set_data(vendor_suite.get(), key, value);
}
bool cutils_mac::get_vendor_bytes(const std::string& key, std::vector<u8>& out) {
  return get_data(vendor_suite.get(), key, out);
}
bool cutils_mac::del_vendor_key(const std::string& key) { return remove_key(vendor_suite.get(), key); }
bool cutils_mac::set_vendor_string(const std::string& key, const std::string& value) {
  return set_text(vendor_suite.get(), key, value);
}
bool cutils_mac::get_vendor_string(const std::string& key, std::string& out) {
  return get_text(vendor_suite.get(), key, out);
}

bool cutils_mac::set_vendor_uint32(const std::string& key, std::uint32_t value) {
  return !key.empty() && vendor_suite != nullptr &&
         settings_call([&] { return vendor_suite->set_integer(key, value); });
}

// Unlike the byte and text getters, a failure here leaves out unchanged.
bool cutils_mac::get_vendor_uint32(const std::string& key, std::uint32_t& out) {
  if (key.empty() || vendor_suite == nullptr) return false;
  return settings_call([&] {
    const auto value = vendor_suite->integer_for_key(key);
    if (!value) return false;
    // Keeps only the low 32 bits of the stored integer, so a stored -1 reads as 0xFFFFFFFF and
    // 0x100000005 reads as 5.
    out = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*value) &
                                     std::numeric_limits<std::uint32_t>::max());
    return true;
  });
}

bool cutils_mac::alert_box(void* parent, const std::string& title, const std::string& text,
                           const std::string& button) {
  // Passes the single button as the second button with an empty first button. The full overload
  // gives that second button the cancel role.
  return alert_box(parent, title, text, std::string(), button);
}

bool cutils_mac::alert_box(void* parent, const std::string& title, const std::string& text,
                           const std::string& first_button, const std::string& second_button) {
  // The second button gets the cancel role unless a role is given.
  return alert_box(parent, title, text, first_button, second_button, button_role::cancel);
}

bool cutils_mac::alert_box(void*, const std::string& title, const std::string& text,
                           const std::string& first_button, const std::string& second_button,
                           button_role second_role) {
  // Exceptions are logged with the title and then fall through to the dismiss answer. With a
  // cancel second button that answer is false, and with a choice button or no second button it is
  // true.
  try {
    // An empty first button is shown as "OK". Any role other than choice is passed as cancel.
    const sys::alert_request request{
        title, text, first_button.empty() ? "OK" : first_button, second_button,
        second_role == button_role::choice ? sys::button_role::choice : sys::button_role::cancel};
    return sys::show_alert(request);
  } catch (const std::exception& e) {
    detail::log_failure_about("Alert", title, e.what());
  } catch (...) {
    detail::log_failure_about("Alert", title, nullptr);
  }
  // Nobody answered: as Escape answers (sys::dismiss_answer), so that a failure neither
  // confirms what a cancel button would refuse nor makes a choice for the user.
  return second_button.empty() || second_role != button_role::cancel;
}

// Failures are logged with the address and never reach the caller. A false result from
// open_address is logged like a throw.
void cutils_mac::open_url(const std::string& address) {
  try {
    if (!sys::open_address(address)) detail::log_failure_about("Opening", address, nullptr);
  } catch (const std::exception& e) {
    detail::log_failure_about("Opening", address, e.what());
  } catch (...) {
    detail::log_failure_about("Opening", address, nullptr);
  }
}

bool cutils_mac::is_main_thread() { return sys::is_ui_thread(); }

// The separator is a function-local static, so the returned reference stays valid for the whole
// program.
const std::string& cutils_mac::get_path_separator() {
  static const std::string separator = "/";
  return separator;
}

// Always 1.0, whatever the screen.
double cutils_mac::get_dpi_scale() { return 1.0; }

}  // namespace kv1
