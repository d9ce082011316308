// Preset files: the effect's complete settings as one JSON text file in the user's shared
// preset folder (<common directory>/Plugin Presets/<component name>/<preset name>.json).
//
// A file holds every parameter value, the component's whole state block and, for a component
// that hands out its LUT, the mixed table as plain numbers. Writing builds the text in memory
// and replaces the file in one step; reading takes the whole file, checks all of it and only
// then changes the component, so a refused preset leaves the component as it was.
//
// Threads: the editor's UI thread only.
#pragma once

#include <kv1/icomponent.h>
#include <kv1/preset_reader.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kv1 {

// What preset_manager::save_preset did.
enum class preset_result {
  saved = 0,
  failed = 1,
  exists = 2,  // a file of that name exists and was not to be overwritten; nothing written
};

class preset_manager {
 public:
  explicit preset_manager(std::weak_ptr<icomponent_v1> component = {});

  // The preset folder, created on first use; the text is kept for the rest of the process.
  // While the component is gone the common folder is returned and nothing is kept.
  std::string get_preset_folder();

  // saved, failed, or exists when a file of that name exists and `overwrite` is false
  // (nothing written). The previous file survives every failure. An `error` about the preset's
  // file names it.
  preset_result save_preset(const std::string& name, bool overwrite);
  preset_result save_preset(const std::string& name, bool overwrite, std::string& error);

  // Applies the preset file at `path`; true when applied. `error` tells why not and names the
  // file.
  bool load_preset(const std::string& path);
  bool load_preset(const std::string& path, std::string& error);

  // True when the component refuses the preset's state block; `reason` receives the
  // component's explanation. An unreadable or malformed file is not "rejected".
  bool is_preset_rejected(const std::string& path, std::string& reason);

  // Removes the preset file of that name; false (and `error`) when the name is refused or
  // the file could not be removed.
  void delete_preset(const std::string& name);
  bool delete_preset(const std::string& name, std::string& error);

  // The preset text of the component as save_preset writes it; empty when the component is
  // gone.
  std::string preset_text();

 protected:
  // The file of the preset of that name in the preset folder (the name is not checked);
  // empty when there is no preset folder.
  std::string preset_path(const std::string& name);
  // The host's language, in which every message for the user is given.
  language_id host_language() const;

  // A load in steps on one reading of the file, so that it cannot change between the check
  // and the load, and a caller can act (save an undo state) only once the preset will apply.
  struct prepared_preset;
  // Reads the file; null with `error` when it cannot be read.
  std::shared_ptr<const prepared_preset> read_preset(const std::string& path, std::string& error);
  // As is_preset_rejected(path, reason), for a file already read.
  bool is_preset_rejected(const prepared_preset& preset, std::string& reason);
  // Everything that is checked before a load changes anything; false with `error`.
  bool check_preset(const prepared_preset& preset, std::string& error);
  // Checks, then applies the preset; false with `error` when it is refused (nothing changed)
  // or applying it failed (parameters may have changed).
  bool apply_preset(const prepared_preset& preset, std::string& error);

  std::weak_ptr<icomponent_v1> component;
};

// Whether a preset name can become a file name in the preset folder: not empty, not "." or
// "..", valid UTF-8, not ending in ".json" (saved with a second ending, it would be listed
// as, and open, another preset), no path separator, no NUL or other control character, and short enough for the file system with
// its ".json". `error` says what is wrong, in `language`.
bool is_valid_preset_name(const std::string& name, std::string& error,
                          language_id language = language_english);

// The menu titles of a folder's file names: the part before the first ".json" of every name
// that holds it (case-sensitive), sorted byte-wise.
std::vector<std::string> preset_titles(const std::vector<std::string>& file_names);

}  // namespace kv1
