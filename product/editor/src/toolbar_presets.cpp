// The toolbar's preset menu, save and delete actions, and the LUT export that the timer
// tick runs when the export button asked for it.
#include <kv1/toolbar.h>

#include "preset_words.h"

#include <kv1/iutils.h>
#include <kv1/log.h>
#include <kv1/lut_exporter.h>
#include <kv1/lut_writer.h>
#include <kv1/strings.h>
#include <kv1/widgets.h>

#include <vstgui/lib/cfileselector.h>
#include <vstgui/lib/cframe.h>
#include <vstgui/lib/controls/coptionmenu.h>
#include <vstgui/lib/controls/ctextedit.h>

#include <sys/stat.h>

namespace kv1 {

using namespace VSTGUI;

namespace {

constexpr const char* cancel_text = "{en:Cancel}{de:Abbrechen}";

bool ends_with(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The text of the file type chosen in the save dialog, empty when the dialog reports none.
template <class Selector>
std::string chosen_file_type_text(const Selector& selector) {
  if constexpr (requires { selector.getSelectedFileTypeText(); })
    return UTF8String(selector.getSelectedFileTypeText()).getString();
  else
    return {};  // this toolkit's dialog reports no file type text
}

}  // namespace

lut_export_target lut_export_target_for(const std::string& path, const std::string& file_type_text) {
  if (ends_with(path, ".3dl")) return {path, lut_export_format::threedl};
  if (ends_with(path, ".cube")) return {path, lut_export_format::cube};
  if (file_type_text.find(".3dl") != std::string::npos && file_type_text.find(".cube") == std::string::npos)
    return {path + ".3dl", lut_export_format::threedl};
  return {path + ".cube", lut_export_format::cube};
}

void CKVPluginToolbar::updatePresetMenu() {
  if (!presetMenu) return;
  presetMenu->removeAllEntry();
  presetMenu->addEntry(preset_menu_title);
  presetMenu->addSeparator();
  std::vector<std::string> files;
  iutils* utils = iutils::get_instance();
  const std::string folder = get_preset_folder();
  if (utils == nullptr || !utils->list_dir(folder, nullptr, &files, false)) {
    if (const auto c = component.lock())
      alert(*c, localize(language, "{en:Error loading presets}{de:Fehler beim Laden der Presets.}"));
    return;
  }
  // The listing counts symbolic links as files; one that leads to a folder is no preset.
  std::erase_if(files, [&](const std::string& name) {
    struct stat st {};
    return ::stat((folder + utils->get_path_separator() + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  });
  // Entries are made directly: the menu's text entry point would turn a preset named "-"
  // into a separator.
  for (const preset_entry& entry : preset_entries(files)) presetMenu->addEntry(new CKVPresetMenuItem(entry));
  presetMenu->setCurrent(0, true);
}

void CKVPluginToolbar::selectPreset(const std::string& name) {
  if (name.empty() || !presetMenu) return;
  for (int32_t i = 0; i < presetMenu->getNbEntries(); ++i) {
    CMenuItem* item = presetMenu->getEntry(i);
    if (item == nullptr || item->isSeparator() || item->getTitle().getString() != name) continue;
    presetMenu->setCurrent(i, true);
    if (presetNameField) {
      CMenuItem* title = presetMenu->getEntry(0);
      setNameField(title != nullptr ? title->getTitle().getString() : std::string(preset_menu_title));
    }
    enableDeleteButton();
    return;
  }
}

void CKVPluginToolbar::presetChosen(icomponent_v1& c) {
  const int32_t index = presetMenu->getCurrentIndex(true);
  // The title and the separator stand for no file.
  const auto* entry = dynamic_cast<const CKVPresetMenuItem*>(presetMenu->getEntry(index));
  if (index < 2 || entry == nullptr) return;
  const std::string path = preset_file_path(entry->getFile());
  // The file is read once; the check and the load both work on that reading.
  std::string error;
  const auto preset = read_preset(path, error);
  std::string reason;
  if (preset != nullptr && is_preset_rejected(*preset, reason)) {
    setNameField(preset_menu_title);
    enableDeleteButton();
    // The component's reason, then the file, as every preset error names it.
    alert(c, localize(language, "{en:Cannot load preset: }{de:Preset kann nicht geladen werden: }") +
                 preset_words::about_file(reason, path));
    return;
  }
  const auto failed = [&] {
    log("Preset not loaded: {0}", error);
    alert(c,
          localize(language, "{en:Error loading preset}{de:Fehler beim Laden des Presets}") + "\n\n" + error);
  };
  // A preset that will not load makes no undo step.
  if (preset == nullptr || !check_preset(*preset, error)) {
    failed();
    return;
  }
  c.save_state(true);
  const bool loaded = apply_preset(*preset, error);
  // Also after a load that failed half-way: the state it left is the undo step's result, so
  // that redo never lands on an empty slot.
  c.save_state(false);
  if (loaded) {
    setNameField(preset_menu_title);
    enableDeleteButton();
  } else {
    failed();
  }
}

void CKVPluginToolbar::savePreset(icomponent_v1& c) {
  if (!presetNameField) return;
  const std::string name = presetNameField->getEditText();
  if (name.empty() || name == preset_menu_title) {
    CMenuItem* current = presetMenu ? presetMenu->getCurrent() : nullptr;
    setNameField(current != nullptr ? current->getTitle().getString() : std::string());
    return;
  }
  const std::string cannot_save =
      localize(language, "{en:Cannot save preset: }{de:Preset kann nicht gespeichert werden: }");
  std::string error;
  // The name becomes a file name in the preset folder: anything else is refused before the
  // folder is touched.
  if (!is_valid_preset_name(name, error, language)) {
    alert(c, cannot_save + error);
    return;
  }
  preset_result result = save_preset(name, false, error);
  if (result == preset_result::exists) {
    if (!alert(c,
               localize(language,
                        "{en:Preset exists already. Overwrite file?}{de:Preset existiert bereits. Datei "
                        "überschreiben?}"),
               localize(language, cancel_text)))
      return;
    result = save_preset(name, true, error);
  }
  if (result == preset_result::saved) {
    updatePresetMenu();
    selectPreset(name);
    return;
  }
  // The previous file, if any, is still there; the user must not take the preset as saved.
  log("Preset not saved: {0}", error);
  alert(c, cannot_save + error);
}

void CKVPluginToolbar::deleteSelectedPreset(icomponent_v1& c) {
  if (!presetMenu || presetMenu->getCurrentIndex(false) == 0) return;
  const auto* current = dynamic_cast<const CKVPresetMenuItem*>(presetMenu->getCurrent());
  if (current == nullptr) return;
  const std::string name = current->getTitle().getString();
  const std::string file = current->getFile();
  // The name goes between the resolved halves, so that braces in it cannot upset the
  // resolution of the bilingual text.
  const std::string question =
      localize(
          language,
          "{en:Are you sure you want to delete the selected preset (}{de:Soll das ausgewählte Preset (}") +
      name + localize(language, "{en:)?}{de:) gelöscht werden?}");
  if (!alert(c, question, localize(language, cancel_text))) return;
  std::string error;
  const bool deleted = delete_preset_file(file, error);
  updatePresetMenu();
  setNameField(preset_menu_title);
  if (!deleted) {
    log("Preset not deleted: {0}", error);
    alert(c,
          localize(language, "{en:Cannot delete preset: }{de:Preset kann nicht gelöscht werden: }") + error);
  }
}

void CKVPluginToolbar::exportLut(icomponent_v1& c) {
  exportRequested = false;
  SharedPointer<CNewFileSelector> selector(CNewFileSelector::create(frame, CNewFileSelector::kSelectSaveFile),
                                           false);
  if (!selector) return;
  selector->setTitle(localize(language, "{en:Export LUT}{de:LUT exportieren}"));
  selector->setLanguage(language_code(language));
  selector->addFileExtension(CFileExtension("Cube LUT", "cube"));
  selector->addFileExtension(CFileExtension("3DL LUT", "3dl"));
  selector->setDefaultExtension(CFileExtension("Cube LUT", "cube"));
  if (!selector->runModal() || selector->getNumSelectedFiles() == 0) return;
  const std::string path = selector->getSelectedFile(0);
  const std::string file_type = chosen_file_type_text(*selector);
  selector.reset();

  iobject* object = nullptr;
  if (!c.query_interface("lut_exporter", &object) || object == nullptr) return;
  auto* exporter = dynamic_cast<lut_exporter*>(object);
  if (exporter == nullptr) return;
  const std::string failed =
      localize(language, "{en:Error exporting LUT}{de:Fehler beim Exportieren der LUT}");
  lut_argb_variable lut;
  if (!exporter->get_lut(&lut)) {
    alert(c, failed);
    return;
  }
  const lut_export_target target = lut_export_target_for(path, file_type);
  std::string error;
  const bool written = target.format == lut_export_format::threedl
                           ? write_lut_3dl(lut, target.path, "", "", &error, language)
                           : write_lut_cube(lut, target.path, "", "", &error, language);
  if (!written) alert(c, error.empty() ? failed : failed + "\n\n" + error);
}

}  // namespace kv1
