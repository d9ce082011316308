// The desktop's own file dialog: its dialog program (kdialog on KDE, zenity elsewhere) run
// as a child process with an argument vector, transient for the key window, the chosen path
// read from its output.
#pragma once

#include <vstgui/lib/cfileselector.h>
#include <vstgui/lib/platform/nativewindow.h>

#include <optional>
#include <string>
#include <vector>

namespace VSTGUI {

struct DesktopDialogProgram {
  enum Kind { kZenity, kKDialog } kind = kZenity;
  std::string path;  // an absolute path of an executable file
};

// The dialog program of this session: kdialog first when XDG_CURRENT_DESKTOP names KDE,
// else zenity first; the first of the two found as an executable file in a folder of PATH
// (absolute folders only). Nothing when neither is there.
std::optional<DesktopDialogProgram> findDesktopDialogProgram();

// The program's arguments (without its name) for a request: title, style, start folder
// (with the default save name), the file types (all of them together first when there are
// several) and the parent window (0: none).
std::vector<std::string> desktopDialogArguments(DesktopDialogProgram::Kind kind,
                                                const FileSelectorRequest& request, uintptr_t parentWindow);

// Runs the program for the request while the system's windows keep drawing and take no input.
// Nothing when it could not be started; false when it was cancelled, printed nothing, failed,
// or the key window it belongs to closed meanwhile (the child is ended then); true with the
// one path it printed.
std::optional<bool> runDesktopDialog(WindowSystem& system, const DesktopDialogProgram& program,
                                     const FileSelectorRequest& request, FileSelectorResult& result);

}  // namespace VSTGUI
