// The built-in open / save chooser: a folder listing with a scrollbar, the request's file
// types (with an entry for all of them first when there are several: the open style starts
// on it, the save style on its default type), a name field, and an overwrite question before
// an existing file is chosen for saving. Its own words follow the request's language. It is
// a view tree, so it runs in a window of its own or, for tests, in a headless view.
#pragma once

#include <vstgui/lib/cfileselector.h>
#include <vstgui/lib/cframe.h>
#include <vstgui/lib/controls/ccontrol.h>
#include <vstgui/lib/cviewcontainer.h>

#include <functional>
#include <string>
#include <vector>

namespace VSTGUI {

class CTextButton;
class CTextEdit;
class CTextLabel;
class COptionMenu;
class CScrollbar;
class FileListView;

// The chooser's view tree.
class FileChooserView : public CViewContainer, public IControlListener, public IKeyboardHook {
 public:
  static constexpr CCoord kWidth = 520;
  static constexpr CCoord kHeight = 380;
  // done is called once: with true and the result when a file was chosen, else false.
  FileChooserView(const FileSelectorRequest& request,
                  std::function<void(bool chosen, const FileSelectorResult& result)> done);

  void enterDirectory(const std::string& path);
  const std::string& getDirectory() const { return directory; }
  // Names listed now: "..", folders with a trailing "/", then the files of the chosen type
  // (of every type of the request under the entry for all of them).
  std::vector<std::string> getEntries() const;
  // The list's scrollbar and the index of the first entry it shows.
  CScrollbar* getScrollbar() const { return scrollbar; }
  std::size_t getFirstVisibleEntry() const;
  std::size_t getVisibleRows() const;
  CTextEdit* getNameField() const { return nameField; }
  COptionMenu* getFilterMenu() const { return filterMenu; }
  CTextButton* getOkButton() const { return okButton; }
  CTextButton* getCancelButton() const { return cancelButton; }
  bool isAskingOverwrite() const { return question != nullptr; }
  CTextButton* getReplaceButton() const { return replaceButton; }
  // The list's row rectangle of an entry (frame coordinates when the chooser sits at 0, 0).
  CRect rowRect(std::size_t index) const;

  void valueChanged(CControl* control) override;
  using CViewContainer::onKeyDown;
  using CViewContainer::onKeyUp;
  // Enter chooses, Escape cancels (or leaves the overwrite question), whatever has focus.
  int32_t onKeyDown(const VstKeyCode& code, CFrame* frame) override;
  int32_t onKeyUp(const VstKeyCode&, CFrame*) override { return -1; }
  bool attached(CView* parent) override;
  bool removed(CView* parent) override;

 private:
  friend class FileListView;
  void refresh();
  void activate(std::size_t index);
  void select(std::size_t index);
  void confirm();
  void askOverwrite(const std::string& path);
  void closeQuestion();
  void finish(bool chosen, const std::string& path);
  const CFileExtension* currentFilter() const;
  // The request's type chosen in the menu; -1 for the entry of all types (or none).
  int currentType() const;
  bool listed(const std::string& fileName) const;
  void scrollTo(long first);

  FileSelectorRequest request;
  std::function<void(bool, const FileSelectorResult&)> done;
  std::string directory;
  std::vector<std::string> entries;
  std::string pendingPath;
  FileListView* list = nullptr;
  CScrollbar* scrollbar = nullptr;
  bool allTypesEntry = false;
  CTextLabel* pathLabel = nullptr;
  CTextEdit* nameField = nullptr;
  COptionMenu* filterMenu = nullptr;
  CTextButton* okButton = nullptr;
  CTextButton* cancelButton = nullptr;
  CViewContainer* question = nullptr;
  CTextButton* replaceButton = nullptr;
  CTextButton* keepButton = nullptr;
  bool finished = false;
};

}  // namespace VSTGUI
