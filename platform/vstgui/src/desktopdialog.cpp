#include "desktopdialog.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <os/log.h>

extern char** environ;

namespace VSTGUI {

namespace {

// Longer output than this is no path: the answer is refused. Of the error output, no more
// than this is kept for the log.
constexpr std::size_t kMaxOutput = std::size_t{1} << 16;

bool namesKde(const char* desktops) {
  if (desktops == nullptr) return false;
  std::string list = desktops;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(':', start), list.size());
    std::string name = list.substr(start, end - start);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (name == "KDE") return true;
    start = end + 1;
  }
  return false;
}

std::optional<std::string> findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  const std::string list = path;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(':', start), list.size());
    const std::string folder = list.substr(start, end - start);
    start = end + 1;
    // A relative entry (or an empty one, the current folder) would make the program depend
    // on where the host happens to run.
    if (folder.empty() || folder[0] != '/') continue;
    const std::string candidate = folder + "/" + name;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

std::string patterns(const std::vector<CFileExtension>& extensions, char separator) {
  std::string list;
  for (const CFileExtension& e : extensions) {
    if (!list.empty()) list += separator;
    list += "*." + e.getExtension().getString();
  }
  return list;
}

// A filter name as zenity and kdialog read it: without the character that ends the name.
std::string filterName(std::string name) {
  std::replace(name.begin(), name.end(), '|', '/');
  return name;
}

// The start folder, absolute, and for saving the default name inside it.
std::string startPath(const FileSelectorRequest& request, bool withName) {
  std::error_code ec;
  std::filesystem::path folder = request.initialDirectory;
  if (!folder.empty() && folder.is_relative()) folder = std::filesystem::absolute(folder, ec);
  if (folder.empty()) return {};
  std::string text = folder.string();
  if (text.back() != '/') text += '/';
  if (withName) text += request.defaultSaveName;
  return text;
}

// Our window while the child runs: it takes part in the modal session (so that no other
// window of ours gets input) and is open until closed or the child ends.
class ChildDialogWindow final : public NativeWindow {
 public:
  bool isVisible() const override { return open; }
  void orderOut() override { open = false; }
  void close() override { open = false; }
  void center() override {}
  void setTitle(const std::string&) override {}
  void makeKeyAndOrderFront() override { open = true; }
  NativeView* contentView() override { return nullptr; }
  CRect frame() const override { return {}; }
  // The child's own top-level window once it was found: the window that the window system
  // raises and activates when one of our blocked windows is clicked.
  uintptr_t nativeHandle() const override { return childWindow; }
  bool open = true;
  uintptr_t childWindow = 0;
};

// How long a child and its process group have after SIGTERM before SIGKILL ends them.
constexpr int kTermWaitSteps = 30;  // of 10 ms

// Ends a child that is still running, and every process of its group (a wrapper's own
// dialog): asked first, killed when the child does not go at once. The child is reaped only
// at the end, so that its process group id stays ours until the group has been killed.
void endChild(pid_t pid) {
  ::kill(-pid, SIGTERM);
  for (int i = 0; i < kTermWaitSteps; ++i) {
    siginfo_t info{};
    const int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || info.si_pid == pid) break;
    ::usleep(10000);
  }
  ::kill(-pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// The host's environment for the dialog program, but for the variables that would make a
// system program load the host's libraries (a host's LD_LIBRARY_PATH may point at libraries
// that break it), and, on a Wayland desktop, with the toolkits told to open X11 windows:
// only an X11 window can be made transient for the editor's.
std::vector<std::string> childEnvironment() {
  const bool wayland = [] {
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return w != nullptr && *w != '\0';
  }();
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "LD_LIBRARY_PATH" || name == "LD_PRELOAD") continue;
    if (wayland && (name == "GDK_BACKEND" || name == "QT_QPA_PLATFORM")) continue;
    env.push_back(entry);
  }
  if (wayland) {
    env.emplace_back("GDK_BACKEND=x11");
    env.emplace_back("QT_QPA_PLATFORM=xcb");
  }
  return env;
}

// The log line for a program's run that gave no answer.
std::string failureOf(const std::string& program, const std::string& reason) {
  return "The file dialog program " + program + " " + reason + "; the built-in file chooser opens instead";
}

void logFailure(const std::string& line) { os_log_with_type(OS_LOG_DEFAULT, OS_LOG_TYPE_ERROR, "%{public}s", line.c_str()); }

// The failure's log line with what the program wrote on its error output, if anything.
std::string withErrorOutput(std::string line, std::string errors, bool cut) {
  while (!errors.empty() && (errors.back() == '\n' || errors.back() == '\r' || errors.back() == ' '))
    errors.pop_back();
  if (errors.empty()) return line;
  line += "; its error output" + std::string(cut ? " (the first " + std::to_string(kMaxOutput) + " bytes)" : "") +
          ":\n" + errors;
  return line;
}

}  // namespace

std::optional<DesktopDialogProgram> findDesktopDialogProgram() {
  const bool kde = namesKde(std::getenv("XDG_CURRENT_DESKTOP"));
  const DesktopDialogProgram::Kind order[] = {
      kde ? DesktopDialogProgram::kKDialog : DesktopDialogProgram::kZenity,
      kde ? DesktopDialogProgram::kZenity : DesktopDialogProgram::kKDialog};
  for (const DesktopDialogProgram::Kind kind : order)
    if (auto path = findOnPath(kind == DesktopDialogProgram::kKDialog ? "kdialog" : "zenity"))
      return DesktopDialogProgram{kind, std::move(*path)};
  return std::nullopt;
}

std::vector<std::string> desktopDialogArguments(DesktopDialogProgram::Kind kind,
                                                const FileSelectorRequest& request, uintptr_t parentWindow) {
  const bool save = request.style == FileSelectorRequest::kSelectSaveFile;
  const bool folders = request.style == FileSelectorRequest::kSelectDirectory;
  std::vector<std::string> args;
  // The filters: all types together first, then each type.
  std::vector<std::pair<std::string, std::string>> filters;  // name, patterns
  if (!folders) {
    if (offersAllFileTypes(request.extensions))
      filters.emplace_back(describeAllFileTypes(request.extensions, request.language),
                           patterns(request.extensions, ' '));
    for (const CFileExtension& e : request.extensions)
      filters.emplace_back(describeFileType(e), "*." + e.getExtension().getString());
  }
  const std::string start = startPath(request, save);
  if (kind == DesktopDialogProgram::kZenity) {
    args.emplace_back("--file-selection");
    if (!request.title.empty()) args.push_back("--title=" + request.title);
    if (save) {
      args.emplace_back("--save");
      args.emplace_back("--confirm-overwrite");
    }
    if (folders) args.emplace_back("--directory");
    if (!start.empty()) args.push_back("--filename=" + start);
    for (const auto& [name, pattern] : filters)
      args.push_back("--file-filter=" + filterName(name) + " | " + pattern);
    if (parentWindow != 0) {
      args.push_back("--attach=" + std::to_string(parentWindow));
      args.emplace_back("--modal");
    }
  } else {
    if (!request.title.empty()) {
      args.emplace_back("--title");
      args.push_back(request.title);
    }
    if (parentWindow != 0) {
      args.emplace_back("--attach");
      args.push_back(std::to_string(parentWindow));
    }
    args.emplace_back(save ? "--getsavefilename" : folders ? "--getexistingdirectory" : "--getopenfilename");
    args.push_back(start.empty() ? std::string(".") : start);
    std::string filter;
    for (const auto& [name, pattern] : filters) {
      if (!filter.empty()) filter += '\n';
      filter += pattern + "|" + filterName(name);
    }
    if (!filter.empty()) args.push_back(filter);
  }
  return args;
}

std::optional<bool> runDesktopDialog(WindowSystem& system, const DesktopDialogProgram& program,
                                     const FileSelectorRequest& request, FileSelectorResult& result) {
  const SharedPointer<NativeWindow> parent(system.keyWindow());
  const uintptr_t parentWindow = parent ? parent->nativeHandle() : 0;
  const std::vector<std::string> args = desktopDialogArguments(program.kind, request, parentWindow);
  const std::string name = std::filesystem::path(program.path).filename().string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(name.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env = childEnvironment();
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Its output, and its error output: the warnings that GTK and its settings print for
  // every dialog would otherwise land among the host's own messages.
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // None of the host's other descriptors reaches the dialog.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (const int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // A process group of its own: whatever the program starts goes with it.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, program.path.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) {
    ::close(out[0]);
    ::close(err[0]);
    logFailure(failureOf(program.path, std::string("could not be started (") + std::strerror(spawned) + ")"));
    return std::nullopt;
  }
  const int fd = out[0], errFd = err[0];
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  ::fcntl(errFd, F_SETFL, O_NONBLOCK);

  std::string output, errors;
  bool tooLong = false, errorsCut = false;
  // Both pipes are read to their end whatever their length, so that the program never waits
  // on a full pipe; what goes beyond the bound is dropped. Too much output is no answer; of
  // the error output the beginning is kept.
  const auto drain = [](int from, std::string& into, bool& over) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(from, buffer, sizeof buffer);
      if (n > 0) {
        const std::size_t room = kMaxOutput - std::min(into.size(), kMaxOutput);
        if (static_cast<std::size_t>(n) > room) over = true;
        into.append(buffer, std::min(room, static_cast<std::size_t>(n)));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        return;  // no more for now, or the end
      }
    }
  };
  const auto readAvailable = [&] {
    drain(fd, output, tooLong);
    drain(errFd, errors, errorsCut);
  };

  // The child's window is not ours: a placeholder holds the modal session, so that our
  // windows draw and take no input meanwhile.
  const auto placeholder = makeOwned<ChildDialogWindow>();
  // Whatever ends the wait (an answer, the editor's close, an exception out of a pass), the
  // session ends, and a child still running goes with its process group: a session left
  // behind would keep every other window of ours from input for good.
  struct ChildSession {
    WindowSystem& system;
    ModalSession* session;
    pid_t pid;
    int fd, errFd;
    bool childRuns = true;
    ~ChildSession() {
      system.endModalSession(session);
      if (childRuns) endChild(pid);
      ::close(fd);
      ::close(errFd);
    }
  } child{system, system.beginModalSessionForWindow(placeholder), pid, fd, errFd};
  // A window of the program's process group (the program, or the dialog a wrapper started).
  const auto ofChild = [pid](uint32_t windowPid) {
    const auto p = static_cast<pid_t>(windowPid);
    return p > 0 && (p == pid || ::getpgid(p) == pid);
  };
  int status = 0;
  bool statusKnown = true;
  // A search for the program's window reads a property of every window on the screen: it runs
  // on every tenth pass only, as a program may never name its windows' process at all.
  constexpr int kPassesPerSearch = 10;
  for (int pass = 0;; ++pass) {
    readAvailable();
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno == ECHILD) {  // reaped elsewhere (a host that ignores SIGCHLD)
      statusKnown = false;
      break;
    }
    const bool goOn = system.runModalSession(child.session) == WindowSystem::kModalResponseContinue;
    if (!goOn || !placeholder->isVisible() || (parent && !parent->isVisible())) return false;
    // The program's window stays above the editor's: the programs' own ways to belong to
    // another program's window are not kept by every version (zenity's file dialog ignores
    // --attach), so it is made transient for the editor here once it shows.
    if (placeholder->childWindow == 0 && parentWindow != 0 && pass % kPassesPerSearch == 0)
      placeholder->childWindow = system.adoptForeignWindow(ofChild, parentWindow);
    system.sleepFor(0.01);
  }
  child.childRuns = false;
  readAvailable();

  if (statusKnown && WIFEXITED(status) && WEXITSTATUS(status) == 1) return false;  // the user's cancel
  // Without the status, silence is what a cancel looks like (neither program prints anything
  // then); a path printed is still an answer and is checked as one below.
  if (!statusKnown && output.empty() && !tooLong) return false;
  std::string failure;
  if (statusKnown && WIFSIGNALED(status))
    failure = "was ended by signal " + std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) + ")";
  else if (statusKnown && WIFEXITED(status) && WEXITSTATUS(status) != 0)
    failure = "failed with exit status " + std::to_string(WEXITSTATUS(status)) +
              (WEXITSTATUS(status) == 127 ? " (it or a library it needs could not be loaded)" : "");
  else if (tooLong)
    failure = "printed more than " + std::to_string(kMaxOutput) + " bytes";
  if (failure.empty()) {
    // One path: the single-file modes end it with one line feed and never split it.
    if (!output.empty() && output.back() == '\n') output.pop_back();
    if (output.empty())
      failure = "printed no path";
    else if (output.find('\0') != std::string::npos)
      failure = "printed a path with a NUL byte";
    else if (output.front() != '/')  // it would be taken relative to wherever the host runs
      failure = "printed a path that is not absolute";
  }
  if (!failure.empty()) {
    logFailure(withErrorOutput(failureOf(program.path, failure), std::move(errors), errorsCut));
    return std::nullopt;
  }
  result = {};
  result.files.push_back(std::move(output));
  return true;
}

}  // namespace VSTGUI
