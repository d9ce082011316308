// Open and save dialogs: file-type filters, a default extension, an overwrite question.
// runModal asks the installed back-end (tests script one); else, on a display, the desktop's
// own dialog program (kdialog on KDE, zenity otherwise) run as a child process; else the
// built-in chooser in a window of its own; else (no display) returns false. A dialog without
// a start folder opens in the folder of the last file chosen in this process with the same
// style (open and save remember their own), else in the home folder.
#pragma once

#include <vstgui/lib/vstguibase.h>

#include <functional>
#include <string>
#include <vector>

namespace VSTGUI {

class CFrame;

// One file type of a dialog: description and extension.
class CFileExtension {
 public:
  CFileExtension(const UTF8String& description, const UTF8String& extension, const UTF8String& mimeType = "",
                 int32_t macType = 0, const UTF8String& uti = "")
      : description(description), extension(extension), mimeType(mimeType), uti(uti), macType(macType) {}
  const UTF8String& getDescription() const { return description; }
  const UTF8String& getExtension() const { return extension; }
  const UTF8String& getMimeType() const { return mimeType; }
  const UTF8String& getUTI() const { return uti; }
  int32_t getMacType() const { return macType; }
  bool operator==(const CFileExtension& o) const {
    return description == o.description && extension == o.extension;
  }

 private:
  UTF8String description, extension, mimeType, uti;
  int32_t macType;
};

// What a dialog asks and what it answered.
struct FileSelectorRequest {
  enum Style { kSelectFile, kSelectSaveFile, kSelectDirectory } style = kSelectFile;
  std::string title;
  std::string initialDirectory;
  std::string defaultSaveName;
  std::vector<CFileExtension> extensions;
  const CFileExtension* defaultExtension = nullptr;  // one of extensions, or null
  bool allowMultiple = false;
  // The language of the dialog's own words (buttons, labels, the "all types" entry): "de"
  // German, anything else English.
  std::string language;
};
struct FileSelectorResult {
  std::vector<std::string> files;
  int selectedExtension = -1;  // index into the request's extensions
  // The chosen file type's text as the dialog lists it ("Cube LUT (*.cube)"); empty when
  // the dialog reports none.
  std::string selectedFileType;
};

// How the built-in chooser lists a file type: "<description> (*.<extension>)".
std::string describeFileType(const CFileExtension& extension);
// The entry that lists every file of all the given types at once, in the language ("de" or
// English): "All supported types (*.3dl, *.cube)".
std::string describeAllFileTypes(const std::vector<CFileExtension>& extensions, const std::string& language);
// Whether a dialog of these types offers the entry for all of them (two types or more).
inline bool offersAllFileTypes(const std::vector<CFileExtension>& extensions) {
  return extensions.size() > 1;
}

// Runs one dialog; false when it was cancelled or could not be shown.
class FileSelectorBackend {
 public:
  virtual ~FileSelectorBackend() = default;
  virtual bool run(const FileSelectorRequest& request, FileSelectorResult& result) = 0;
};

// Installs the back-end for every dialog (not owned); null returns to the built-in chooser.
void setFileSelectorBackend(FileSelectorBackend* backend);

// An open or save dialog.
class CNewFileSelector : public CBaseObject {
 public:
  using Style = FileSelectorRequest::Style;
  static constexpr Style kSelectFile = FileSelectorRequest::kSelectFile;
  static constexpr Style kSelectSaveFile = FileSelectorRequest::kSelectSaveFile;
  static constexpr Style kSelectDirectory = FileSelectorRequest::kSelectDirectory;

  static CNewFileSelector* create(CFrame* parent = nullptr, Style style = kSelectFile);

  bool runModal();
  void setTitle(const UTF8String& title) { request.title = title.getString(); }
  void setInitialDirectory(const UTF8String& dir) { request.initialDirectory = dir.getString(); }
  void setDefaultSaveName(const UTF8String& name) { request.defaultSaveName = name.getString(); }
  void setDefaultExtension(const CFileExtension& extension);
  void setAllowMultiFileSelection(bool state) { request.allowMultiple = state; }
  // The language of the dialog's own words: "de" German, anything else English.
  void setLanguage(const UTF8String& language) { request.language = language.getString(); }
  void addFileExtension(const CFileExtension& extension);
  uint32_t getNumSelectedFiles() const { return static_cast<uint32_t>(result.files.size()); }
  UTF8StringPtr getSelectedFile(uint32_t index) const;
  // The file type chosen in the dialog; null when it reported none.
  const CFileExtension* getSelectedFileExtension() const;
  // The text of the file type chosen in the dialog; empty when it reported none.
  UTF8String getSelectedFileTypeText() const { return result.selectedFileType; }

 private:
  CNewFileSelector(CFrame* parent, Style style);
  CFrame* parent;
  FileSelectorRequest request;
  FileSelectorResult result;
  int defaultIndex = -1;
};

// A back-end for tests: answers the queued replies in order (a reply without files is a
// cancel) and keeps every request it was asked. A reply's file type text, when not given,
// is the chosen extension's as the built-in chooser lists it.
class ScriptedFileSelector : public FileSelectorBackend {
 public:
  void answer(std::vector<std::string> files, int selectedExtension = -1, std::string fileTypeText = {}) {
    replies.push_back({std::move(files), selectedExtension, std::move(fileTypeText)});
  }
  void cancel() { replies.push_back({}); }
  bool run(const FileSelectorRequest& request, FileSelectorResult& result) override;

  struct Asked {
    FileSelectorRequest::Style style;
    std::string title;
    std::vector<CFileExtension> extensions;
    std::string defaultExtension;
    std::string initialDirectory;
    std::string language;
  };
  std::vector<Asked> asked;

 private:
  std::vector<FileSelectorResult> replies;
};

}  // namespace VSTGUI
