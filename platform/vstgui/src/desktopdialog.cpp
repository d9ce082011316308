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

extern char** environ;

namespace VSTGUI {

namespace {

// Longer output than this is no path: the answer is refused.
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
  bool open = true;
};

// Ends a child that is still running: asked first, killed when it does not go at once.
void endChild(pid_t pid) {
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return;
    ::usleep(10000);
  }
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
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
  const std::vector<std::string> args =
      desktopDialogArguments(program.kind, request, parent ? parent->nativeHandle() : 0);
  const std::string name = std::filesystem::path(program.path).filename().string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(name.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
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
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return std::nullopt;
  }
  const int fd = out[0];
  ::fcntl(fd, F_SETFL, O_NONBLOCK);

  std::string output;
  bool tooLong = false;
  const auto readAvailable = [&] {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        if (output.size() + static_cast<std::size_t>(n) > kMaxOutput)
          tooLong = true;
        else
          output.append(buffer, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        return;  // no more for now, or the end
      }
    }
  };

  // The child's window is not ours: a placeholder holds the modal session, so that our
  // windows draw and take no input meanwhile.
  const auto placeholder = makeOwned<ChildDialogWindow>();
  // Whatever ends the wait (an answer, the editor's close, an exception out of a pass), the
  // session ends, and a child still running goes with it: a session left behind would keep
  // every other window of ours from input for good.
  struct ChildSession {
    WindowSystem& system;
    ModalSession* session;
    pid_t pid;
    int fd;
    bool childRuns = true;
    ~ChildSession() {
      system.endModalSession(session);
      if (childRuns) endChild(pid);
      ::close(fd);
    }
  } child{system, system.beginModalSessionForWindow(placeholder), pid, fd};
  int status = 0;
  bool statusKnown = true;
  for (;;) {
    readAvailable();
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno == ECHILD) {  // reaped elsewhere (a host that ignores SIGCHLD)
      statusKnown = false;
      break;
    }
    const bool goOn = system.runModalSession(child.session) == WindowSystem::kModalResponseContinue;
    if (!goOn || !placeholder->isVisible() || (parent && !parent->isVisible())) return false;
    system.sleepFor(0.01);
  }
  child.childRuns = false;
  readAvailable();

  const bool succeeded = !statusKnown || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
  if (!succeeded || tooLong) return false;
  // One path: the single-file modes end it with one line feed and never split it.
  if (!output.empty() && output.back() == '\n') output.pop_back();
  if (output.empty() || output.find('\0') != std::string::npos) return false;
  result = {};
  result.files.push_back(std::move(output));
  return true;
}

}  // namespace VSTGUI
