#include <vstgui/lib/cfileselector.h>
#include <vstgui/lib/cframe.h>
#include <vstgui/lib/controls/cbuttons.h>
#include <vstgui/lib/controls/coptionmenu.h>
#include <vstgui/lib/controls/ctextedit.h>
#include <vstgui/lib/platform/filechooser.h>
#include <vstgui/lib/platform/headless.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
  void open(FileSelectorRequest::Style style, std::string saveName = "") {
    FileSelectorRequest request;
    request.style = style;
    request.title = "Load LUT";
    request.initialDirectory = dir.string();
    request.defaultSaveName = saveName;
    request.extensions = {CFileExtension("Cube LUT", "cube"), CFileExtension("3DL LUT", "3dl")};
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

TEST_F(Chooser, ListsFoldersThenFilesOfTheChosenTypeWithoutHiddenOnes) {
  open(FileSelectorRequest::kSelectFile);
  EXPECT_EQ(chooser->getEntries(), (std::vector<std::string>{"..", "looks/", "A.CUBE", "b.cube"}));
  chooser->getFilterMenu()->setCurrent(1);
  chooser->valueChanged(chooser->getFilterMenu());
  EXPECT_EQ(chooser->getEntries(), (std::vector<std::string>{"..", "looks/", "c.3dl"}));
}

TEST_F(Chooser, OpenPicksAClickedFile) {
  open(FileSelectorRequest::kSelectFile);
  clickRow(3);
  EXPECT_EQ(chooser->getNameField()->getText(), "b.cube");
  clickButton(chooser->getOkButton());
  ASSERT_EQ(answers, 1);
  EXPECT_TRUE(chosen);
  EXPECT_EQ(result.files, std::vector<std::string>{(dir / "b.cube").string()});
  EXPECT_EQ(result.selectedExtension, 0);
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
  chooser->getFilterMenu()->setCurrent(1);
  chooser->valueChanged(chooser->getFilterMenu());
  native.pressKey(VKEY_RETURN);
  ASSERT_EQ(answers, 1);
  EXPECT_EQ(result.files, std::vector<std::string>{(dir / "graded.3dl").string()});
  EXPECT_EQ(result.selectedExtension, 1);
  // The text the menu shows for the chosen type.
  EXPECT_EQ(result.selectedFileType, "3DL LUT (*.3dl)");
  EXPECT_EQ(chooser->getFilterMenu()->getEntry(1)->getTitle(), result.selectedFileType);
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

}  // namespace
}  // namespace VSTGUI
