#include <vstgui/lib/cfileselector.h>
#include <vstgui/lib/cframe.h>
#include <vstgui/lib/controls/cbuttons.h>
#include <vstgui/lib/controls/coptionmenu.h>
#include <vstgui/lib/controls/cscrollbar.h>
#include <vstgui/lib/controls/ctextlabel.h>
#include <vstgui/lib/controls/ctextedit.h>
#include <vstgui/lib/platform/filechooser.h>
#include <vstgui/lib/platform/headless.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace VSTGUI {
namespace {

namespace fs = std::filesystem;

TEST(FileSelector, ScriptedBackendSeesTheRequestAndAnswers) {
  ScriptedFileSelector script;
  setFileSelectorBackend(&script);
  script.answer({"/luts/a.cube", "/luts/b.cube"}, 1);
  script.cancel();

  SharedPointer<CNewFileSelector> save(CNewFileSelector::create(nullptr, CNewFileSelector::kSelectSaveFile),
                                       false);
  save->setTitle("Export LUT");
  save->addFileExtension(CFileExtension("Cube LUT", "cube"));
  save->addFileExtension(CFileExtension("3DL LUT", "3dl"));
  save->setDefaultExtension(CFileExtension("Cube LUT", "cube"));
  ASSERT_TRUE(save->runModal());
  EXPECT_EQ(save->getNumSelectedFiles(), 1u);  // one file unless several are allowed
  EXPECT_STREQ(save->getSelectedFile(0), "/luts/a.cube");
  EXPECT_EQ(save->getSelectedFile(1), nullptr);
  ASSERT_NE(save->getSelectedFileExtension(), nullptr);
  EXPECT_EQ(save->getSelectedFileExtension()->getExtension(), "3dl");
  EXPECT_EQ(save->getSelectedFileTypeText(), "3DL LUT (*.3dl)");

  EXPECT_FALSE(save->runModal());
  EXPECT_EQ(save->getNumSelectedFiles(), 0u);
  EXPECT_EQ(save->getSelectedFileTypeText(), "");
  EXPECT_FALSE(save->runModal());  // nothing scripted: cancelled

  ASSERT_EQ(script.asked.size(), 3u);
  EXPECT_EQ(script.asked[0].style, CNewFileSelector::kSelectSaveFile);
  EXPECT_EQ(script.asked[0].title, "Export LUT");
  EXPECT_EQ(script.asked[0].extensions.size(), 2u);
  EXPECT_EQ(script.asked[0].defaultExtension, "cube");
  setFileSelectorBackend(nullptr);
}

// The text of the chosen file type: as the chooser lists it, a back-end's own text, or
// nothing when no type was reported.
TEST(FileSelector, ReportsTheTextOfTheChosenFileType) {
  struct Case {
    int index;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {{0, "", "Cube LUT (*.cube)"},
                        {1, "", "3DL LUT (*.3dl)"},
                        {-1, "", ""},
                        {7, "", ""},  // an index the dialog never offered
                        {-1, "LUT (*.3dl, *.cube)", "LUT (*.3dl, *.cube)"},
                        {0, "Cube files", "Cube files"}};
  ScriptedFileSelector script;
  setFileSelectorBackend(&script);
  for (const Case& c : cases) {
    script.answer({"/luts/graded"}, c.index, c.text);
    SharedPointer<CNewFileSelector> save(CNewFileSelector::create(nullptr, CNewFileSelector::kSelectSaveFile),
                                         false);
    save->addFileExtension(CFileExtension("Cube LUT", "cube"));
    save->addFileExtension(CFileExtension("3DL LUT", "3dl"));
    ASSERT_TRUE(save->runModal());
    EXPECT_EQ(save->getSelectedFileTypeText(), c.expected) << c.index << " " << c.text;
  }
  setFileSelectorBackend(nullptr);
}

// The built-in chooser in a headless frame, over a small folder.
struct Chooser : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("chooser_test_" + std::to_string(::getpid()));
  HeadlessView native{static_cast<int>(FileChooserView::kWidth), static_cast<int>(FileChooserView::kHeight)};
  CFrame* frame = nullptr;
  FileChooserView* chooser = nullptr;
  int answers = 0;
  bool chosen = false;
  FileSelectorResult result;

  void SetUp() override {
    fs::create_directories(dir / "looks");
    for (const char* name : {"b.cube", "A.CUBE", "c.3dl", ".hidden.cube", "notes.txt"})
      std::ofstream(dir / name) << "x";
  }
  void TearDown() override {
    if (frame) frame->close();
    fs::remove_all(dir);
  }
  void open(FileSelectorRequest::Style style, std::string saveName = "", std::string language = "",
            int defaultType = -1) {
    FileSelectorRequest request;
    request.style = style;
    request.title = language == "de" ? "LUT Laden" : "Load LUT";  // as the editor gives it
    request.initialDirectory = dir.string();
    request.defaultSaveName = saveName;
    request.language = language;
    request.extensions = {CFileExtension("Cube LUT", "cube"), CFileExtension("3DL LUT", "3dl")};
    if (defaultType >= 0)
      request.defaultExtension = &request.extensions[static_cast<std::size_t>(defaultType)];
    frame = new CFrame(CRect(0, 0, FileChooserView::kWidth, FileChooserView::kHeight), nullptr);
    ASSERT_TRUE(frame->open(&native));
    chooser = new FileChooserView(request, [this](bool ok, const FileSelectorResult& r) {
      ++answers;
      chosen = ok;
      result = r;
    });
    frame->addView(chooser);
  }
  void clickRow(std::size_t i, bool twice = false) {
    const CPoint p = chooser->rowRect(i).getCenter();
    native.click(p);
    if (twice) native.click(p, kLButton | kDoubleClick);
  }
  void clickButton(CControl* b) { native.click(b->getViewSize().getCenter()); }
};

// Opening starts on the entry for every given type, so no type hides behind another; each
// type can still be picked on its own.
TEST_F(Chooser, ListsFoldersThenFilesOfAllTypesFirstWithoutHiddenOnes) {
  open(FileSelectorRequest::kSelectFile);
  COptionMenu* menu = chooser->getFilterMenu();
  ASSERT_EQ(menu->getNbEntries(), 3);
  EXPECT_EQ(menu->getCurrentIndex(), 0);
  EXPECT_EQ(menu->getEntry(0)->getTitle(), "All supported types (*.cube, *.3dl)");
  EXPECT_EQ(menu->getEntry(1)->getTitle(), "Cube LUT (*.cube)");
  EXPECT_EQ(menu->getEntry(2)->getTitle(), "3DL LUT (*.3dl)");
  EXPECT_EQ(chooser->getEntries(), (std::vector<std::string>{"..", "looks/", "A.CUBE", "b.cube", "c.3dl"}));
  menu->setCurrent(1);
  chooser->valueChanged(menu);
  EXPECT_EQ(chooser->getEntries(), (std::vector<std::string>{"..", "looks/", "A.CUBE", "b.cube"}));
  menu->setCurrent(2);
  chooser->valueChanged(menu);
  EXPECT_EQ(chooser->getEntries(), (std::vector<std::string>{"..", "looks/", "c.3dl"}));
}

// Saving starts on the type its files get by default; without one, on the first type.
TEST_F(Chooser, SaveStartsOnTheDefaultType) {
  open(FileSelectorRequest::kSelectSaveFile, "", "", 1);
  EXPECT_EQ(chooser->getFilterMenu()->getCurrentIndex(), 2);
  EXPECT_EQ(chooser->getEntries(), (std::vector<std::string>{"..", "looks/", "c.3dl"}));
  frame->close();
  open(FileSelectorRequest::kSelectSaveFile);
  EXPECT_EQ(chooser->getFilterMenu()->getCurrentIndex(), 1);
  // A name typed under the entry for all types gets the first type's extension.
  chooser->getFilterMenu()->setCurrent(0);
  chooser->valueChanged(chooser->getFilterMenu());
  native.click(chooser->getNameField()->getViewSize().getCenter());
  native.type("graded");
  native.pressKey(VKEY_RETURN);
  ASSERT_EQ(answers, 1);
  EXPECT_EQ(result.files, std::vector<std::string>{(dir / "graded.cube").string()});
}

TEST_F(Chooser, OpenPicksAClickedFile) {
  open(FileSelectorRequest::kSelectFile);
  clickRow(3);
  EXPECT_EQ(chooser->getNameField()->getText(), "b.cube");
  clickButton(chooser->getOkButton());
  ASSERT_EQ(answers, 1);
  EXPECT_TRUE(chosen);
  EXPECT_EQ(result.files, std::vector<std::string>{(dir / "b.cube").string()});
  // Chosen under the entry for all types: no single type.
  EXPECT_EQ(result.selectedExtension, -1);
  EXPECT_EQ(result.selectedFileType, "All supported types (*.cube, *.3dl)");
}

TEST_F(Chooser, DoubleClickEntersFoldersAndGoesUp) {
  open(FileSelectorRequest::kSelectFile);
  clickRow(1, true);
  EXPECT_EQ(chooser->getDirectory(), (dir / "looks").string());
  EXPECT_EQ(chooser->getEntries(), std::vector<std::string>{".."});
  clickRow(0, true);
  EXPECT_EQ(chooser->getDirectory(), dir.string());
  EXPECT_EQ(answers, 0);
}

TEST_F(Chooser, OpenRefusesMissingFilesAndCancelAnswersOnce) {
  open(FileSelectorRequest::kSelectFile);
  native.click(chooser->getNameField()->getViewSize().getCenter());
  native.type("missing.cube");
  clickButton(chooser->getOkButton());
  EXPECT_EQ(answers, 0);
  native.pressKey(VKEY_ESCAPE);
  EXPECT_EQ(answers, 1);
  EXPECT_FALSE(chosen);
  clickButton(chooser->getCancelButton());
  EXPECT_EQ(answers, 1);
}

TEST_F(Chooser, SaveAddsTheTypesExtension) {
  open(FileSelectorRequest::kSelectSaveFile, "graded");
  chooser->getFilterMenu()->setCurrent(2);
  chooser->valueChanged(chooser->getFilterMenu());
  native.pressKey(VKEY_RETURN);
  ASSERT_EQ(answers, 1);
  EXPECT_EQ(result.files, std::vector<std::string>{(dir / "graded.3dl").string()});
  EXPECT_EQ(result.selectedExtension, 1);
  // The text the menu shows for the chosen type.
  EXPECT_EQ(result.selectedFileType, "3DL LUT (*.3dl)");
  EXPECT_EQ(chooser->getFilterMenu()->getEntry(2)->getTitle(), result.selectedFileType);
}

TEST_F(Chooser, SavingOverAnExistingFileAsksFirst) {
  open(FileSelectorRequest::kSelectSaveFile, "b");
  clickButton(chooser->getOkButton());
  ASSERT_TRUE(chooser->isAskingOverwrite());
  EXPECT_EQ(answers, 0);
  native.pressKey(VKEY_ESCAPE);  // keep the file: back to the chooser
  EXPECT_FALSE(chooser->isAskingOverwrite());
  EXPECT_EQ(answers, 0);

  clickButton(chooser->getOkButton());
  ASSERT_TRUE(chooser->isAskingOverwrite());
  CPoint replace = chooser->getReplaceButton()->getViewSize().getCenter();
  replace = replace + chooser->getReplaceButton()->getParentView()->getViewSize().getTopLeft();
  native.click(replace);
  ASSERT_EQ(answers, 1);
  EXPECT_TRUE(chosen);
  EXPECT_EQ(result.files, std::vector<std::string>{(dir / "b.cube").string()});
}

// Every text the chooser shows: labels and button titles, the question's among them.
std::set<std::string> textsOf(CViewContainer* container) {
  std::set<std::string> texts;
  for (uint32_t i = 0; i < container->getNbViews(); ++i) {
    CView* v = container->getView(i);
    if (auto* l = dynamic_cast<CTextLabel*>(v)) texts.insert(l->getText().getString());
    if (auto* b = dynamic_cast<CTextButton*>(v)) texts.insert(b->getTitle().getString());
    if (auto* c = dynamic_cast<CViewContainer*>(v)) texts.merge(textsOf(c));
  }
  return texts;
}

// The chooser's own words follow the request's language; the title is the caller's.
TEST_F(Chooser, SpeaksTheLanguageOfTheRequest) {
  struct Case {
    std::string language;
    FileSelectorRequest::Style style;
    std::vector<std::string> words;
    std::string allTypes;
  };
  const Case cases[] = {
      {"",
       FileSelectorRequest::kSelectFile,
       {"Open", "Cancel", "File name:", "Type:"},
       "All supported types (*.cube, *.3dl)"},
      {"en",
       FileSelectorRequest::kSelectSaveFile,
       {"Save", "Cancel", "File name:", "Type:"},
       "All supported types (*.cube, *.3dl)"},
      {"de",
       FileSelectorRequest::kSelectFile,
       {"Öffnen", "Abbrechen", "Dateiname:", "Typ:"},
       "Alle unterstützten Typen (*.cube, *.3dl)"},
      {"de",
       FileSelectorRequest::kSelectSaveFile,
       {"Sichern", "Abbrechen", "Dateiname:", "Typ:"},
       "Alle unterstützten Typen (*.cube, *.3dl)"},
  };
  for (const Case& c : cases) {
    open(c.style, "", c.language);
    const std::set<std::string> texts = textsOf(chooser);
    for (const std::string& word : c.words) EXPECT_TRUE(texts.count(word)) << c.language << ": " << word;
    EXPECT_TRUE(texts.count(c.language == "de" ? "LUT Laden" : "Load LUT"));
    EXPECT_EQ(chooser->getFilterMenu()->getEntry(0)->getTitle(), c.allTypes);
    frame->close();
    frame = nullptr;
  }
  // The overwrite question in German.
  open(FileSelectorRequest::kSelectSaveFile, "b", "de", 0);
  clickButton(chooser->getOkButton());
  ASSERT_TRUE(chooser->isAskingOverwrite());
  const std::set<std::string> texts = textsOf(chooser);
  EXPECT_TRUE(texts.count("\u201Eb.cube\u201C existiert bereits. Ersetzen?"));
  EXPECT_TRUE(texts.count("Ersetzen"));
  EXPECT_FALSE(texts.count("Replace"));
  EXPECT_FALSE(texts.count("Cancel"));
}

// A long folder scrolls with the scrollbar (dragged or its track clicked) as with the wheel,
// and the two agree.
TEST_F(Chooser, ScrollsWithTheScrollbarAndTheWheel) {
  for (int i = 0; i < 40; ++i) std::ofstream(dir / ("look" + std::to_string(100 + i) + ".cube")) << "x";
  open(FileSelectorRequest::kSelectFile);
  const std::size_t count = chooser->getEntries().size();
  ASSERT_EQ(count, 45u);
  const std::size_t rows = chooser->getVisibleRows();
  ASSERT_LT(rows, count);
  CScrollbar* bar = chooser->getScrollbar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(chooser->getFirstVisibleEntry(), 0u);
  const CRect scroller = bar->getScrollerRect();
  EXPECT_LT(scroller.getHeight(), bar->getHeight()) << "the scroller shows the visible part";

  // A click on the track below the scroller pages down.
  native.click(CPoint(bar->getViewSize().getCenter().x, bar->getViewSize().bottom - 3));
  const std::size_t paged = chooser->getFirstVisibleEntry();
  EXPECT_GT(paged, 0u);
  // Dragging the scroller to the end shows the last entry in the last row.
  const CPoint grip = bar->getScrollerRect().getCenter();
  native.drag(grip, CPoint(grip.x, bar->getViewSize().bottom + 40));
  EXPECT_EQ(chooser->getFirstVisibleEntry(), count - rows);
  EXPECT_FLOAT_EQ(bar->getValue(), 1.f);
  // The wheel moves the list and the scrollbar follows.
  const CPoint inList = chooser->rowRect(chooser->getFirstVisibleEntry()).getCenter();
  native.wheel(inList, 1.f);
  EXPECT_EQ(chooser->getFirstVisibleEntry(), count - rows - 3);
  EXPECT_NEAR(bar->getValue(), static_cast<float>(count - rows - 3) / static_cast<float>(count - rows), 1e-6);
  // A row clicked after scrolling is the row shown there.
  clickRow(count - 4);  // the last row shown
  EXPECT_EQ(chooser->getNameField()->getText(), "look136.cube");
  // A new folder starts at the top.
  chooser->enterDirectory((dir / "looks").string());
  EXPECT_EQ(chooser->getFirstVisibleEntry(), 0u);
  EXPECT_FLOAT_EQ(bar->getValue(), 0.f);
}

// Pictures of the chooser over a folder of mixed LUT files, in English and German, written
// next to the test program for a look.
TEST_F(Chooser, DrawsAMixedFolderInEnglishAndGerman) {
  for (const char* name :
       {"Film Look.cube", "Night.3dl", "Teal Orange.cube", "Grün Übergang.3dl", "Bleach.cube"})
    std::ofstream(dir / name) << "x";
  for (const std::string language : {"en", "de"}) {
    open(FileSelectorRequest::kSelectFile, "", language);
    const auto entries = chooser->getEntries();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const std::string& e) { return e.ends_with(".3dl"); }),
              3);
    EXPECT_EQ(
        std::count_if(entries.begin(), entries.end(),
                      [](const std::string& e) { return e.ends_with(".cube") || e.ends_with(".CUBE"); }),
        5);
    clickRow(4);
    native.renderAll();
    // The selected row is drawn highlighted, an unselected one not.
    const CPoint selected = chooser->rowRect(4).getCenter(), other = chooser->rowRect(6).getCenter();
    EXPECT_NE(native.pixel(static_cast<int>(selected.x + 150), static_cast<int>(selected.y)),
              native.pixel(static_cast<int>(other.x + 150), static_cast<int>(other.y)));
    EXPECT_TRUE(native.writePNG(std::string(SAMPLE_PNG_DIR) + "/file_chooser_" + language + ".png"));
    frame->close();
    frame = nullptr;
  }
}

// A dialog without a start folder opens where the last file of its style was chosen in this
// process: the open and the save style each remember their own; a folder that went away
// gives the home folder.
TEST_F(Chooser, OpensWhereTheLastFileOfItsStyleWasChosen) {
  const fs::path loads = dir / "loads", exports = dir / "exports";
  fs::create_directories(loads);
  fs::create_directories(exports);
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ScriptedFileSelector script;
  setFileSelectorBackend(&script);
  auto run = [](CNewFileSelector::Style style) {
    SharedPointer<CNewFileSelector> s(CNewFileSelector::create(nullptr, style), false);
    s->addFileExtension(CFileExtension("Cube LUT", "cube"));
    return s->runModal();
  };
  script.answer({(loads / "a.cube").string()});
  ASSERT_TRUE(run(CNewFileSelector::kSelectFile));
  script.answer({(exports / "mix.cube").string()});
  ASSERT_TRUE(run(CNewFileSelector::kSelectSaveFile));
  script.cancel();
  EXPECT_FALSE(run(CNewFileSelector::kSelectFile));  // a cancel changes nothing
  script.cancel();
  EXPECT_FALSE(run(CNewFileSelector::kSelectFile));
  script.cancel();
  EXPECT_FALSE(run(CNewFileSelector::kSelectSaveFile));
  ASSERT_EQ(script.asked.size(), 5u);
  EXPECT_EQ(script.asked[2].initialDirectory, loads.string());
  EXPECT_EQ(script.asked[3].initialDirectory, loads.string());
  EXPECT_EQ(script.asked[4].initialDirectory, exports.string());

  // A start folder the caller gives wins; the folder gone gives home.
  SharedPointer<CNewFileSelector> given(CNewFileSelector::create(nullptr, CNewFileSelector::kSelectFile),
                                        false);
  given->setInitialDirectory(dir.string());
  script.cancel();
  given->runModal();
  EXPECT_EQ(script.asked.back().initialDirectory, dir.string());
  fs::remove_all(loads);
  script.cancel();
  run(CNewFileSelector::kSelectFile);
  EXPECT_EQ(script.asked.back().initialDirectory, home);
  setFileSelectorBackend(nullptr);
}

}  // namespace
}  // namespace VSTGUI
