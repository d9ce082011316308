// Folders, listings, the common directory and the bundle's resources.
#include <dirent.h>
#include <fcntl.h>
#include <kv1/sys/bundle.h>
#include <kv1/sys/paths.h>
#include <kv1/sys/utf8.h>
#include <kv1/utils.h>
#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>

#include "utils_internal.h"

namespace kv1 {

namespace detail {

// A reported type is used as is, so a DT_LNK entry for a link to a folder counts as a file; only
// DT_UNKNOWN costs a stat, and a stat that fails (for example, the entry is gone) also gives
// false.
bool entry_is_folder(int folder_fd, const char* name, unsigned char reported_type) {
  if (reported_type != DT_UNKNOWN) return reported_type == DT_DIR;
  struct stat st {};
  return ::fstatat(folder_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> resource_file_name(const std::string& name) {
  // Refuses empty names, any separator, any "..", embedded NULs and invalid UTF-8, so the result
  // is one plain name inside the resource folder; "a..png" is refused as well.
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos ||
      name.find('\0') != std::string::npos || !sys::is_valid_utf8(name)) {
    return std::nullopt;
  }
  const std::size_t dot = name.rfind('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  // With no dot the extension is the whole name, so "README" becomes "README.README".
  const std::string extension = dot == std::string::npos ? name : name.substr(dot + 1);
  // A trailing dot leaves an empty extension: "trailing." gives "trailing", while "." leaves base
  // and extension both empty and is refused.
  if (extension.empty()) {
    if (base.empty()) return std::nullopt;
    return base;
  }
  return base + "." + extension;
}

}  // namespace detail

// Folders get every permission the user's umask allows, except writing by others.
bool cutils_mac::create_dir(const std::string& path) {
  if (path.empty()) return false;
  // mkdir applies the umask itself: umask 022 gives 0755, 077 gives 0700, and 0 or 002 give 0775.
  // Parent folders are not made, and an existing folder is a failure.
  return ::mkdir(path.c_str(), 0775) == 0;
}

bool cutils_mac::list_dir(const std::string& path, std::vector<std::string>* folders,
                          std::vector<std::string>* files, bool full_paths) {
  // With both outputs null there is nothing to fill, so the call is refused.
  if (path.empty() || (folders == nullptr && files == nullptr)) return false;
  if (folders != nullptr) folders->clear();
  if (files != nullptr) files->clear();
  // The failure is told here, where the system's reason is still known; callers only learn
  // that the folder could not be listed.
  const auto failed = [&path](const char* reason) {
    detail::log_failure_about("Listing the folder", path, reason);
  };
  try {
    // Opening with a trailing "/" makes a plain file fail with "Not a directory". The same prefix
    // starts full names, so a path that already ends in "/" gives a doubled separator.
    const std::string opened = path + "/";
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(opened.c_str()), &::closedir);
    if (!dir) {
      failed(std::generic_category().message(errno).c_str());
      return false;
    }
    const int fd = ::dirfd(dir.get());
    for (;;) {
      // readdir returns null both at the end and on an error. errno is cleared before each call so
      // the two can be told apart.
      errno = 0;
      const dirent* entry = ::readdir(dir.get());
      if (entry == nullptr) {
        if (errno == 0) return true;
        // A read error is a failure, not the end of the folder.
        failed(std::generic_category().message(errno).c_str());
        break;
      }
      std::string name = full_paths ? opened + entry->d_name : std::string(entry->d_name);
      auto* target = detail::entry_is_folder(fd, entry->d_name, entry->d_type) ? folders : files;
      // An entry whose kind has no output is skipped; "." and ".." are listed like any other
      // folder.
      if (target != nullptr) target->push_back(std::move(name));
    }
  } catch (const std::exception& e) {
    failed(e.what());
  } catch (...) {
    failed(nullptr);
  }
  // Every failure after the first clear, whether thrown or from reading, empties the outputs again
  // so no partial listing is left.
  if (folders != nullptr) folders->clear();
  if (files != nullptr) files->clear();
  return false;
}

std::string cutils_mac::get_common_directory() {
  const std::string home = sys::home_directory();
  if (home.empty()) return {};
  // A home of "/" drops the prefix, so the result is "/<vendor>" rather than "//<vendor>".
  const std::string path = (home == "/" ? std::string() : home) + get_path_separator() + vendor_name;
  // The result of creating is ignored. The path comes back when the folder already exists and also
  // when its parent is missing.
  create_dir(path);
  return path;
}

namespace {
// Function-local, so that a load-time call from another translation unit finds it ready.
struct bundle_record {
  std::once_flag once;
  std::string folder;
};
bundle_record& recorded_bundle() {
  static bundle_record record;
  return record;
}
}  // namespace

void locate_plugin_bundle() {
  bundle_record& record = recorded_bundle();
  // The binary is found from the address of this function, so the folder is the one holding this
  // library's code, not the host's. Only the first call does the lookup, and the folder stays
  // empty when that binary lies in no bundle.
  std::call_once(record.once, [&record] {
    const std::string binary = sys::image_path_of(reinterpret_cast<const void*>(&locate_plugin_bundle));
    if (auto folder = sys::bundle_folder_of(binary)) record.folder = *folder;
  });
}

std::string plugin_bundle_folder() {
  locate_plugin_bundle();
  return recorded_bundle().folder;
}

bool cutils_mac::get_resource(const std::string& name, std::vector<u8>& out) {
  // out is emptied first, so every false return leaves it empty.
  out.clear();
  try {
    const std::string bundle = plugin_bundle_folder();
    if (bundle.empty()) return false;
    const auto file = detail::resource_file_name(name);
    if (!file) return false;
    return sys::read_regular_file(bundle + sys::bundle_resource_folder + *file, out);
  } catch (...) {
    out.clear();
    return false;
  }
}

}  // namespace kv1
