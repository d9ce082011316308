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
// The program runs in a process group of its own, without the host's LD_LIBRARY_PATH and
// LD_PRELOAD, and as an X11 client on a Wayland desktop; its window is made transient for the
// key window once it shows. False when the user cancelled (exit status 1, the cancel of both
// programs; or, when the host reaped the program itself so that its status is unknown, no
// output at all) or the key window it belongs to closed meanwhile (the program's process
// group is ended then); true with the one absolute path it printed. Nothing when it could not
// be started or failed (any other exit status, a signal, no path, a path that is not absolute,
// too much output): the reason is logged, with the beginning of what the program wrote on its
// error output, and the caller opens its own chooser instead. The error output never reaches
// the host's; after an answer or a cancel it is dropped.
std::optional<bool> runDesktopDialog(WindowSystem& system, const DesktopDialogProgram& program,
                                     const FileSelectorRequest& request, FileSelectorResult& result);

}  // namespace VSTGUI
