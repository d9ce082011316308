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
#include <optional>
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
  // Removes the file of the preset folder that a menu entry stands for (its file name, as
  // listed); false (and `error`) when that is no preset file name or removing failed.
  bool delete_preset_file(const std::string& file_name, std::string& error);

  // The preset text of the component as save_preset writes it; empty when the component is
  // gone.
  std::string preset_text();

 protected:
  // The file of the preset of that name in the preset folder (the name is not checked);
  // empty when there is no preset folder.
  std::string preset_path(const std::string& name);
  // The file of that name in the preset folder, as the folder lists it; empty when there is
  // no preset folder.
  std::string preset_file_path(const std::string& file_name);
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

// The title under which the preset menu lists a file of the preset folder: the text before
// the first ".json" in its name (case-sensitive; what follows does not matter); nothing for a
// name without ".json". The one rule of names: a preset is saved only under a name that this
// gives back for its file, so a saved preset is listed under the name it was saved with.
std::optional<std::string> preset_title(const std::string& file_name);

// Whether a preset name can become a file name in the preset folder: not empty, not "." or
// "..", valid UTF-8, its file titled with the name itself (preset_title: no ".json" in the
// name), no path separator, no NUL or other control character, and short enough for the file
// system with its ".json". `error` says what is wrong, in `language`.
bool is_valid_preset_name(const std::string& name, std::string& error,
                          language_id language = language_english);

// One entry of the preset menu: its title and the file of the preset folder it stands for.
// Two files can share a title ("Look.json" and "Look.json.bak"); each entry still names its
// own file.
struct preset_entry {
  std::string title;
  std::string file;
  bool operator==(const preset_entry&) const = default;
};

// The menu entries of a folder's file names: every file that preset_title gives a title,
// sorted byte-wise by title, entries of one title by file name (so "<title>.json", the file
// a preset of that name is saved to, comes first).
std::vector<preset_entry> preset_entries(const std::vector<std::string>& file_names);

// The titles of preset_entries, in their order.
std::vector<std::string> preset_titles(const std::vector<std::string>& file_names);

}  // namespace kv1
