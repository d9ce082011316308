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

// Results of preset_manager::save_preset.
inline constexpr int preset_saved = 0;
inline constexpr int preset_save_failed = 1;
inline constexpr int preset_exists = 2;

class preset_manager {
 public:
  explicit preset_manager(std::weak_ptr<icomponent_v1> component = {});

  // The preset folder, created on first use; the text is kept for the rest of the process.
  std::string get_preset_folder();

  // preset_saved, preset_save_failed, or preset_exists when a file of that name exists and
  // `overwrite` is false (nothing written). The previous file survives every failure.
  int save_preset(const std::string& name, bool overwrite);
  int save_preset(const std::string& name, bool overwrite, std::string& error);

  // Applies the preset file at `path`; true when applied. `error` tells why not.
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
  // The file of the preset of that name in the preset folder (the name is not checked).
  std::string preset_path(const std::string& name);

  std::weak_ptr<icomponent_v1> component;
};

// Whether a preset name can become a file name in the preset folder: not empty, not "." or
// "..", no path separator, no NUL or other control character, and short enough for the file
// system with its ".json". `error` says what is wrong, in `language`.
bool is_valid_preset_name(const std::string& name, std::string& error,
                          language_id language = language_english);

// The menu titles of a folder's file names: the part before the first ".json" of every name
// that holds it (case-sensitive), sorted byte-wise.
std::vector<std::string> preset_titles(const std::vector<std::string>& file_names);

}  // namespace kv1
