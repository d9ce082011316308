/*
 * Builds a built-in file chooser as a view container: a title, the current folder's path, a
 * scrollable list of the folder's entries, a name field, a file-type menu and Cancel and Open or
 * Save buttons. The constructor copies the request, lays out the views and enters the start
 * folder. refresh rebuilds the entries from the folder and the chosen type, and scrollTo keeps the
 * list's top row and the scrollbar in step. Clicks, keys and control changes all lead to confirm
 * or finish; confirm may raise an overwrite question first, and finish reports through the done
 * callback once, guarded by the finished flag.
 */
#include <vstgui/lib/cdrawcontext.h>
#include <vstgui/lib/cframe.h>
#include <vstgui/lib/controls/cbuttons.h>
#include <vstgui/lib/controls/coptionmenu.h>
#include <vstgui/lib/controls/cscrollbar.h>
#include <vstgui/lib/controls/ctextedit.h>
#include <vstgui/lib/platform/filechooser.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace VSTGUI {

namespace fs = std::filesystem;

namespace {
// One row height serves both drawing and hit testing; twelve rows make the list 216 points tall,
// from 52 down to 268.
constexpr CCoord kRowHeight = 18;
constexpr CCoord kListTop = 52;
constexpr std::size_t kListRows = 12;
constexpr CCoord kScrollbarWidth = 14;
const CColor kBack(47, 47, 47, 255);
const CColor kText(210, 210, 210, 255);
const CColor kField(38, 38, 38, 255);
const CColor kRim(99, 99, 99, 255);
const CColor kSelected(232, 160, 48, 255);

// Folds byte by byte through unsigned char, so bytes that the C locale's tolower does not change
// stay as they are.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Case-insensitive, and the name must be longer than the dot and extension: "Song.WAV" matches
// "wav" (tail ".wav" compared from offset 4 of "song.wav"), while ".wav" alone does not.
bool hasExtension(const std::string& name, const std::string& extension) {
  std::string tail = ".";
  tail += lower(extension);
  return name.size() > tail.size() && lower(name).compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

// Tag -1 for every button: valueChanged tells them apart by pointer, not by tag.
CTextButton* button(const CRect& r, IControlListener* listener, const std::string& title) {
  auto* b = new CTextButton(r, listener, -1, title.c_str(), CTextButton::kKickStyle);
  return b;
}

// Transparent back and frame, so only the text shows on whatever lies behind it.
CTextLabel* label(const CRect& r, const std::string& text, const CColor& color) {
  auto* l = new CTextLabel(r, text.c_str());
  l->setFontColor(color);
  l->setBackColor(kTransparentCColor);
  l->setFrameColor(kTransparentCColor);
  l->setHoriAlign(kLeftText);
  return l;
}

// The toolkit's own words in its language: the chooser's and the file-type list's (which layer owns
// which of the texts a user reads: docs/texts.md).
struct Words {
  // The overwrite question is existsBefore, then the file's name, then existsAfter;
  // allSupportedTypes is followed by the patterns and a closing parenthesis.
  const char* open;
  const char* save;
  const char* cancel;
  const char* replace;
  const char* fileName;
  const char* type;
  const char* allFiles;
  const char* existsBefore;  // before the file's name in the overwrite question
  const char* existsAfter;
  const char* allSupportedTypes;  // before the list of the types' patterns
};
const Words kEnglish{"Open",      "Save",       "Cancel",
                     "Replace",   "File name:", "Type:",
                     "All files", "\u201C",     "\u201D already exists. Replace it?", "All supported types ("};
const Words kGerman{"Öffnen",       "Sichern",    "Abbrechen",
                    "Ersetzen",     "Dateiname:", "Typ:",
                    "Alle Dateien", "\u201E",     "\u201C existiert bereits. Ersetzen?", "Alle unterstützten Typen ("};
// Only "de" selects German; every other language, the empty one included, gets English.
const Words& wordsFor(const std::string& language) { return language == "de" ? kGerman : kEnglish; }
}  // namespace

// For wav and aif in English: "All supported types (*.wav, *.aif)".
std::string describeAllFileTypes(const std::vector<CFileExtension>& extensions, const std::string& language) {
  std::string text = wordsFor(language).allSupportedTypes;
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    if (i > 0) text += ", ";
    text += "*." + extensions[i].getExtension().getString();
  }
  return text + ")";
}

// The folder listing: one row per entry, a click selects, a double click opens.
class FileListView : public CView {
 public:
  FileListView(const CRect& size, FileChooserView* owner) : CView(size), owner(owner) {}
  // Draws rows from first onward, as many as fit: 216 / 18 gives 12. Rows past the last entry stay
  // the plain field colour.
  void draw(CDrawContext* context) override {
    context->setDrawMode(kAliasing);
    context->setFillColor(kField);
    context->drawRect(size, kDrawFilled);
    context->setFont(kNormalFont);
    const auto visibleRows = static_cast<std::size_t>(getHeight() / kRowHeight);
    // Row rectangles are measured from size, the view's own rectangle in its parent's coordinates.
    for (std::size_t row = 0; row < visibleRows && first + row < owner->entries.size(); ++row) {
      const std::size_t index = first + row;
      const CRect r(size.left, size.top + row * kRowHeight, size.right, size.top + (row + 1) * kRowHeight);
      if (index == selected) {
        context->setFillColor(kSelected);
        context->drawRect(r, kDrawFilled);
      }
      context->setFontColor(index == selected ? kBlackCColor : kText);
      context->drawString(owner->entries[index], CRect(r).inset(6, 0), kLeftText, true);
    }
    context->setFrameColor(kRim);
    context->setLineWidth(1);
    context->drawRect(size, kDrawStroked);
    setDirty(false);
  }
  // Can return an index past the entries; onMouseDown checks it. A click 40 points below the top
  // with first at 5 gives floor(40 / 18) = 2, so index 7.
  std::size_t rowAt(const CPoint& where) const {
    return first + static_cast<std::size_t>(std::floor((where.y - size.top) / kRowHeight));
  }
  // A double click opens only the row that is already selected; the first click of the pair
  // selects it. A click below the last entry is consumed and changes nothing.
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override {
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    const std::size_t index = rowAt(where);
    if (index >= owner->entries.size()) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (buttons.isDoubleClick() && index == selected)
      owner->activate(index);
    else
      owner->select(index);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  // Three rows per wheel step, whatever the distance; scrollTo clamps the result, so scrolling up
  // from the top stays at 0.
  bool onWheel(const CPoint&, const CMouseWheelAxis&, const float& distance, const CButtonState&) override {
    owner->scrollTo(static_cast<long>(first) + (distance > 0 ? -3 : 3));
    return true;
  }
  // first is the entry shown in the top row; selected equal to the largest size_t means no
  // selection, as no entry index can reach it.
  std::size_t first = 0;
  std::size_t selected = static_cast<std::size_t>(-1);

 private:
  FileChooserView* owner;
};

// The request is copied, so later changes to the caller's request do not reach the chooser.
FileChooserView::FileChooserView(const FileSelectorRequest& req,
                                 std::function<void(bool, const FileSelectorResult&)> done)
    : CViewContainer(CRect(0, 0, kWidth, kHeight)), request(req), done(std::move(done)) {
  // The request's default type points into the caller's list: keep our own copy's index.
  if (req.defaultExtension)
    for (std::size_t i = 0; i < req.extensions.size(); ++i)
      if (&req.extensions[i] == req.defaultExtension) request.defaultExtension = &request.extensions[i];
  setBackgroundColor(kBack);
  const Words& words = wordsFor(request.language);
  auto* title = label(CRect(10, 6, kWidth - 10, 26), request.title, kText);
  title->setFont(kNormalFontBig);
  addView(title);
  pathLabel = label(CRect(10, 30, kWidth - 10, 48), "", CColor(150, 150, 150, 255));
  addView(pathLabel);
  // listBottom = 52 + 12 * 18 = 268; the scrollbar takes the last 14 points left of the right
  // margin.
  const CCoord listBottom = kListTop + kListRows * kRowHeight;
  list = new FileListView(CRect(10, kListTop, kWidth - 10 - kScrollbarWidth, listBottom), this);
  addView(list);
  // Its scroll size starts as a single page; scrollTo sets it to the whole list's height once
  // entries exist.
  scrollbar = new CScrollbar(CRect(kWidth - 10 - kScrollbarWidth, kListTop, kWidth - 10, listBottom), this,
                             -1, CScrollbar::kVertical, CRect(0, 0, kScrollbarWidth, listBottom - kListTop));
  scrollbar->setBackgroundColor(kField);
  scrollbar->setFrameColor(kRim);
  scrollbar->setScrollerColor(CColor(120, 120, 120, 255));
  addView(scrollbar);
  // labelTop 274 and fieldTop 292; the fields end at 314, above the buttons at 340.
  const CCoord labelTop = listBottom + 6, fieldTop = labelTop + 18;
  addView(label(CRect(10, labelTop, 230, labelTop + 16), words.fileName, kText));
  addView(label(CRect(240, labelTop, kWidth - 10, labelTop + 16), words.type, kText));
  nameField =
      new CTextEdit(CRect(10, fieldTop, 230, fieldTop + 22), this, -1, request.defaultSaveName.c_str());
  nameField->setBackColor(kField);
  nameField->setFrameColor(kRim);
  nameField->setFontColor(kText);
  nameField->setHoriAlign(kLeftText);
  nameField->setTextInset(CPoint(4, 0));
  addView(nameField);
  filterMenu = new COptionMenu(CRect(240, fieldTop, kWidth - 10, fieldTop + 22), this, -1);
  filterMenu->setBackColor(kField);
  filterMenu->setFrameColor(kRim);
  filterMenu->setFontColor(kText);
  // With the all-types entry, menu index 0 is that entry and every type sits one index later;
  // currentType subtracts the shift again.
  allTypesEntry = offersAllFileTypes(request.extensions);
  if (allTypesEntry) filterMenu->addEntry(describeAllFileTypes(request.extensions, request.language));
  for (const CFileExtension& e : request.extensions) filterMenu->addEntry(describeFileType(e));
  // Without extensions the menu holds only "All files", and every file is listed.
  if (request.extensions.empty()) filterMenu->addEntry(words.allFiles);
  // Opening starts on all the types together; saving on the type its files get by default.
  // (without a default, the first type).
  int current = 0;
  // Saving with the all-types entry and the second extension as default: current = 1 + 1 = 2.
  // Opening with that entry stays at 0; opening without it takes the default's index, or 0.
  if (request.style == FileSelectorRequest::kSelectSaveFile || !allTypesEntry) {
    current = allTypesEntry && request.style == FileSelectorRequest::kSelectSaveFile ? 1 : 0;
    for (std::size_t i = 0; i < request.extensions.size(); ++i)
      if (&request.extensions[i] == request.defaultExtension)
        current = static_cast<int>(i) + (allTypesEntry ? 1 : 0);
  }
  filterMenu->setCurrent(current);
  addView(filterMenu);
  cancelButton = button(CRect(kWidth - 200, 340, kWidth - 110, 366), this, words.cancel);
  addView(cancelButton);
  okButton = button(CRect(kWidth - 100, 340, kWidth - 10, 366), this,
                    request.style == FileSelectorRequest::kSelectSaveFile ? words.save : words.open);
  addView(okButton);
  std::error_code ec;
  // An empty start folder means the process's current folder; enterDirectory ignores a path that
  // is no folder, so the list then stays empty.
  const std::string start =
      request.initialDirectory.empty() ? fs::current_path(ec).string() : request.initialDirectory;
  enterDirectory(start);
}

// With the all-types entry, menu index 2 gives type 1 and index 0 gives -1; -1 also stands for the
// lone "All files" entry.
int FileChooserView::currentType() const {
  const int index = filterMenu->getCurrentIndex(true) - (allTypesEntry ? 1 : 0);
  return index >= 0 && static_cast<std::size_t>(index) < request.extensions.size() ? index : -1;
}

const CFileExtension* FileChooserView::currentFilter() const {
  const int type = currentType();
  return type >= 0 ? &request.extensions[static_cast<std::size_t>(type)] : nullptr;
}

// A chosen type lists only its extension; all types together list any of them; no extensions list
// every file.
bool FileChooserView::listed(const std::string& fileName) const {
  if (const CFileExtension* type = currentFilter())
    return hasExtension(fileName, type->getExtension().getString());
  if (request.extensions.empty()) return true;
  return std::any_of(request.extensions.begin(), request.extensions.end(), [&](const CFileExtension& e) {
    return hasExtension(fileName, e.getExtension().getString());
  });
}

std::size_t FileChooserView::getVisibleRows() const {
  return static_cast<std::size_t>(list->getHeight() / kRowHeight);
}

std::size_t FileChooserView::getFirstVisibleEntry() const { return list->first; }

// last is the top index of the final full page: 30 entries and 12 rows give 18, so scrollTo(25)
// lands on 18 with scrollbar value 1, and scrollTo(-3) on 0.
void FileChooserView::scrollTo(long first) {
  const std::size_t rows = getVisibleRows();
  const std::size_t last = entries.size() > rows ? entries.size() - rows : 0;
  list->first = static_cast<std::size_t>(std::clamp<long>(first, 0, static_cast<long>(last)));
  scrollbar->setScrollSize(CRect(0, 0, kScrollbarWidth, static_cast<CCoord>(entries.size()) * kRowHeight));
  scrollbar->setValue(last > 0 ? static_cast<float>(list->first) / static_cast<float>(last) : 0.f);
  scrollbar->onVisualChange();
  scrollbar->invalid();
  list->invalid();
}

// weakly_canonical resolves ".." and links of the existing part; on an error or a path that is no
// folder, the current listing stays.
void FileChooserView::enterDirectory(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::path(path), ec);
  if (ec || !fs::is_directory(p, ec)) return;
  directory = p.string();
  refresh();
}

// Names starting with a dot are hidden. Folders get a trailing slash, which select and activate
// use to tell them from files. An iteration error ends the listing with what was read so far. In
// folder mode no files are listed.
void FileChooserView::refresh() {
  std::vector<std::string> folders, files;
  std::error_code ec;
  for (fs::directory_iterator it(directory, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code typeError;
    if (it->is_directory(typeError))
      folders.push_back(name + "/");
    else if (request.style != FileSelectorRequest::kSelectDirectory && listed(name))
      files.push_back(name);
  }
  // Folders come before files, each group sorted without regard to case.
  auto byName = [](const std::string& a, const std::string& b) { return lower(a) < lower(b); };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  entries.clear();
  // The root's parent is itself, so only the comparison with the root path keeps ".." off there.
  if (fs::path(directory).has_parent_path() && fs::path(directory) != fs::path(directory).root_path())
    entries.push_back("..");
  entries.insert(entries.end(), folders.begin(), folders.end());
  entries.insert(entries.end(), files.begin(), files.end());
  // A new listing drops the selection and starts at its top.
  list->selected = static_cast<std::size_t>(-1);
  scrollTo(0);
  pathLabel->setText(directory);
  list->invalid();
  invalid();
}

std::vector<std::string> FileChooserView::getEntries() const { return entries; }

// The rectangle is in the parent's coordinates of the chooser; with first at 5, index 7 starts at
// 52 + 2 * 18 = 88 plus the chooser's own offset.
CRect FileChooserView::rowRect(std::size_t index) const {
  const CRect l = list->getViewSize();
  const CCoord top = l.top + (static_cast<CCoord>(index) - static_cast<CCoord>(list->first)) * kRowHeight;
  return CRect(l.left, top, l.right, top + kRowHeight).offset(getViewSize().left, getViewSize().top);
}

// Only a file's name goes into the name field; selecting a folder or ".." leaves what was typed.
void FileChooserView::select(std::size_t index) {
  list->selected = index;
  const std::string& name = entries[index];
  if (name != ".." && name.back() != '/') nameField->setText(name);
  list->invalid();
}

// A file goes through confirm, which reads the name field that the first click of the double click
// filled.
void FileChooserView::activate(std::size_t index) {
  const std::string& name = entries[index];
  if (name == "..")
    enterDirectory(fs::path(directory).parent_path().string());
  else if (name.back() == '/')
    enterDirectory((fs::path(directory) / name.substr(0, name.size() - 1)).string());
  else
    confirm();
}

// Nothing happens while the overwrite question is open or after finish. Taking the focus off the
// name field ends its editing before getText reads it.
void FileChooserView::confirm() {
  if (question || finished) return;
  if (getFrame() && getFrame()->getFocusView() == nameField) getFrame()->setFocusView(nullptr);
  std::string name = nameField->getText().getString();
  if (name.empty()) return;
  // A name starting with a slash is taken as it is; any other is taken inside the shown folder. A
  // folder's name enters it and empties the field.
  fs::path path = name[0] == '/' ? fs::path(name) : fs::path(directory) / name;
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    enterDirectory(path.string());
    nameField->setText("");
    return;
  }
  // With wav chosen, "take" becomes "take.wav"; "take.AIF" stays as it is when aif is among the
  // offered types. An existing file raises the question instead of finishing.
  if (request.style == FileSelectorRequest::kSelectSaveFile) {
    // A name without one of the offered extensions gets the chosen type's extension.
    // Under the entry for all types: the default type, else the first.
    const CFileExtension* type = currentFilter() ? currentFilter() : request.defaultExtension;
    if (!type && !request.extensions.empty()) type = &request.extensions.front();
    bool known = false;
    for (const CFileExtension& e : request.extensions)
      known = known || hasExtension(path.filename().string(), e.getExtension().getString());
    if (type && !known) path += "." + type->getExtension().getString();
    if (fs::exists(path, ec)) {
      askOverwrite(path.string());
      return;
    }
  } else if (!fs::is_regular_file(path, ec)) {
    return;
  }
  finish(true, path.string());
}

// pendingPath keeps the full path until Replace is pressed; while question is set, confirm does
// nothing.
void FileChooserView::askOverwrite(const std::string& path) {
  pendingPath = path;
  question = new CViewContainer(CRect(60, 120, kWidth - 60, 250));
  question->setBackgroundColor(CColor(60, 60, 60, 255));
  const Words& words = wordsFor(request.language);
  std::string message = words.existsBefore;
  message += fs::path(path).filename().string();
  message += words.existsAfter;
  auto* text = new CTextLabel(CRect(10, 14, question->getWidth() - 10, 64), message.c_str());
  text->setFontColor(kText);
  text->setBackColor(kTransparentCColor);
  text->setFrameColor(kTransparentCColor);
  question->addView(text);
  keepButton =
      button(CRect(question->getWidth() - 200, 84, question->getWidth() - 110, 110), this, words.cancel);
  replaceButton =
      button(CRect(question->getWidth() - 100, 84, question->getWidth() - 10, 110), this, words.replace);
  question->addView(keepButton);
  question->addView(replaceButton);
  addView(question);
  invalid();
}

// The button pointers are cleared along with question, so valueChanged can no longer match them
// once the overlay is removed.
void FileChooserView::closeQuestion() {
  CViewContainer* q = std::exchange(question, nullptr);
  replaceButton = keepButton = nullptr;
  removeView(q, true);
  invalid();
}

// finished makes done run once, even when Escape follows a click. A cancel reports an empty
// result; selectedExtension is -1 under the all-types entry, and selectedFileType is the menu
// entry's title.
void FileChooserView::finish(bool chosen, const std::string& path) {
  if (finished) return;
  finished = true;
  FileSelectorResult result;
  if (chosen) {
    result.files.push_back(path);
    result.selectedExtension = currentType();
    if (!request.extensions.empty())
      if (const CMenuItem* entry = filterMenu->getCurrent())
        result.selectedFileType = entry->getTitle().getString();
  }
  done(chosen, result);
}

void FileChooserView::valueChanged(CControl* control) {
  if (control == scrollbar) {
    const std::size_t rows = getVisibleRows();
    const std::size_t last = entries.size() > rows ? entries.size() - rows : 0;
    // The scrollbar's 0 to 1 maps onto 0 to last: 0.5 with last at 18 gives row 9.
    list->first = static_cast<std::size_t>(std::lround(scrollbar->getValue() * static_cast<float>(last)));
    list->invalid();
    return;
  }
  // Buttons act only on a value of at least 0.5; the menu and the name field pass on every change,
  // and the name field's changes reach no branch below.
  if (control->getValue() < 0.5f && control != filterMenu && control != nameField) return;
  if (control == okButton) {
    confirm();
  } else if (control == cancelButton) {
    finish(false, {});
  } else if (control == replaceButton) {
    const std::string path = pendingPath;
    closeQuestion();
    finish(true, path);
  } else if (control == keepButton) {
    closeQuestion();
  } else if (control == filterMenu) {
    refresh();
  }
}

// The keyboard hook lets onKeyDown see Escape and Return before the focused view.
bool FileChooserView::attached(CView* parent) {
  if (!CViewContainer::attached(parent)) return false;
  if (getFrame()) getFrame()->registerKeyboardHook(this);
  return true;
}

bool FileChooserView::removed(CView* parent) {
  // The hook is removed before the base class detaches, while getFrame still gives the frame.
  if (getFrame()) getFrame()->unregisterKeyboardHook(this);
  return CViewContainer::removed(parent);
}

// Escape closes an open question, or else cancels; Return and Enter confirm, which does nothing
// while a question is open. -1 leaves every other key to the frame.
int32_t FileChooserView::onKeyDown(const VstKeyCode& keyCode, CFrame*) {
  if (keyCode.virt == VKEY_ESCAPE) {
    question ? closeQuestion() : finish(false, {});
    return 1;
  }
  if (keyCode.virt == VKEY_RETURN || keyCode.virt == VKEY_ENTER) {
    confirm();
    return 1;
  }
  return -1;
}

}  // namespace VSTGUI
