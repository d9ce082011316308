// The editor's toolbar: a strip of two rows over the top of the editor's right column.
//
//   upper row   product logo ........................................... help
//   lower row   [preset menu + name field] save delete export   undo redo close reset bypass
//
// The editor layout creates one per opened editor with the frame, the component and the
// editor window, adds it to the frame and registers it as the view's parameter change
// listener; the frame's view tree owns it from then on. A 33 ms timer keeps the bypass switch
// in step with the component and runs the export dialog that the export button asks for, so
// that no dialog runs inside a control's own mouse event.
//
// Presets: the menu lists the preset folder, picking an entry loads it (one undo step),
// the save button saves under the name typed over the menu, the delete button (enabled only
// right after a preset was loaded, rejected or saved) removes the selected one. Each entry
// loads and deletes the very file it was listed for.
//
// Threads: the editor's UI thread only. Nothing that goes wrong inside reaches the toolkit:
// the timer tick and the control actions catch every exception.
#pragma once

#include <kv1/icomponent.h>
#include <kv1/iview.h>
#include <kv1/preset_manager.h>
#include <kv1/types.h>
#include <kv1/window.h>

#include <vstgui/lib/controls/ccontrol.h>
#include <vstgui/lib/controls/coptionmenu.h>
#include <vstgui/lib/cviewcontainer.h>

#include <functional>
#include <memory>
#include <string>

namespace VSTGUI {
class CFrame;
class CTextEdit;
class CVSTGUITimer;
}  // namespace VSTGUI

namespace kv1 {

class CKVBitmap;
class CKVButton;

// The text that stands in the name field and as the menu's first entry.
inline constexpr const char* preset_menu_title = "Preset:";

// An entry of the preset menu: shows the preset's title and carries the file of the preset
// folder it stands for, which choosing and deleting the entry act on.
class CKVPresetMenuItem : public VSTGUI::CMenuItem {
 public:
  explicit CKVPresetMenuItem(const preset_entry& entry) : CMenuItem(entry.title), file(entry.file) {}
  const std::string& getFile() const { return file; }

 private:
  std::string file;
};

class CKVPluginToolbar : public VSTGUI::CAutoLayoutContainerView,
                         public VSTGUI::IControlListener,
                         public preset_manager,
                         public iparameter_change_listener_v1 {
 public:
  // Builds the whole toolbar and starts its timer. The component must be alive: its host
  // gives the language, its interfaces decide the export and bypass buttons.
  CKVPluginToolbar(const VSTGUI::CRect& size, VSTGUI::CFrame* frame,
                   const std::weak_ptr<icomponent_v1>& component, std::weak_ptr<kv1::window> window);
  ~CKVPluginToolbar() override;
  CKVPluginToolbar(const CKVPluginToolbar&) = delete;
  CKVPluginToolbar& operator=(const CKVPluginToolbar&) = delete;

  // The timer tick when sender is the toolbar's timer; anything else goes to the container.
  VSTGUI::CMessageResult notify(VSTGUI::CBaseObject* sender, VSTGUI::IdStringPtr message) override;
  // Places the children of both rows; called on attach and resize.
  void layoutViews() override;
  // The action of a control of the toolbar.
  void valueChanged(VSTGUI::CControl* control) override;
  // Any parameter change while the editor is open: the delete button is disabled.
  void on_parameter_changed(std::shared_ptr<iparameter_v1> parameter, bool from_host) override;

  // Shows the enabled delete icon and makes the button clickable.
  void enableDeleteButton();
  // Returns at once: see the definition for why it never has to wait.
  void waitWhileBusy();
  // Makes the menu entry with that title current (and the field show "Preset:").
  void selectPreset(const std::string& name);
  // Rebuilds the preset menu from the preset folder.
  void updatePresetMenu();

  bool busy = false;  // a timer tick is running
  language_id language = language_english;
  VSTGUI::SharedPointer<VSTGUI::CViewContainer> topPanel;
  VSTGUI::SharedPointer<VSTGUI::CViewContainer> bottomPanel;
  VSTGUI::SharedPointer<VSTGUI::CView> logoView;
  VSTGUI::SharedPointer<CKVButton> helpButton;
  VSTGUI::SharedPointer<CKVBitmap> deleteIcon;
  VSTGUI::SharedPointer<CKVBitmap> deleteDisabledIcon;
  VSTGUI::SharedPointer<VSTGUI::COptionMenu> presetMenu;
  VSTGUI::SharedPointer<VSTGUI::CTextEdit> presetNameField;
  VSTGUI::SharedPointer<CKVButton> saveButton;
  VSTGUI::SharedPointer<CKVButton> deleteButton;
  VSTGUI::SharedPointer<CKVButton> exportButton;  // null when the component hands out no LUT
  VSTGUI::SharedPointer<CKVButton> undoButton;
  VSTGUI::SharedPointer<CKVButton> redoButton;
  VSTGUI::SharedPointer<CKVButton> closeButton;
  VSTGUI::SharedPointer<CKVButton> resetButton;
  VSTGUI::SharedPointer<CKVButton> bypassButton;  // null when the component has no bypass
  VSTGUI::SharedPointer<VSTGUI::CFrame> frame;
  VSTGUI::SharedPointer<VSTGUI::CVSTGUITimer> timer;
  std::weak_ptr<kv1::window> window;
  bool exportRequested = false;       // the next tick runs the export dialog
  std::function<void()> undoHandler;  // replaces the component's undo when set
  std::function<void()> redoHandler;  // replaces the component's redo when set

 private:
  void tick(icomponent_v1& c);
  void syncBypass(icomponent_v1& c);
  void exportLut(icomponent_v1& c);
  void presetChosen(icomponent_v1& c);
  void savePreset(icomponent_v1& c);
  void deleteSelectedPreset(icomponent_v1& c);
  void undo(icomponent_v1& c);
  void redo(icomponent_v1& c);
  void reset(icomponent_v1& c);
  void close(icomponent_v1& c);
  void bypass(icomponent_v1& c);
  void setNameField(const std::string& text);
  // An alert over the editor window, titled with the component's name; true for OK. An
  // empty second button leaves OK alone.
  bool alert(icomponent_v1& c, const std::string& text, const std::string& second_button = {});
};

// Where an export goes and which writer it takes.
enum class lut_export_format { cube, threedl };
struct lut_export_target {
  std::string path;
  lut_export_format format;
};

// The export's file and format from the chosen path and the text of the file type chosen in
// the dialog (empty when the dialog reports none): a path ending in ".3dl" or ".cube" keeps
// it (exact, case-sensitive); otherwise ".3dl" is appended when the type text names ".3dl"
// and not ".cube", else ".cube".
lut_export_target lut_export_target_for(const std::string& path, const std::string& file_type_text);

}  // namespace kv1
