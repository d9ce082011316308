// The toolbar: in the product's editor opened in a headless window (undo, redo, reset,
// close, bypass, presets through the menu, export through the save dialog), and alone in a
// headless frame with a component that has neither a bypass nor an exporter. Alerts and
// file dialogs are scripted; timer ticks are driven by calling the timer's notification.
#include "editor_test_support.h"

#include <kv1/iutils.h>
#include <kv1/lut_reader.h>
#include <kv1/parameter.h>
#include <kv1/strings.h>
#include <kv1/toolbar.h>
#include <kv1/widgets.h>

#include <vstgui/lib/cframe.h>
#include <vstgui/lib/controls/coptionmenu.h>
#include <vstgui/lib/controls/ctextedit.h>
#include <vstgui/lib/ctooltipsupport.h>
#include <vstgui/lib/cvstguitimer.h>
#include <vstgui/lib/genericoptionmenu.h>

#include <gtest/gtest.h>
#include <kv1_test_files.h>
#include <os/log.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <sstream>

namespace kv1 {
namespace {

using namespace VSTGUI;
namespace fs = std::filesystem;
using test::read_text;
using test::write_text;

// HOME (and so the preset folder) and the settings store in a temporary folder.
test::settings_folder settings;

// A preset's text with the first value of its state block set to 1: valid JSON whose state the
// component rejects.
std::string with_damaged_state(std::string preset) {
  const std::string head = "\"plugin_state\":[";
  const auto at = preset.find(head) + head.size();
  preset.replace(at, preset.find(',', at) - at, "1");
  return preset;
}

std::string tooltip_of(CView* v) {
  uint32_t size = 0;
  if (!v->getAttributeSize(kCViewTooltipAttribute, size)) return {};
  std::string tip(size, '\0');
  v->getAttribute(kCViewTooltipAttribute, size, tip.data(), size);
  return std::string(tip.c_str());
}

// The titles of a menu's entries; separators as "-".
std::vector<std::string> entries(COptionMenu* menu) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
    CMenuItem* item = menu->getEntry(i);
    out.push_back(item->isSeparator() ? "-" : item->getTitle().getString());
  }
  return out;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Alerts are recorded and answered from a queue (OK when it is empty).
struct alert_script {
  std::vector<sys::alert_request> shown;
  std::deque<bool> answers;
  void install() {
    sys::set_alert_responder([this](const sys::alert_request& r) {
      shown.push_back(r);
      if (answers.empty()) return true;
      const bool a = answers.front();
      answers.pop_front();
      return a;
    });
  }
};

// The product, with a hook that runs whenever it is asked whether it refuses a state block.
class watched_tavrin : public tavrin {
 public:
  bool is_state_rejected(std::vector<u8>& state, bool from_host, std::string& reason) override {
    if (on_state_check) on_state_check();
    return tavrin::is_state_rejected(state, from_host, reason);
  }
  std::function<void()> on_state_check;
};

// The product's editor opened in a headless window, with its toolbar.
struct ToolbarTest : ::testing::Test, test::headless_desktop, test::hosted_editor<watched_tavrin> {
  CKVPluginToolbar* toolbar = nullptr;
  alert_script alerts;
  std::string exports = settings.path + "/exports";

  void SetUp() override {
    install_desktop(1920, 1080);
    alerts.install();
    fs::create_directories(exports);
    start_component();
    clear_presets();
  }
  void TearDown() override {
    stop_component();
    remove_desktop();
  }
  std::string folder() { return preset_manager(component).get_preset_folder(); }
  void clear_presets() {
    for (const auto& entry : fs::directory_iterator(folder())) fs::remove_all(entry.path());
  }
  void open() {
    ASSERT_TRUE(test::open_editor(*component, view, w));
    toolbar = test::toolbar_of(view->frame);
    ASSERT_NE(toolbar, nullptr);
  }
  HeadlessView& native() { return system.last->view; }
  CPoint at(CView* v, CPoint local = CPoint(-1, -1)) {
    CPoint p = local.x < 0 ? v->getViewSize().getCenter() : v->getViewSize().getTopLeft() + local;
    v->localToFrame(p);
    return p;
  }
  void click(CView* v) { native().click(at(v)); }
  void tick() { toolbar->notify(toolbar->timer, CVSTGUITimer::kMsgTimer); }
  // Opens the menu by its arrow and clicks the entry with that title (the one after `skip`
  // others of that title).
  void choose(const std::string& title, std::ptrdiff_t skip = 0) {
    COptionMenu* menu = toolbar->presetMenu;
    native().click(at(menu, CPoint(menu->getWidth() - 8, menu->getHeight() / 2)));
    CView* popup = view->frame->getModalView();
    ASSERT_NE(popup, nullptr) << "the arrow opens the menu";
    const auto titles = entries(menu);
    auto found = std::find(titles.begin(), titles.end(), title);
    for (std::ptrdiff_t i = 0; i < skip && found != titles.end(); ++i)
      found = std::find(found + 1, titles.end(), title);
    ASSERT_NE(found, titles.end()) << title;
    const CCoord row = static_cast<CCoord>(found - titles.begin());
    native().click(at(popup, CPoint(20, 6 + row * 20 + 10)));
    ASSERT_EQ(view->frame->getModalView(), nullptr);
  }
  // Writes a preset file into the preset folder and chooses it from the refreshed menu.
  void write_and_choose(const std::string& name, const std::string& text) {
    write_text(folder() + "/" + name + ".json", text);
    toolbar->updatePresetMenu();
    choose(name);
  }
  // Types a name over the menu and presses the save button.
  void save_as(const std::string& name) {
    click(toolbar->presetNameField);
    ASSERT_TRUE(toolbar->presetNameField->isEditing());
    native().type(name);
    click(toolbar->saveButton);
  }
  std::shared_ptr<cparameter_continuous_v1> intensity(int slot) {
    return std::dynamic_pointer_cast<cparameter_continuous_v1>(
        component->get_parameter("LUT " + std::to_string(slot) + " Intensity"));
  }
  // A user edit of a slider's parameter, with its undo state, as the view makes it.
  void edit(int slot, float value) {
    CFancySlider* slider = view->control<control_kind::intensity_slider>(static_cast<std::size_t>(slot - 1));
    slider->beginEdit();
    slider->setValue(value);
    slider->valueChanged();
    slider->endEdit();
  }
  float value(int slot) { return intensity(slot)->get_param_value().value.f; }
  bool delete_enabled() { return toolbar->deleteButton->getMouseEnabled(); }
  void write_png(const std::string& name) {
    native().renderAll();
    EXPECT_TRUE(native().writePNG(std::string(EDITOR_PNG_DIR) + "/" + name));
  }
};

TEST_F(ToolbarTest, EditorPlacesTheToolbarWithEveryControl) {
  open();
  const CCoord W = view->frame->getWidth();
  EXPECT_EQ(toolbar->getViewSize(), CRect(W - 494, 0, W, 64));
  EXPECT_EQ(view->frame->getView(view->frame->getNbViews() - 1), toolbar) << "drawn over the top strip";
  EXPECT_TRUE(toolbar->undoButton->isVisible());
  EXPECT_TRUE(toolbar->redoButton->isVisible());
  ASSERT_TRUE(toolbar->exportButton);
  ASSERT_TRUE(toolbar->bypassButton);
  EXPECT_EQ(toolbar->timer->getFireTime(), 33u);
  EXPECT_TRUE(toolbar->timer->isRunning());

  // Rows of 494 x 32; every control centred vertically in its row.
  EXPECT_EQ(toolbar->topPanel->getViewSize(), CRect(0, 0, 494, 32));
  EXPECT_EQ(toolbar->bottomPanel->getViewSize(), CRect(0, 32, 494, 64));
  struct placement {
    const char* what;
    CView* view;
    CRect rect;
  };
  const placement table[] = {
      {"logo", toolbar->logoView, CRect(20, 6, 100, 26)},
      {"help", toolbar->helpButton, CRect(451, 5, 474, 27)},
      {"menu", toolbar->presetMenu, CRect(20, 5, 200, 27)},
      {"name field", toolbar->presetNameField, CRect(22, 7, 180, 25)},
      {"save", toolbar->saveButton, CRect(204, 5, 227, 27)},
      {"delete", toolbar->deleteButton, CRect(231, 5, 254, 27)},
      {"export", toolbar->exportButton, CRect(258, 5, 304, 27)},
      {"undo", toolbar->undoButton, CRect(343, 5, 366, 27)},
      {"redo", toolbar->redoButton, CRect(370, 5, 393, 27)},
      {"close", toolbar->closeButton, CRect(397, 5, 420, 27)},
      {"reset", toolbar->resetButton, CRect(424, 5, 447, 27)},
      {"bypass", toolbar->bypassButton, CRect(451, 5, 474, 27)},
  };
  for (const placement& p : table) {
    EXPECT_EQ(p.view->getViewSize(), p.rect) << p.what;
    if (p.view != toolbar->presetMenu.get() && p.view != toolbar->logoView.get()) {
      EXPECT_EQ(p.view->getMouseableArea(), p.rect) << p.what;
    }
  }
  EXPECT_EQ(toolbar->presetMenu->getMouseableArea(), CRect(183, 5, 200, 27))
      << "only the arrow opens the menu";

  // The body of the menu is the name field: a click there edits the name, it opens nothing.
  click(toolbar->presetNameField);
  EXPECT_TRUE(toolbar->presetNameField->isEditing());
  EXPECT_EQ(view->frame->getModalView(), nullptr);

  EXPECT_EQ(tooltip_of(toolbar->helpButton), "Open Manual");
  EXPECT_EQ(tooltip_of(toolbar->presetMenu), "Select preset");
  EXPECT_EQ(tooltip_of(toolbar->exportButton), "Export LUT");
  EXPECT_EQ(tooltip_of(toolbar->bypassButton), "Bypass effect");
  EXPECT_EQ(toolbar->presetNameField->getText(), "Preset:");
  EXPECT_EQ(entries(toolbar->presetMenu), (std::vector<std::string>{"Preset:", "-"}));
  EXPECT_FALSE(delete_enabled()) << "the delete button starts disabled";

  // The popup's look: the menu theme's record, with entries in a grey that reads on its background.
  const GenericOptionMenuTheme* theme = view->frame->getPlatformFrame()->getGenericOptionMenuTheme();
  ASSERT_NE(theme, nullptr);
  EXPECT_EQ(theme->backgroundColor, CColor(47, 47, 47, 252));
  EXPECT_EQ(theme->selectedBackgroundColor, CColor(200, 200, 200, 235));
  EXPECT_EQ(theme->selectedTextColor, CColor(0, 0, 0, 255));
  EXPECT_EQ(theme->inset, CPoint(6, 6));
  EXPECT_EQ(theme->font->getSize(), 12);
  const auto luminance = [](const CColor& c) {
    const auto lin = [](double v) {
      v /= 255;
      return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.red) + 0.7152 * lin(c.green) + 0.0722 * lin(c.blue);
  };
  const double contrast = (luminance(theme->textColor) + 0.05) / (luminance(theme->backgroundColor) + 0.05);
  EXPECT_GE(contrast, 4.5) << "preset names must read on the popup";
}

TEST_F(ToolbarTest, UndoRedoResetAndClose) {
  open();
  edit(1, 40);
  edit(1, 70);
  ASSERT_EQ(value(1), 70.f);
  int renders = host->render_requests;
  click(toolbar->undoButton);
  EXPECT_EQ(value(1), 40.f);
  EXPECT_EQ(view->control<control_kind::intensity_slider>(0)->getValue(), 40.f) << "the slider follows";
  EXPECT_GT(host->render_requests, renders) << "a new preview after undo";
  click(toolbar->undoButton);
  EXPECT_EQ(value(1), 100.f);
  renders = host->render_requests;
  click(toolbar->undoButton);
  EXPECT_EQ(value(1), 100.f) << "nothing older than the editor's start";
  EXPECT_EQ(host->render_requests, renders + 1) << "an empty undo still asks for a render";
  renders = host->render_requests;
  click(toolbar->redoButton);
  EXPECT_GT(host->render_requests, renders) << "a new preview after redo";
  click(toolbar->redoButton);
  EXPECT_EQ(value(1), 70.f);

  // Reset: the defaults, the menu on its title, the field back to "Preset:".
  toolbar->presetNameField->setText("Typed");
  toolbar->presetMenu->addEntry(new CMenuItem("Other"));
  toolbar->presetMenu->setCurrent(2, true);
  toolbar->enableDeleteButton();
  click(toolbar->resetButton);
  EXPECT_EQ(value(1), 100.f);
  EXPECT_FALSE(delete_enabled()) << "the reset changed a parameter";
  EXPECT_EQ(toolbar->presetMenu->getCurrentIndex(true), 0);
  EXPECT_EQ(toolbar->presetNameField->getText(), "Preset:");

  // Close: back to the state the editor opened with, and the window goes.
  edit(2, 12);
  click(toolbar->closeButton);
  EXPECT_EQ(value(1), 100.f);
  EXPECT_EQ(value(2), 100.f);
  EXPECT_FALSE(w->is_open());
  EXPECT_FALSE(view->is_open());
}

TEST_F(ToolbarTest, CloseRestoresTheStateTheEditorOpenedWith) {
  auto p = intensity(3);
  p->set_value(55, true);
  open();
  edit(3, 10);
  click(toolbar->closeButton);
  EXPECT_EQ(value(3), 55.f);
}

TEST_F(ToolbarTest, BypassSwitchFollowsTheComponentAndTheUser) {
  open();
  tick();
  EXPECT_EQ(toolbar->bypassButton->getValue(), 1.f) << "on while the effect is active";
  click(toolbar->bypassButton);
  EXPECT_TRUE(component->get_bypass());
  EXPECT_EQ(toolbar->bypassButton->getValue(), 0.f);
  EXPECT_TRUE(toolbar->timer->isRunning()) << "the timer runs again after the switch";
  tick();
  tick();
  EXPECT_EQ(toolbar->bypassButton->getValue(), 0.f) << "ticks do not flip the switch back";
  click(toolbar->bypassButton);
  EXPECT_FALSE(component->get_bypass());

  // A change made elsewhere shows within one tick, unless the user holds the switch.
  component->set_bypass(true);
  toolbar->bypassButton->beginEdit();
  tick();
  EXPECT_EQ(toolbar->bypassButton->getValue(), 1.f);
  toolbar->bypassButton->endEdit();
  tick();
  EXPECT_EQ(toolbar->bypassButton->getValue(), 0.f);
  click(toolbar->resetButton);
  tick();
  EXPECT_EQ(toolbar->bypassButton->getValue(), 1.f) << "reset ends the bypass";
}

TEST_F(ToolbarTest, OnlyTheTimerRunsTheTick) {
  open();
  tick();
  component->set_bypass(true);
  toolbar->exportRequested = true;
  CVSTGUITimer other([](CVSTGUITimer*) {}, 33, false);
  toolbar->notify(&other, CVSTGUITimer::kMsgTimer);
  toolbar->notify(nullptr, CVSTGUITimer::kMsgTimer);
  EXPECT_EQ(toolbar->bypassButton->getValue(), 1.f);
  EXPECT_TRUE(toolbar->exportRequested);
  EXPECT_TRUE(files.asked.empty());
  files.cancel();
  tick();
  EXPECT_EQ(toolbar->bypassButton->getValue(), 0.f);
  EXPECT_FALSE(toolbar->exportRequested);
  EXPECT_EQ(files.asked.size(), 1u);
  EXPECT_FALSE(toolbar->busy);
}

// A dialog's own event loop fires timers; such a tick leaves everything to the tick that
// runs the dialog. The busy flag, found set by the export button or the bypass switch, never
// makes them wait.
TEST_F(ToolbarTest, NestedTicksAndBusyFlagNeverHangOrRepeat) {
  open();
  struct ticking_dialog : FileSelectorBackend {
    ToolbarTest* test = nullptr;
    int runs = 0;
    bool busy_inside = false;
    bool run(const FileSelectorRequest&, FileSelectorResult&) override {
      ++runs;
      busy_inside = test->toolbar->busy;
      test->click(test->toolbar->exportButton);  // input that reaches the editor meanwhile
      test->tick();
      test->tick();
      return false;
    }
  } dialog;
  dialog.test = this;
  setFileSelectorBackend(&dialog);
  click(toolbar->exportButton);
  EXPECT_TRUE(toolbar->exportRequested);
  EXPECT_EQ(dialog.runs, 0) << "no dialog inside the button's event";
  tick();
  EXPECT_EQ(dialog.runs, 1) << "ticks inside the dialog run no second dialog";
  EXPECT_TRUE(dialog.busy_inside);
  EXPECT_FALSE(toolbar->busy);
  EXPECT_TRUE(toolbar->exportRequested) << "the press during the dialog waits for the next tick";
  setFileSelectorBackend(&files);

  // A flag left set never holds the buttons.
  toolbar->exportRequested = false;
  toolbar->busy = true;
  click(toolbar->exportButton);
  EXPECT_TRUE(toolbar->exportRequested);
  tick();
  EXPECT_TRUE(toolbar->exportRequested) << "a tick that finds the flag set does nothing";
  click(toolbar->bypassButton);
  EXPECT_TRUE(component->get_bypass());
  EXPECT_TRUE(toolbar->timer->isRunning());
  toolbar->busy = false;
}

TEST_F(ToolbarTest, SaveLoadOverwriteAndDeleteThroughTheMenu) {
  open();
  edit(1, 25);
  save_as("Warm");
  const std::string path = folder() + "/Warm.json";
  ASSERT_TRUE(fs::exists(path));
  EXPECT_TRUE(alerts.shown.empty());
  EXPECT_EQ(entries(toolbar->presetMenu), (std::vector<std::string>{"Preset:", "-", "Warm"}));
  EXPECT_EQ(toolbar->presetMenu->getCurrent()->getTitle(), "Warm");
  EXPECT_EQ(toolbar->presetNameField->getText(), "Preset:");
  EXPECT_TRUE(delete_enabled());
  const std::string saved = read_text(path);

  // Any parameter change disables deleting; loading enables it and is one undo step.
  edit(1, 90);
  EXPECT_FALSE(delete_enabled());
  choose("Warm");
  EXPECT_EQ(value(1), 25.f);
  EXPECT_TRUE(delete_enabled());
  EXPECT_EQ(toolbar->presetNameField->getText(), "Preset:");
  click(toolbar->undoButton);
  EXPECT_EQ(value(1), 90.f);
  click(toolbar->redoButton);
  EXPECT_EQ(value(1), 25.f);

  // Picking the title loads nothing.
  edit(1, 60);
  choose("Preset:");
  EXPECT_EQ(value(1), 60.f);

  // The same name again asks first: Cancel keeps the file, OK overwrites it.
  alerts.answers = {false};
  save_as("Warm");
  ASSERT_EQ(alerts.shown.size(), 1u);
  EXPECT_EQ(alerts.shown[0].message, "Preset exists already. Overwrite file?");
  EXPECT_EQ(alerts.shown[0].alternate_button, "Cancel");
  EXPECT_EQ(alerts.shown[0].title, "Tavrin");
  EXPECT_EQ(read_text(path), saved);
  alerts.answers = {true};
  save_as("Warm");
  EXPECT_EQ(alerts.shown.size(), 2u);
  EXPECT_NE(read_text(path), saved);
  EXPECT_EQ(toolbar->presetMenu->getCurrent()->getTitle(), "Warm");

  // Delete asks with the name: Cancel keeps it, OK removes it and rebuilds the menu.
  save_as("Cool");
  EXPECT_EQ(entries(toolbar->presetMenu), (std::vector<std::string>{"Preset:", "-", "Cool", "Warm"}));
  choose("Warm");
  alerts.answers = {false};
  click(toolbar->deleteButton);
  ASSERT_EQ(alerts.shown.size(), 3u);
  EXPECT_EQ(alerts.shown[2].message, "Are you sure you want to delete the selected preset (Warm)?");
  EXPECT_TRUE(fs::exists(path));
  EXPECT_TRUE(delete_enabled()) << "the button keeps its state";
  click(toolbar->deleteButton);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::exists(folder() + "/Cool.json"));
  EXPECT_EQ(entries(toolbar->presetMenu), (std::vector<std::string>{"Preset:", "-", "Cool"}));
  EXPECT_EQ(toolbar->presetMenu->getCurrentIndex(true), 0);
  EXPECT_EQ(toolbar->presetNameField->getText(), "Preset:");

  // With the title current, delete does nothing.
  toolbar->enableDeleteButton();
  click(toolbar->deleteButton);
  EXPECT_EQ(alerts.shown.size(), 4u);
  EXPECT_TRUE(fs::exists(folder() + "/Cool.json"));
}

TEST_F(ToolbarTest, SavingWithoutANameShowsTheCurrentEntry) {
  open();
  click(toolbar->saveButton);
  EXPECT_EQ(toolbar->presetNameField->getText(), "Preset:");
  save_as("");  // emptied
  EXPECT_EQ(toolbar->presetNameField->getText(), "Preset:");
  EXPECT_TRUE(fs::is_empty(folder()));
  EXPECT_TRUE(alerts.shown.empty());

  save_as("Look");
  edit(1, 30);
  choose("Look");
  click(toolbar->saveButton);
  EXPECT_EQ(toolbar->presetNameField->getText(), "Look") << "the current preset's name";
  click(toolbar->saveButton);
  ASSERT_EQ(alerts.shown.size(), 1u);
  EXPECT_EQ(alerts.shown[0].message, "Preset exists already. Overwrite file?");

  // A name that the menu would list under another title is not saved.
  alerts.shown.clear();
  save_as("Deep.json.v2");
  EXPECT_FALSE(fs::exists(folder() + "/Deep.json.v2.json"));
  ASSERT_EQ(alerts.shown.size(), 1u);
  EXPECT_EQ(alerts.shown[0].message, "Cannot save preset: A preset name cannot contain \".json\".");
  EXPECT_EQ(entries(toolbar->presetMenu), (std::vector<std::string>{"Preset:", "-", "Look"}));
}

TEST_F(ToolbarTest, TheMenuListsThePresetFolder) {
  struct listing_case {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::vector<std::string> menu;
  };
  const listing_case cases[] = {
      {"a folder with a backup, a capitalised ending and a folder named like a preset",
       {"Look.json", "Look.json.bak", "look.JSON"},
       {"Dir.json"},
       {"Preset:", "-", "Look", "Look"}},
      {"byte order",
       {"alpha.json", "Zeta.json", "Beta.json", "Look 2.json", "Lo.json"},
       {},
       {"Preset:", "-", "Beta", "Lo", "Look 2", "Zeta", "alpha"}},
      {"a dash is a name", {"-.json", "notes.txt"}, {}, {"Preset:", "-", "-"}},
      {"empty folder", {}, {}, {"Preset:", "-"}},
  };
  open();
  for (const listing_case& c : cases) {
    clear_presets();
    for (const auto& f : c.files) write_text(folder() + "/" + f, "{}");
    for (const auto& d : c.folders) fs::create_directories(folder() + "/" + d);
    toolbar->updatePresetMenu();
    EXPECT_EQ(entries(toolbar->presetMenu), c.menu) << c.what;
    EXPECT_EQ(toolbar->presetMenu->getCurrentIndex(true), 0) << c.what;
    const int32_t last = toolbar->presetMenu->getNbEntries() - 1;
    if (last >= 2) {
      EXPECT_FALSE(toolbar->presetMenu->getEntry(last)->isSeparator()) << c.what;
    }
  }
  EXPECT_TRUE(alerts.shown.empty());

  // Symbolic links: one to a preset file is listed, one to a folder is not.
  clear_presets();
  const std::string elsewhere = fs::path(folder()).parent_path().string() + "/elsewhere";
  fs::create_directories(elsewhere + "/Folder.json");
  write_text(elsewhere + "/Real.json", "{}");
  fs::create_directory_symlink(elsewhere + "/Folder.json", folder() + "/Linked.json");
  fs::create_directory_symlink(elsewhere, folder() + "/Dir.json");
  fs::create_symlink(elsewhere + "/Real.json", folder() + "/Alias.json");
  toolbar->updatePresetMenu();
  EXPECT_EQ(entries(toolbar->presetMenu), (std::vector<std::string>{"Preset:", "-", "Alias"}));
  fs::remove_all(elsewhere);

  // A folder that cannot be listed: an alert, and the menu keeps only its title.
  clear_presets();
  fs::remove(folder());
  toolbar->updatePresetMenu();
  fs::create_directories(folder());
  ASSERT_EQ(alerts.shown.size(), 1u);
  EXPECT_EQ(alerts.shown[0].message, "Error loading presets");
  EXPECT_EQ(entries(toolbar->presetMenu), (std::vector<std::string>{"Preset:", "-"}));
}

// A preset folder that cannot be listed (its home gone, or a file in its place): the user sees
// the message, and the log says which folder and why.
TEST_F(ToolbarTest, AnUnlistableFolderIsLoggedWithItsPathAndReason) {
  open();
  std::vector<std::string> logged;
  sys::set_log_sink([&](os_log_type_t, const std::string& line) { logged.push_back(line); });
  struct unlistable {
    bool file_in_its_place;
    const char* reason;
  };
  for (const unlistable& c :
       {unlistable{false, "No such file or directory"}, unlistable{true, "Not a directory"}}) {
    clear_presets();
    fs::remove(folder());
    if (c.file_in_its_place) write_text(folder(), "x");
    alerts.shown.clear();
    logged.clear();
    toolbar->updatePresetMenu();
    fs::remove(folder());
    fs::create_directories(folder());
    ASSERT_EQ(alerts.shown.size(), 1u) << c.reason;
    EXPECT_EQ(alerts.shown[0].message, "Error loading presets");
    const auto naming = std::count_if(logged.begin(), logged.end(), [&](const std::string& line) {
      return contains(line, "\"" + folder() + "\"") && contains(line, c.reason);
    });
    EXPECT_EQ(naming, 1) << c.reason;
  }
  sys::set_log_sink({});
}

// Names that would leave the preset folder or are no plain file names are refused with a
// message, and nothing is written, for saving and for deleting alike.
TEST_F(ToolbarTest, RefusedNamesAreToldAndWriteNothing) {
  open();
  const std::string outside = fs::path(folder()).parent_path().string() + "/Victim.json";
  write_text(outside, "keep me");
  struct refusal {
    std::string name;
    const char* message;
  };
  const refusal cases[] = {
      {"../Victim", "A preset name cannot contain \"/\" or \"\\\"."},
      {"a/b", "A preset name cannot contain \"/\" or \"\\\"."},
      {"a\\b", "A preset name cannot contain \"/\" or \"\\\"."},
      {"a\tb", "A preset name cannot contain control characters."},
      {".", "\".\" cannot be used as a preset name."},
      {"..", "\"..\" cannot be used as a preset name."},
      {std::string(300, 'x'), "A preset name can be at most 250 bytes long."},
      // Each would be listed under another title ("Look", "a", "x"), beside the preset of
      // that name and in its place.
      {"Look.json", "A preset name cannot contain \".json\"."},
      {"a.json.json", "A preset name cannot contain \".json\"."},
      {"a.json.b", "A preset name cannot contain \".json\"."},
      {"x.jsonx", "A preset name cannot contain \".json\"."},
      {"Look.json ", "A preset name cannot contain \".json\"."},
      // Not text at all: Latin-1 "Grün", a cut sequence, an overlong "/".
      {"Gr\xFCn", "A preset name must be valid UTF-8 text."},
      {"\xC3(", "A preset name must be valid UTF-8 text."},
      {"a\xC0\xAF", "A preset name must be valid UTF-8 text."},
  };
  for (const refusal& r : cases) {
    alerts.shown.clear();
    toolbar->presetNameField->setText(r.name);
    click(toolbar->saveButton);
    ASSERT_EQ(alerts.shown.size(), 1u) << r.name;
    EXPECT_EQ(alerts.shown[0].message, std::string("Cannot save preset: ") + r.message) << r.name;
    EXPECT_TRUE(alerts.shown[0].alternate_button.empty());
  }
  EXPECT_EQ(read_text(outside), "keep me");
  EXPECT_TRUE(fs::is_empty(folder()));

  // A file named "..json" is listed as "."; its entry loads and deletes that file, and
  // nothing outside the folder.
  save_as("Good");
  fs::rename(folder() + "/Good.json", folder() + "/..json");
  toolbar->updatePresetMenu();
  choose(".");
  ASSERT_TRUE(delete_enabled());
  alerts.shown.clear();
  alerts.answers = {true};
  click(toolbar->deleteButton);
  ASSERT_EQ(alerts.shown.size(), 1u);
  EXPECT_EQ(alerts.shown[0].message, "Are you sure you want to delete the selected preset (.)?");
  EXPECT_FALSE(fs::exists(folder() + "/..json"));
  EXPECT_TRUE(fs::is_directory(folder()));
  EXPECT_EQ(read_text(outside), "keep me");
}

// Every entry stands for one file: files that share a title ("a.json" and "a.json.b",
// saved before names holding ".json" were refused, or copied in) are listed once each, and
// choosing or deleting an entry acts on its own file, never on "<title>.json".
TEST_F(ToolbarTest, EachEntryLoadsAndDeletesTheFileItStandsFor) {
  struct entry_case {
    const char* what;
    std::vector<std::pair<std::string, float>> files;  // file name, LUT 1 intensity it holds
    std::vector<std::string> menu;
    std::string title;
    std::ptrdiff_t skip;  // entries of that title before the chosen one
    float loaded;
    std::string deleted;
  };
  const entry_case cases[] = {
      {"the second of two \"a\"",
       {{"a.json", 20}, {"a.json.b", 70}},
       {"Preset:", "-", "a", "a"},
       "a",
       1,
       70,
       "a.json.b"},
      {"the first of two \"a\"",
       {{"a.json", 20}, {"a.json.b", 70}},
       {"Preset:", "-", "a", "a"},
       "a",
       0,
       20,
       "a.json"},
      {"x.jsonx beside x.json",
       {{"x.jsonx", 70}, {"x.json", 20}},
       {"Preset:", "-", "x", "x"},
       "x",
       1,
       70,
       "x.jsonx"},
      {"x.jsonx alone", {{"x.jsonx", 70}}, {"Preset:", "-", "x"}, "x", 0, 70, "x.jsonx"},
      {"a trailing blank",
       {{"Look.json ", 70}, {"Look.json", 20}},
       {"Preset:", "-", "Look", "Look"},
       "Look",
       1,
       70,
       "Look.json "},
      {"a file called .json", {{".json", 70}}, {"Preset:", "-", ""}, "", 0, 70, ".json"},
  };
  open();
  for (const entry_case& c : cases) {
    clear_presets();
    for (const auto& [file, intensity] : c.files) {
      edit(1, intensity);
      write_text(folder() + "/" + file, toolbar->preset_text());
    }
    toolbar->updatePresetMenu();
    EXPECT_EQ(entries(toolbar->presetMenu), c.menu) << c.what;
    edit(1, 45);
    alerts.shown.clear();
    choose(c.title, c.skip);
    EXPECT_TRUE(alerts.shown.empty())
        << c.what << ": " << (alerts.shown.empty() ? "" : alerts.shown[0].message);
    EXPECT_EQ(value(1), c.loaded) << c.what;
    ASSERT_TRUE(delete_enabled()) << c.what;
    alerts.shown.clear();
    alerts.answers = {true};
    click(toolbar->deleteButton);
    EXPECT_EQ(alerts.shown.size(), 1u) << c.what << " asks, and nothing else";
    for (const auto& [file, intensity] : c.files)
      EXPECT_EQ(fs::exists(folder() + "/" + file), file != c.deleted) << c.what << ": " << file;
    EXPECT_EQ(entries(toolbar->presetMenu).size(), c.menu.size() - 1) << c.what;
  }
}

TEST_F(ToolbarTest, AFailedSaveIsReportedAndKeepsTheMenu) {
  open();
  // A folder where the file would go: the write fails whatever the user's rights.
  fs::create_directories(folder() + "/Blocked.json");
  alerts.answers = {true};
  save_as("Blocked");
  ASSERT_EQ(alerts.shown.size(), 2u);
  EXPECT_EQ(alerts.shown[0].message, "Preset exists already. Overwrite file?");
  EXPECT_TRUE(contains(alerts.shown[1].message, "Cannot save preset: ")) << alerts.shown[1].message;
  EXPECT_GT(alerts.shown[1].message.size(), std::string("Cannot save preset: ").size()) << "with the reason";
  EXPECT_TRUE(fs::is_directory(folder() + "/Blocked.json"));
  EXPECT_FALSE(delete_enabled());
  EXPECT_EQ(toolbar->presetMenu->getCurrentIndex(true), 0);
}

TEST_F(ToolbarTest, FailedAndRejectedLoadsShowTheirReasonAndChangeNothing) {
  open();
  edit(1, 33);
  save_as("Good");
  std::string good = read_text(folder() + "/Good.json");
  edit(1, 77);
  const std::vector<u8> before = component->get_state();

  write_and_choose("Broken", "{\"parameter_count\":");
  ASSERT_EQ(alerts.shown.size(), 1u);
  EXPECT_TRUE(contains(alerts.shown[0].message, "Error loading preset\n\n")) << alerts.shown[0].message;
  EXPECT_TRUE(contains(alerts.shown[0].message, "not valid JSON")) << alerts.shown[0].message;
  EXPECT_TRUE(contains(alerts.shown[0].message, " (" + folder() + "/Broken.json)")) << alerts.shown[0].message;
  EXPECT_EQ(component->get_state(), before);
  EXPECT_FALSE(delete_enabled());

  // A damaged state block: the component's reason, nothing loaded, deleting possible.
  write_and_choose("Damaged", with_damaged_state(good));
  ASSERT_EQ(alerts.shown.size(), 2u);
  EXPECT_EQ(alerts.shown[1].message.rfind("Cannot load preset: ", 0), 0u) << alerts.shown[1].message;
  EXPECT_GT(alerts.shown[1].message.size(), std::string("Cannot load preset: ").size());
  EXPECT_TRUE(contains(alerts.shown[1].message, " (" + folder() + "/Damaged.json)")) << alerts.shown[1].message;
  EXPECT_EQ(component->get_state(), before);
  EXPECT_TRUE(delete_enabled());
  EXPECT_EQ(toolbar->presetNameField->getText(), "Preset:");
}

// A preset that will not load makes no undo step: undo goes straight to the state before the
// last edit, and redo comes back to the state the failed load left alone.
TEST_F(ToolbarTest, AFailedLoadMakesNoUndoStep) {
  open();
  edit(1, 33);
  save_as("Good");
  const std::string good = read_text(folder() + "/Good.json");
  std::string uncounted = good;
  const std::string count_key = "\"parameter_count\"";
  uncounted.replace(uncounted.find(count_key), count_key.size(), "\"parameter_total\"");
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"not JSON", "{\"parameter_count\":"},
      {"another effect's", "{\"plugin_name\": \"Other\"," + good.substr(1)},
      {"no parameter count", uncounted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    edit(1, 77);
    const std::size_t alerts_before = alerts.shown.size();
    write_and_choose("Failing", c.text);
    ASSERT_EQ(alerts.shown.size(), alerts_before + 1);
    EXPECT_TRUE(contains(alerts.shown.back().message, "Error loading preset")) << alerts.shown.back().message;
    EXPECT_EQ(value(1), 77);
    component->undo();
    EXPECT_EQ(value(1), 33);
    component->redo();
    EXPECT_EQ(value(1), 77);
    component->undo();
  }
}

// The file is read once: a preset file replaced while the load is under way (here while the
// component checks the state block) does not reach the component; the one checked does.
TEST_F(ToolbarTest, APresetIsReadOnceForTheCheckAndTheLoad) {
  open();
  edit(1, 33);
  save_as("First");
  edit(1, 77);
  save_as("Second");
  const std::string second = read_text(folder() + "/Second.json");
  edit(1, 10);
  int checks = 0;
  component->on_state_check = [&] {
    if (checks++ == 0) write_text(folder() + "/First.json", second);
  };
  choose("First");
  component->on_state_check = nullptr;
  EXPECT_GE(checks, 1);
  EXPECT_TRUE(alerts.shown.empty());
  EXPECT_EQ(value(1), 33);
}

// The mixed table of a component with an inverting LUT in slot 1.
lut_argb_variable mixed_table(tavrin& c) {
  lut_argb_variable lut;
  EXPECT_TRUE(c.get_lut(&lut));
  return lut;
}

void expect_reads_back(const std::string& path, const lut_argb_variable& mixed, float tolerance) {
  auto grid = std::make_unique<lut_grid>();
  ASSERT_TRUE(read_lut_file(path, *grid)) << path;
  float worst = 0;
  for (std::size_t i = 0; i < lut_node_count; ++i) {
    worst = std::max({worst, std::abs(grid->nodes[i].r - mixed.nodes[i].r),
                      std::abs(grid->nodes[i].g - mixed.nodes[i].g),
                      std::abs(grid->nodes[i].b - mixed.nodes[i].b)});
  }
  EXPECT_LE(worst, tolerance) << path;
}

TEST_F(ToolbarTest, ExportWritesCubeAnd3dlThatReadBackToTheMixedTable) {
  ASSERT_TRUE(component->load_lut(test::lut_fixture("two_point.cube"), 0));
  open();
  const lut_argb_variable mixed = mixed_table(*component);
  float off_identity = 0;
  for (std::size_t i = 0; i < lut_node_count; ++i)
    off_identity = std::max(off_identity, std::abs(mixed.nodes[i].b - identity_node(i).b));
  ASSERT_GT(off_identity, 0.1f) << "the mix is not the identity";

  struct export_case {
    const char* chosen;
    const char* written;
    float tolerance;
  };
  const export_case cases[] = {
      {"look.cube", "look.cube", 0.00006f},
      {"look.3dl", "look.3dl", 2.f / 1023},  // written as v x 1023, read as v / 1024
      {"plain", "plain.cube", 0.00006f},
      {"caps.3DL", "caps.3DL.cube", 0.00006f},
  };
  for (const export_case& c : cases) {
    files.answer({exports + "/" + c.chosen});
    click(toolbar->exportButton);
    tick();
    expect_reads_back(exports + "/" + c.written, mixed, c.tolerance);
  }
  EXPECT_FALSE(fs::exists(exports + "/plain"));
  EXPECT_TRUE(alerts.shown.empty());
  ASSERT_EQ(files.asked.size(), 4u);
  const auto& asked = files.asked[0];
  EXPECT_EQ(asked.style, FileSelectorRequest::kSelectSaveFile);
  EXPECT_EQ(asked.title, "Export LUT");
  ASSERT_EQ(asked.extensions.size(), 2u);
  EXPECT_EQ(asked.extensions[0], CFileExtension("Cube LUT", "cube"));
  EXPECT_EQ(asked.extensions[1], CFileExtension("3DL LUT", "3dl"));
  EXPECT_EQ(asked.defaultExtension, "cube");
  EXPECT_EQ(asked.language, "en");

  // Cancelled: nothing written, nothing said.
  files.cancel();
  click(toolbar->exportButton);
  tick();
  EXPECT_EQ(files.asked.size(), 5u);
  EXPECT_TRUE(alerts.shown.empty());

  // A file that cannot be written is reported with the reason.
  files.answer({exports + "/missing folder/x.cube"});
  click(toolbar->exportButton);
  tick();
  ASSERT_EQ(alerts.shown.size(), 1u);
  EXPECT_EQ(alerts.shown[0].message.rfind("Error exporting LUT\n\n", 0), 0u) << alerts.shown[0].message;
  EXPECT_FALSE(fs::exists(exports + "/missing folder"));
}

TEST(LutExportTarget, ExtensionRules) {
  struct rule {
    const char* path;
    const char* type_text;
    const char* written;
    lut_export_format format;
  };
  using enum lut_export_format;
  const rule rules[] = {
      {"/a/look.3dl", "", "/a/look.3dl", threedl},
      {"/a/look.cube", "", "/a/look.cube", cube},
      {"/a/look.cube", "3DL LUT (*.3dl)", "/a/look.cube", cube},
      {"/a/look.3dl", "Cube LUT (*.cube)", "/a/look.3dl", threedl},
      {"/a/look", "", "/a/look.cube", cube},
      {"/a/look", "3DL LUT (*.3dl)", "/a/look.3dl", threedl},
      {"/a/look", "Cube LUT (*.cube)", "/a/look.cube", cube},
      {"/a/look", "LUT (*.3dl, *.cube)", "/a/look.cube", cube},
      {"/a/look", "3DL LUT", "/a/look.cube", cube},
      {"/a/look.3DL", "", "/a/look.3DL.cube", cube},
      {"/a/look.CUBE", "3DL LUT (*.3dl)", "/a/look.CUBE.3dl", threedl},
      {"/a/look.3dl.bak", "", "/a/look.3dl.bak.cube", cube},
      {"/a/look.cube ", "", "/a/look.cube .cube", cube},
  };
  for (const rule& r : rules) {
    const lut_export_target t = lut_export_target_for(r.path, r.type_text);
    EXPECT_EQ(t.path, r.written) << r.path << " | " << r.type_text;
    EXPECT_EQ(t.format, r.format) << r.path << " | " << r.type_text;
  }
}

TEST_F(ToolbarTest, GermanTexts) {
  host->language = language_german;
  open();
  EXPECT_EQ(tooltip_of(toolbar->helpButton), "Handbuch öffnen");
  EXPECT_EQ(tooltip_of(toolbar->presetMenu), "Preset auswählen");
  EXPECT_EQ(tooltip_of(toolbar->saveButton), "Preset speichern");
  EXPECT_EQ(tooltip_of(toolbar->deleteButton), "Ausgewähltes Preset löschen");
  EXPECT_EQ(tooltip_of(toolbar->exportButton), "LUT exportieren");
  EXPECT_EQ(tooltip_of(toolbar->undoButton), "Zurücksetzen der letzten Änderung");
  EXPECT_EQ(tooltip_of(toolbar->redoButton), "Wiederherstellen der letzten Änderung");
  EXPECT_EQ(tooltip_of(toolbar->closeButton), "Zurücksetzen und GUI-Fenster schließen");
  EXPECT_EQ(tooltip_of(toolbar->resetButton), "Zurücksetzen");
  EXPECT_EQ(tooltip_of(toolbar->bypassButton), "Effekt ausschalten");

  save_as("Warm");
  alerts.answers = {false};
  save_as("Warm");
  ASSERT_EQ(alerts.shown.size(), 1u);
  EXPECT_EQ(alerts.shown[0].message, "Preset existiert bereits. Datei überschreiben?");
  EXPECT_EQ(alerts.shown[0].alternate_button, "Abbrechen");
  EXPECT_EQ(alerts.shown[0].alternate_role, sys::button_role::cancel) << "Escape keeps the file";
  // The export dialog, its own words in German too.
  files.cancel();
  click(toolbar->exportButton);
  tick();
  ASSERT_FALSE(files.asked.empty());
  EXPECT_EQ(files.asked.back().title, "LUT exportieren");
  EXPECT_EQ(files.asked.back().language, "de");

  choose("Warm");
  alerts.answers = {false};
  click(toolbar->deleteButton);
  ASSERT_EQ(alerts.shown.size(), 2u);
  EXPECT_EQ(alerts.shown[1].message, "Soll das ausgewählte Preset (Warm) gelöscht werden?");

  toolbar->presetNameField->setText("a/b");
  click(toolbar->saveButton);
  ASSERT_EQ(alerts.shown.size(), 3u);
  EXPECT_EQ(alerts.shown[2].message,
            "Preset kann nicht gespeichert werden: Ein Preset-Name darf weder \"/\" noch \"\\\" enthalten.");

  write_and_choose("Broken", "[]");
  ASSERT_EQ(alerts.shown.size(), 4u);
  EXPECT_EQ(alerts.shown[3].message.rfind("Fehler beim Laden des Presets\n\n", 0), 0u);

  write_and_choose("Damaged", with_damaged_state(read_text(folder() + "/Warm.json")));
  ASSERT_EQ(alerts.shown.size(), 5u);
  EXPECT_EQ(alerts.shown[4].message.rfind("Preset kann nicht geladen werden: ", 0), 0u);

  files.answer({exports + "/missing folder/x.cube"});
  click(toolbar->exportButton);
  tick();
  ASSERT_EQ(alerts.shown.size(), 6u);
  EXPECT_EQ(alerts.shown[5].message.rfind("Fehler beim Exportieren der LUT", 0), 0u);
  ASSERT_FALSE(files.asked.empty());
  EXPECT_EQ(files.asked.back().title, "LUT exportieren");
}

// Under a German host every dialog speaks German alone: the reasons the system appends
// too (the operating system's own error text may stay as it comes).
TEST_F(ToolbarTest, GermanDialogsSpeakOneLanguage) {
  host->language = language_german;
  open();
  save_as("Warm");
  const std::string warm = read_text(folder() + "/Warm.json");

  write_and_choose("Broken", "x");
  write_and_choose("Array", "[]");
  write_and_choose("Short", "{\"parameter_count\":1}");
  write_and_choose("Damaged", with_damaged_state(warm));
  fs::create_directories(folder() + "/Blocked.json");
  alerts.answers = {true};
  save_as("Blocked");
  files.answer({exports + "/missing folder/x.cube"});
  click(toolbar->exportButton);
  tick();

  const std::string blocked = folder() + "/Blocked.json";
  const std::string exported = exports + "/missing folder/x.cube";
  const std::vector<std::string> expected = {
      "Fehler beim Laden des Presets\n\nkein gültiges JSON ab Byte 0 (" + folder() + "/Broken.json)",
      "Fehler beim Laden des Presets\n\ndas Preset ist kein JSON-Objekt (" + folder() + "/Array.json)",
      "Fehler beim Laden des Presets\n\n\"parameters\" fehlt oder enthält nicht \"parameter_count\" Einträge (" +
          folder() + "/Short.json)",
      "Preset kann nicht geladen werden: Der gespeicherte Zustand ist beschädigt oder unvollständig. (" + folder() +
          "/Damaged.json)",
      "Preset existiert bereits. Datei überschreiben?",
      "Preset kann nicht gespeichert werden: \"" + blocked +
          "\" konnte nicht geschrieben werden: es ist keine gewöhnliche Datei",
  };
  ASSERT_EQ(alerts.shown.size(), expected.size() + 1);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(alerts.shown[i].message, expected[i]);
  // The folder is missing: the system's own reason follows the German one.
  const std::string export_message = alerts.shown.back().message;
  const std::string german_part = "Fehler beim Exportieren der LUT\n\n\"" + exported +
                                  "\" konnte nicht geschrieben werden: ihr Ordner ließ sich nicht öffnen: ";
  EXPECT_EQ(export_message.rfind(german_part, 0), 0u) << export_message;
  EXPECT_EQ(export_message.substr(german_part.size()), std::strerror(ENOENT)) << export_message;

}

TEST_F(ToolbarTest, ClosingTheEditorEndsTheListenerBeforeTheToolbarGoes) {
  open();
  component->set_bypass(true);
  // close() destroys the frame with the toolbar and then switches the bypass off, which
  // reaches the view's listeners: the toolbar must no longer be one of them.
  view->close();
  EXPECT_FALSE(component->get_bypass());
  view.reset();
}

// A component without a bypass parameter and without an exporter, whose manual is counted.
class plain_component : public ccomponent_v1 {
 public:
  void init_component() override {
    parameters.push_back(
        std::make_shared<cparameter_continuous_v1>(weak_from_this(), "Gain", 0.f, 1.f, 0.5f));
  }
  void open_manual() override { ++manuals; }
  int manuals = 0;
};

struct PlainToolbarTest : ::testing::Test {
  std::shared_ptr<plain_component> component = std::make_shared<plain_component>();
  std::shared_ptr<test::editor_host> host = std::make_shared<test::editor_host>(component);
  HeadlessView native{494, 64};
  CFrame* frame = new CFrame(CRect(0, 0, 494, 64), nullptr);
  CKVPluginToolbar* toolbar = nullptr;
  alert_script alerts;

  void SetUp() override {
    setResourceFolder(TAVRIN_ARTWORK_DIR);
    alerts.install();
    component->initialize(host);
    ASSERT_TRUE(frame->open(&native));
    toolbar = new CKVPluginToolbar(CRect(0, 0, 494, 64), frame, component, {});
    frame->addView(toolbar);
  }
  void TearDown() override {
    frame->close();
    if (component) component->terminate();
    sys::set_alert_responder({});
  }
  void click(CView* v) {
    CPoint p = v->getViewSize().getCenter();
    v->localToFrame(p);
    native.click(p);
  }
};

TEST_F(PlainToolbarTest, NoBypassNoExportAndTheGapsClose) {
  EXPECT_FALSE(toolbar->bypassButton);
  EXPECT_FALSE(toolbar->exportButton);
  EXPECT_EQ(toolbar->resetButton->getViewSize(), CRect(451, 5, 474, 27)) << "reset ends the right group";
  EXPECT_EQ(toolbar->closeButton->getViewSize(), CRect(424, 5, 447, 27));
  EXPECT_EQ(toolbar->deleteButton->getViewSize(), CRect(231, 5, 254, 27)) << "delete ends the left group";
  EXPECT_FALSE(toolbar->undoButton->isVisible()) << "hidden until the editor shows them";
  click(toolbar->helpButton);
  EXPECT_EQ(component->manuals, 1);
  toolbar->notify(toolbar->timer, CVSTGUITimer::kMsgTimer);
  EXPECT_FALSE(toolbar->busy);
}

TEST_F(PlainToolbarTest, AGoneComponentMakesEveryActionANoOp) {
  toolbar->exportRequested = true;
  component->terminate();
  component.reset();
  click(toolbar->helpButton);
  click(toolbar->resetButton);
  click(toolbar->undoButton);
  toolbar->notify(toolbar->timer, CVSTGUITimer::kMsgTimer);
  EXPECT_FALSE(toolbar->busy);
  EXPECT_TRUE(toolbar->exportRequested) << "nothing ran";
  EXPECT_TRUE(alerts.shown.empty());
}

// Pictures of the toolbar, English and German, closed and with the menu open, for a look.
TEST(ToolbarPicture, EnglishAndGerman) {
  setResourceFolder(TAVRIN_ARTWORK_DIR);
  for (const language_id language : {language_english, language_german}) {
    auto component = std::make_shared<tavrin>();
    auto host = std::make_shared<test::editor_host>(component);
    host->language = language;
    component->initialize(host);
    preset_manager presets(component);
    for (const auto& entry : fs::directory_iterator(presets.get_preset_folder()))
      fs::remove_all(entry.path());
    for (const char* name : {"Bleach Bypass", "Warm Evening", "Cool Morning", "Über-Kontrast"})
      ASSERT_EQ(presets.save_preset(name, true), preset_result::saved);
    HeadlessView native(494, 200);
    CFrame* frame = new CFrame(CRect(0, 0, 494, 200), nullptr);
    ASSERT_TRUE(frame->open(&native));
    frame->setBackgroundColor(CColor(47, 47, 47, 255));
    auto* toolbar = new CKVPluginToolbar(CRect(0, 0, 494, 64), frame, component, {});
    toolbar->undoButton->setVisible(true);
    toolbar->redoButton->setVisible(true);
    frame->addView(toolbar);
    toolbar->notify(toolbar->timer, CVSTGUITimer::kMsgTimer);
    toolbar->enableDeleteButton();
    const std::string suffix = language == language_german ? "de" : "en";
    native.renderAll();
    EXPECT_TRUE(native.writePNG(std::string(EDITOR_PNG_DIR) + "/toolbar_" + suffix + ".png"));
    ASSERT_TRUE(toolbar->presetMenu->popup());
    native.renderAll();
    EXPECT_TRUE(native.writePNG(std::string(EDITOR_PNG_DIR) + "/toolbar_menu_" + suffix + ".png"));
    // The name field's text over the menu body: dark on light.
    const CColor body = native.pixel(25, 32 + 6);
    EXPECT_GT(body.red, 150) << "the menu body is light";
    EXPECT_FALSE(toolbar->presetMenu->popup()) << "one popup at a time";
    native.keyDown(VstKeyCode{0, VKEY_ESCAPE, 0});
    EXPECT_EQ(frame->getModalView(), nullptr);

    // The longest tooltip, over the close button near the frame's right edge.
    uint64_t now = 1000;
    RunLoop::setTimeSource([&now] { return now; });
    frame->enableTooltips(true, 4000);
    CPoint over = toolbar->closeButton->getViewSize().getCenter();
    toolbar->closeButton->localToFrame(over);
    native.mouseMoved(over);
    now += 4000;
    RunLoop::processTimers();
    ASSERT_TRUE(frame->getTooltipSupport()->isShowing());
    EXPECT_EQ(frame->getTooltipSupport()->getShownText(),
              localize(language, "{en:Reset and close GUI}{de:Zurücksetzen und GUI-Fenster schließen}"));
    native.renderAll();
    EXPECT_TRUE(native.writePNG(std::string(EDITOR_PNG_DIR) + "/toolbar_tooltip_" + suffix + ".png"));
    RunLoop::setTimeSource(nullptr);
    frame->close();
    component->terminate();
  }
}

}  // namespace
}  // namespace kv1
