#include <vstgui/lib/cfileselector.h>
#include <vstgui/lib/cframe.h>
#include <vstgui/lib/platform/filechooser.h>
#include <vstgui/lib/platform/nativewindow.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "modalpanel.h"

namespace VSTGUI {

namespace {
FileSelectorBackend* installedBackend = nullptr;

// Runs the built-in chooser in a window of its own, a modal panel above the key window, until
// it is answered or closed. Other windows of ours get no input meanwhile.
bool runChooser(const FileSelectorRequest& request, FileSelectorResult& out) {
  WindowSystem* system = getWindowSystem();
  if (!system) return false;
  // Centred on the main screen; at the origin when the window system knows no screen.
  const auto screens = system->screens();
  CPoint origin;
  if (!screens.empty()) {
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
    frame->forget();
    return false;
  }
  bool answered = false, chosen = false;
  frame->addView(new FileChooserView(request, [&](bool ok, const FileSelectorResult& result) {
    answered = true;
    chosen = ok;
    if (ok) out = result;
  }));
  runModalPanel(*system, window, system->keyWindow(), [&] { return answered; });
  frame->close();
  window->orderOut();
  return chosen;
}
}  // namespace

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
  if (defaultIndex >= 0)
    request.defaultExtension = &request.extensions[static_cast<std::size_t>(defaultIndex)];
}

void CNewFileSelector::setDefaultExtension(const CFileExtension& extension) {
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
  if (request.initialDirectory.empty())
    if (const char* home = std::getenv("HOME")) request.initialDirectory = home;
  FileSelectorResult answer;
  const bool chosen = installedBackend ? installedBackend->run(request, answer) : runChooser(request, answer);
  if (!chosen || answer.files.empty()) return false;
  if (!request.allowMultiple) answer.files.resize(1);
  if (answer.selectedExtension >= static_cast<int>(request.extensions.size())) answer.selectedExtension = -1;
  if (answer.selectedFileType.empty() && answer.selectedExtension >= 0)
    answer.selectedFileType =
        describeFileType(request.extensions[static_cast<std::size_t>(answer.selectedExtension)]);
  result = std::move(answer);
  return true;
}

UTF8StringPtr CNewFileSelector::getSelectedFile(uint32_t index) const {
  return index < result.files.size() ? result.files[index].c_str() : nullptr;
}

const CFileExtension* CNewFileSelector::getSelectedFileExtension() const {
  if (result.selectedExtension < 0) return nullptr;
  return &request.extensions[static_cast<std::size_t>(result.selectedExtension)];
}

bool ScriptedFileSelector::run(const FileSelectorRequest& request, FileSelectorResult& result) {
  asked.push_back({request.style, request.title, request.extensions,
                   request.defaultExtension ? request.defaultExtension->getExtension().getString() : ""});
  if (replies.empty()) return false;
  result = replies.front();
  replies.erase(replies.begin());
  return !result.files.empty();
}

}  // namespace VSTGUI
