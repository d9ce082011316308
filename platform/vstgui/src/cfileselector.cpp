/*
 * Runs a file open or save dialog for CNewFileSelector. runModal copies the request and fills in a
 * start folder. It then asks an installed backend if one is set, otherwise the desktop's dialog
 * program when there is a display and a program, and otherwise the built-in FileChooserView in a
 * modal window of its own. The answer is fitted to the request (a single file unless several are
 * allowed, and a checked extension index). The folder of the first chosen file is remembered for
 * each style and used as the start folder of the next run.
 */
#include <vstgui/lib/cfileselector.h>
#include <vstgui/lib/cframe.h>
#include <vstgui/lib/platform/filechooser.h>
#include <vstgui/lib/platform/nativewindow.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "desktopdialog.h"
#include "modalpanel.h"

namespace VSTGUI {

namespace {
// When set, this replaces both the desktop dialog and the built-in chooser. Only the pointer is
// stored.
FileSelectorBackend* installedBackend = nullptr;

// The folder of the last file chosen in this process, for each style (UI thread).
std::string& lastFolder(FileSelectorRequest::Style style) {
  static std::string folders[3];
  // The style indexes one of three slots, taken modulo 3.
  return folders[static_cast<int>(style) % 3];
}

std::string startFolder(FileSelectorRequest::Style style) {
  std::error_code ec;
  const std::string& last = lastFolder(style);
  // The error-code form makes a missing or unreadable folder count as "not a directory" instead of
  // throwing. The fallback is HOME, or an empty string when HOME is unset.
  if (!last.empty() && std::filesystem::is_directory(last, ec)) return last;
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

// The desktop's dialog program, on a display that has one.
bool runDesktop(const FileSelectorRequest& request, FileSelectorResult& out, bool& shown) {
  // shown tells the caller whether a dialog appeared at all, so that a cancelled desktop dialog is
  // not followed by the built-in chooser. An empty optional from runDesktopDialog counts as not
  // shown.
  shown = false;
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return false;
  const auto program = findDesktopDialogProgram();
  if (!program) return false;
  WindowSystem* system = getWindowSystem();
  if (!system) return false;
  const std::optional<bool> chosen = runDesktopDialog(*system, *program, request, out);
  shown = chosen.has_value();
  return chosen.value_or(false);
}

// Runs the built-in chooser in a window of its own, a modal panel above the key window, until
// it is answered or closed. Other windows of ours get no input meanwhile.
bool runChooser(const FileSelectorRequest& request, FileSelectorResult& out) {
  WindowSystem* system = getWindowSystem();
  if (!system) return false;
  // Centred on the main screen; at the origin when the window system knows no screen.
  const auto screens = system->screens();
  CPoint origin;
  if (!screens.empty()) {
    // The main screen index is clamped to the last screen. Centring rounds up to whole
    // coordinates: on a screen 1920 wide with a chooser 600 wide, x becomes 660.
    const CRect& screen = screens[std::min(system->mainScreen(), screens.size() - 1)];
    origin = CPoint(screen.left + std::ceil((screen.getWidth() - FileChooserView::kWidth) / 2),
                    screen.top + std::ceil((screen.getHeight() - FileChooserView::kHeight) / 2));
  }
  SharedPointer<NativeWindow> window =
      system->createWindow(CRect(origin, CPoint(FileChooserView::kWidth, FileChooserView::kHeight)));
  if (!window) return false;
  window->setTitle(request.title);
  auto* frame = new CFrame(CRect(0, 0, FileChooserView::kWidth, FileChooserView::kHeight), nullptr);
  if (!frame->open(window->contentView())) {
    // Releases the frame when it fails to open. After a successful open, Close's frame->close()
    // releases it instead.
    frame->forget();
    return false;
  }
  bool answered = false, chosen = false;
  // The callback records the answer, and only an OK answer overwrites out. Setting answered is
  // what ends the modal loop.
  frame->addView(new FileChooserView(request, [&](bool ok, const FileSelectorResult& result) {
    answered = true;
    chosen = ok;
    if (ok) out = result;
  }));
  // The chooser's frame and window go however the run ends.
  struct Close {
    CFrame* frame;
    NativeWindow* window;
    ~Close() {
      frame->close();
      window->orderOut();
    }
  } close{frame, window};
  // Returns once the predicate sees an answer. Close's destructor then closes the frame and hides
  // the window.
  runModalPanel(*system, window, system->keyWindow(), [&] { return answered; });
  return chosen;
}
}  // namespace

// Passing null makes runModal use the desktop dialog and the built-in chooser again.
void setFileSelectorBackend(FileSelectorBackend* backend) { installedBackend = backend; }

std::string describeFileType(const CFileExtension& extension) {
  return extension.getDescription().getString() + " (*." + extension.getExtension().getString() + ")";
}

CNewFileSelector* CNewFileSelector::create(CFrame* parent, Style style) {
  return new CNewFileSelector(parent, style);
}

CNewFileSelector::CNewFileSelector(CFrame* parent, Style style) : parent(parent) { request.style = style; }

void CNewFileSelector::addFileExtension(const CFileExtension& extension) {
  request.extensions.push_back(extension);
  // Pushing may reallocate the vector, so the default pointer is taken again from the stored
  // index.
  if (defaultIndex >= 0)
    request.defaultExtension = &request.extensions[static_cast<std::size_t>(defaultIndex)];
}

void CNewFileSelector::setDefaultExtension(const CFileExtension& extension) {
  // The last matching extension sets the index. If no index is set by then, the extension is
  // appended and becomes the default.
  for (std::size_t i = 0; i < request.extensions.size(); ++i)
    if (request.extensions[i] == extension) defaultIndex = static_cast<int>(i);
  if (defaultIndex < 0) {
    request.extensions.push_back(extension);
    defaultIndex = static_cast<int>(request.extensions.size() - 1);
  }
  request.defaultExtension = &request.extensions[static_cast<std::size_t>(defaultIndex)];
}

bool CNewFileSelector::runModal() {
  result = {};
  FileSelectorRequest asked = request;
  // The pointer must point into the copy's own vector, not into request's.
  asked.defaultExtension =
      defaultIndex >= 0 ? &asked.extensions[static_cast<std::size_t>(defaultIndex)] : nullptr;
  if (asked.initialDirectory.empty()) asked.initialDirectory = startFolder(asked.style);
  FileSelectorResult answer;
  bool chosen = false;
  if (installedBackend) {
    chosen = installedBackend->run(asked, answer);
  } else {
    bool shown = false;
    chosen = runDesktop(asked, answer, shown);
    if (!shown) chosen = runChooser(asked, answer);
  }
  // A reply without any files counts as cancelled.
  if (!chosen || answer.files.empty()) return false;
  if (!request.allowMultiple) answer.files.resize(1);
  // An out-of-range extension index becomes -1. A missing file type description is built from the
  // chosen extension in the form "Description (*.ext)".
  if (answer.selectedExtension >= static_cast<int>(request.extensions.size())) answer.selectedExtension = -1;
  if (answer.selectedFileType.empty() && answer.selectedExtension >= 0)
    answer.selectedFileType =
        describeFileType(request.extensions[static_cast<std::size_t>(answer.selectedExtension)]);
  const std::filesystem::path folder = std::filesystem::path(answer.files.front()).parent_path();
  if (!folder.empty()) lastFolder(request.style) = folder.string();
  result = std::move(answer);
  return true;
}

UTF8StringPtr CNewFileSelector::getSelectedFile(uint32_t index) const {
  // The returned pointer stays valid until the next runModal replaces result.
  return index < result.files.size() ? result.files[index].c_str() : nullptr;
}

const CFileExtension* CNewFileSelector::getSelectedFileExtension() const {
  if (result.selectedExtension < 0) return nullptr;
  return &request.extensions[static_cast<std::size_t>(result.selectedExtension)];
}

bool ScriptedFileSelector::run(const FileSelectorRequest& request, FileSelectorResult& result) {
  // Records each request, with the default extension reduced to its text. Replies are used in
  // order, one for each run. With none left the run fails, and a reply without files also reports
  // false.
  asked.push_back({request.style, request.title, request.extensions,
                   request.defaultExtension ? request.defaultExtension->getExtension().getString() : "",
                   request.initialDirectory, request.language});
  if (replies.empty()) return false;
  result = replies.front();
  replies.erase(replies.begin());
  return !result.files.empty();
}

}  // namespace VSTGUI
