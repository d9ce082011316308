#include <vstgui/lib/cdrawcontext.h>
#include <vstgui/lib/cframe.h>
#include <vstgui/lib/controls/cbuttons.h>
#include <vstgui/lib/controls/coptionmenu.h>
#include <vstgui/lib/controls/ctextedit.h>
#include <vstgui/lib/platform/filechooser.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace VSTGUI {

namespace fs = std::filesystem;

namespace {
constexpr CCoord kRowHeight = 18;
const CColor kBack(47, 47, 47, 255);
const CColor kText(210, 210, 210, 255);
const CColor kField(38, 38, 38, 255);
const CColor kRim(99, 99, 99, 255);
const CColor kSelected(232, 160, 48, 255);

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool hasExtension(const std::string& name, const std::string& extension) {
  std::string tail = ".";
  tail += lower(extension);
  return name.size() > tail.size() && lower(name).compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

CTextButton* button(const CRect& r, IControlListener* listener, const char* title) {
  auto* b = new CTextButton(r, listener, -1, title, CTextButton::kKickStyle);
  return b;
}
}  // namespace

// The folder listing: one row per entry, a click selects, a double click opens.
class FileListView : public CView {
 public:
  FileListView(const CRect& size, FileChooserView* owner) : CView(size), owner(owner) {}
  void draw(CDrawContext* context) override {
    context->setDrawMode(kAliasing);
    context->setFillColor(kField);
    context->drawRect(size, kDrawFilled);
    context->setFont(kNormalFont);
    const auto visibleRows = static_cast<std::size_t>(getHeight() / kRowHeight);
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
  std::size_t rowAt(const CPoint& where) const {
    return first + static_cast<std::size_t>(std::floor((where.y - size.top) / kRowHeight));
  }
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
  bool onWheel(const CPoint&, const CMouseWheelAxis&, const float& distance, const CButtonState&) override {
    const auto visibleRows = static_cast<std::size_t>(getHeight() / kRowHeight);
    const std::size_t last = owner->entries.size() > visibleRows ? owner->entries.size() - visibleRows : 0;
    const long step = distance > 0 ? -3 : 3;
    first = static_cast<std::size_t>(
        std::clamp<long>(static_cast<long>(first) + step, 0, static_cast<long>(last)));
    invalid();
    return true;
  }
  std::size_t first = 0;
  std::size_t selected = static_cast<std::size_t>(-1);

 private:
  FileChooserView* owner;
};

FileChooserView::FileChooserView(const FileSelectorRequest& req,
                                 std::function<void(bool, const FileSelectorResult&)> done)
    : CViewContainer(CRect(0, 0, kWidth, kHeight)), request(req), done(std::move(done)) {
  // The request's default type points into the caller's list: keep our own copy's index.
  if (req.defaultExtension)
    for (std::size_t i = 0; i < req.extensions.size(); ++i)
      if (&req.extensions[i] == req.defaultExtension) request.defaultExtension = &request.extensions[i];
  setBackgroundColor(kBack);
  auto* title = new CTextLabel(CRect(10, 6, kWidth - 10, 26), request.title.c_str());
  title->setFont(kNormalFontBig);
  title->setFontColor(kText);
  title->setBackColor(kTransparentCColor);
  title->setFrameColor(kTransparentCColor);
  title->setHoriAlign(kLeftText);
  addView(title);
  pathLabel = new CTextLabel(CRect(10, 30, kWidth - 10, 48));
  pathLabel->setFontColor(CColor(150, 150, 150, 255));
  pathLabel->setBackColor(kTransparentCColor);
  pathLabel->setFrameColor(kTransparentCColor);
  pathLabel->setHoriAlign(kLeftText);
  addView(pathLabel);
  list = new FileListView(CRect(10, 52, kWidth - 10, 52 + 13 * kRowHeight), this);
  addView(list);
  nameField = new CTextEdit(CRect(10, 300, 330, 322), this, -1, request.defaultSaveName.c_str());
  nameField->setBackColor(kField);
  nameField->setFrameColor(kRim);
  nameField->setFontColor(kText);
  nameField->setHoriAlign(kLeftText);
  nameField->setTextInset(CPoint(4, 0));
  addView(nameField);
  filterMenu = new COptionMenu(CRect(340, 300, kWidth - 10, 322), this, -1);
  filterMenu->setBackColor(kField);
  filterMenu->setFrameColor(kRim);
  filterMenu->setFontColor(kText);
  for (const CFileExtension& e : request.extensions) filterMenu->addEntry(describeFileType(e));
  if (request.extensions.empty()) filterMenu->addEntry("All files");
  int current = 0;
  for (std::size_t i = 0; i < request.extensions.size(); ++i)
    if (&request.extensions[i] == request.defaultExtension) current = static_cast<int>(i);
  filterMenu->setCurrent(current);
  addView(filterMenu);
  cancelButton = button(CRect(kWidth - 200, 340, kWidth - 110, 366), this, "Cancel");
  addView(cancelButton);
  okButton = button(CRect(kWidth - 100, 340, kWidth - 10, 366), this,
                    request.style == FileSelectorRequest::kSelectSaveFile ? "Save" : "Open");
  addView(okButton);
  std::error_code ec;
  const std::string start =
      request.initialDirectory.empty() ? fs::current_path(ec).string() : request.initialDirectory;
  enterDirectory(start);
}

const CFileExtension* FileChooserView::currentFilter() const {
  const int index = filterMenu->getCurrentIndex(true);
  return index >= 0 && static_cast<std::size_t>(index) < request.extensions.size()
             ? &request.extensions[static_cast<std::size_t>(index)]
             : nullptr;
}

void FileChooserView::enterDirectory(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::path(path), ec);
  if (ec || !fs::is_directory(p, ec)) return;
  directory = p.string();
  refresh();
}

void FileChooserView::refresh() {
  std::vector<std::string> folders, files;
  std::error_code ec;
  const CFileExtension* filter = currentFilter();
  for (fs::directory_iterator it(directory, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code typeError;
    if (it->is_directory(typeError))
      folders.push_back(name + "/");
    else if (request.style != FileSelectorRequest::kSelectDirectory &&
             (!filter || hasExtension(name, filter->getExtension().getString())))
      files.push_back(name);
  }
  auto byName = [](const std::string& a, const std::string& b) { return lower(a) < lower(b); };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  entries.clear();
  if (fs::path(directory).has_parent_path() && fs::path(directory) != fs::path(directory).root_path())
    entries.push_back("..");
  entries.insert(entries.end(), folders.begin(), folders.end());
  entries.insert(entries.end(), files.begin(), files.end());
  list->first = 0;
  list->selected = static_cast<std::size_t>(-1);
  pathLabel->setText(directory);
  list->invalid();
  invalid();
}

std::vector<std::string> FileChooserView::getEntries() const { return entries; }

CRect FileChooserView::rowRect(std::size_t index) const {
  const CRect l = list->getViewSize();
  const CCoord top = l.top + (static_cast<CCoord>(index) - static_cast<CCoord>(list->first)) * kRowHeight;
  return CRect(l.left, top, l.right, top + kRowHeight).offset(getViewSize().left, getViewSize().top);
}

void FileChooserView::select(std::size_t index) {
  list->selected = index;
  const std::string& name = entries[index];
  if (name != ".." && name.back() != '/') nameField->setText(name);
  list->invalid();
}

void FileChooserView::activate(std::size_t index) {
  const std::string& name = entries[index];
  if (name == "..")
    enterDirectory(fs::path(directory).parent_path().string());
  else if (name.back() == '/')
    enterDirectory((fs::path(directory) / name.substr(0, name.size() - 1)).string());
  else
    confirm();
}

void FileChooserView::confirm() {
  if (question || finished) return;
  if (getFrame() && getFrame()->getFocusView() == nameField) getFrame()->setFocusView(nullptr);
  std::string name = nameField->getText().getString();
  if (name.empty()) return;
  fs::path path = name[0] == '/' ? fs::path(name) : fs::path(directory) / name;
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    enterDirectory(path.string());
    nameField->setText("");
    return;
  }
  if (request.style == FileSelectorRequest::kSelectSaveFile) {
    // A name without one of the offered extensions gets the chosen type's extension.
    const CFileExtension* type = currentFilter() ? currentFilter() : request.defaultExtension;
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

void FileChooserView::askOverwrite(const std::string& path) {
  pendingPath = path;
  question = new CViewContainer(CRect(60, 120, kWidth - 60, 250));
  question->setBackgroundColor(CColor(60, 60, 60, 255));
  std::string message = "\"";
  message += fs::path(path).filename().string();
  message += "\" already exists. Replace it?";
  auto* text = new CTextLabel(CRect(10, 14, question->getWidth() - 10, 64), message.c_str());
  text->setFontColor(kText);
  text->setBackColor(kTransparentCColor);
  text->setFrameColor(kTransparentCColor);
  question->addView(text);
  keepButton = button(CRect(question->getWidth() - 200, 84, question->getWidth() - 110, 110), this, "Cancel");
  replaceButton =
      button(CRect(question->getWidth() - 100, 84, question->getWidth() - 10, 110), this, "Replace");
  question->addView(keepButton);
  question->addView(replaceButton);
  addView(question);
  invalid();
}

void FileChooserView::closeQuestion() {
  CViewContainer* q = std::exchange(question, nullptr);
  replaceButton = keepButton = nullptr;
  removeView(q, true);
  invalid();
}

void FileChooserView::finish(bool chosen, const std::string& path) {
  if (finished) return;
  finished = true;
  FileSelectorResult result;
  if (chosen) {
    result.files.push_back(path);
    const CFileExtension* type = currentFilter();
    for (std::size_t i = 0; type && i < request.extensions.size(); ++i)
      if (&request.extensions[i] == type) result.selectedExtension = static_cast<int>(i);
    if (type) result.selectedFileType = describeFileType(*type);
  }
  done(chosen, result);
}

void FileChooserView::valueChanged(CControl* control) {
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

bool FileChooserView::attached(CView* parent) {
  if (!CViewContainer::attached(parent)) return false;
  if (getFrame()) getFrame()->registerKeyboardHook(this);
  return true;
}

bool FileChooserView::removed(CView* parent) {
  if (getFrame()) getFrame()->unregisterKeyboardHook(this);
  return CViewContainer::removed(parent);
}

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
