// The file selector on a display runs the desktop's dialog program: stand-in zenity and
// kdialog scripts on PATH record the arguments they were given and answer as the programs
// do (a path on their output, or exit status 1 for a cancel).
#include <vstgui/lib/cfileselector.h>
#include <vstgui/lib/platform/filechooser.h>
#include <vstgui/lib/platform/nativewindow.h>

#include "window_doubles.h"

#include <os/log.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace VSTGUI {
namespace {

namespace fs = std::filesystem;

constexpr uintptr_t kEditorWindowId = 0x3c00007;

// A window system without windows of its own: it counts its passes (the editor drawing),
// records which window takes the input and which windows were asked for (the built-in
// chooser's; it gets none, so the chooser answers "cancelled").
class System : public NoWindowSystem {
 public:
  std::vector<CRect> screens() override { return {CRect(0, 0, 1920, 1080)}; }
  SharedPointer<NativeWindow> createWindow(const CRect& content) override {
    windowsAsked.push_back(content);
    return {};
  }
  void processPendingEvents() override {
    ++passes;
    if (onPass) onPass();
  }
  void sleepFor(double seconds) override {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
  void setModalWindow(NativeWindow* window) override { modal = window; }
  uintptr_t adoptForeignWindow(const std::function<bool(uint32_t)>&, uintptr_t parent) override {
    searches.push_back(passes);
    return parent != 0 && foreignWindowAfter > 0 && searches.size() >= foreignWindowAfter ? kForeignWindowId : 0;
  }

  static constexpr uintptr_t kForeignWindowId = 0x4a00003;
  int passes = 0;
  std::vector<int> searches;           // the pass after which each search for the program's window ran
  std::size_t foreignWindowAfter = 0;  // the search that finds it (0: none does)
  std::function<void()> onPass;
  NativeWindow* modal = nullptr;
  std::vector<CRect> windowsAsked;
};

// Saves an environment variable and puts it back.
struct SavedVariable {
  explicit SavedVariable(const char* name) : name(name) {
    if (const char* v = std::getenv(name)) value = v;
  }
  ~SavedVariable() {
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  const char* name;
  std::optional<std::string> value;
};

// A host that leaves its children to the kernel (SIGCHLD ignored): they are reaped as they
// end, and no one learns their exit status.
struct HostReapsChildren {
  HostReapsChildren() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGCHLD, &ignore, &before);
  }
  ~HostReapsChildren() { ::sigaction(SIGCHLD, &before, nullptr); }
  struct sigaction before {};
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct DesktopDialog : ::testing::Test {
  SavedVariable path{"PATH"}, display{"DISPLAY"}, desktop{"XDG_CURRENT_DESKTOP"};
  fs::path root, bin;
  System system;
  SharedPointer<ShownOnlyWindow> editor = makeOwned<ShownOnlyWindow>(kEditorWindowId);
  ModalSession* editorSession = nullptr;

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "desktop-dialog-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    bin = root / "bin";
    fs::create_directories(bin);
    ::setenv("PATH", bin.c_str(), 1);
    ::setenv("DISPLAY", ":73", 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
    setFileSelectorBackend(nullptr);
    setWindowSystem(&system);
    // The editor runs in its own modal session, as the editor window does.
    editorSession = system.beginModalSessionForWindow(editor);
  }
  void TearDown() override {
    if (editorSession) system.endModalSession(editorSession);
    setWindowSystem(nullptr);
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // A stand-in program: records its arguments (NUL-separated) in <name>.args, then runs body.
  void program(const std::string& name, const std::string& body) {
    const fs::path file = bin / name;
    std::ofstream(file) << "#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s\\0' \"$@\" > '"
                        << (root / (name + ".args")).string() << "'\n"
                        << body << "\n";
    ::chmod(file.c_str(), 0755);
  }
  // A stand-in that prints the bytes of `reply` and exits with `status`.
  void answering(const std::string& name, const std::string& reply, int status = 0) {
    std::ofstream(root / (name + ".reply"), std::ios::binary) << reply;
    program(name, "cat '" + (root / (name + ".reply")).string() + "'\nexit " + std::to_string(status));
  }
  std::optional<std::vector<std::string>> argumentsOf(const std::string& name) {
    if (!fs::exists(root / (name + ".args"))) return std::nullopt;
    const std::string text = readFile(root / (name + ".args"));
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
      args.push_back(text.substr(start, end - start));
    return args;
  }

  // The editor's dialogs: load (open style) and export (save style) in a language.
  SharedPointer<CNewFileSelector> dialog(bool save, const std::string& language) {
    SharedPointer<CNewFileSelector> s(
        CNewFileSelector::create(nullptr,
                                 save ? CNewFileSelector::kSelectSaveFile : CNewFileSelector::kSelectFile),
        false);
    const bool de = language == "de";
    s->setLanguage(language);
    if (save) {
      s->setTitle(de ? "LUT exportieren" : "Export LUT");
      s->addFileExtension(CFileExtension("Cube LUT", "cube"));
      s->addFileExtension(CFileExtension("3DL LUT", "3dl"));
      s->setDefaultExtension(CFileExtension("Cube LUT", "cube"));
    } else {
      s->setTitle(de ? "LUT Laden" : "Load LUT");
      s->addFileExtension(CFileExtension("3DL LUT", "3dl"));
      s->addFileExtension(CFileExtension("Cube LUT", "cube"));
    }
    return s;
  }
};

// Both programs, both styles, English and German: title, style, start folder, the file types
// (all of them together first) and the editor's window as the parent.
TEST_F(DesktopDialog, PassesTheRequestAsArguments) {
  const fs::path start = root / "Start Folder";
  fs::create_directories(start);
  const std::string s = start.string() + "/";
  const std::string id = std::to_string(kEditorWindowId);
  struct Case {
    const char* desktop;   // null: unset
    bool zenity, kdialog;  // which stand-ins are installed
    bool save;
    std::string language;
    std::string expectedProgram;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {nullptr,
       true,
       true,
       false,
       "en",
       "zenity",
       {"--file-selection", "--title=Load LUT", "--filename=" + s,
        "--file-filter=All supported types (*.3dl, *.cube) | *.3dl *.cube",
        "--file-filter=3DL LUT (*.3dl) | *.3dl", "--file-filter=Cube LUT (*.cube) | *.cube", "--attach=" + id,
        "--modal"}},
      {"ubuntu:GNOME",
       true,
       true,
       true,
       "de",
       "zenity",
       {"--file-selection", "--title=LUT exportieren", "--save", "--confirm-overwrite", "--filename=" + s,
        "--file-filter=Alle unterstützten Typen (*.cube, *.3dl) | *.cube *.3dl",
        "--file-filter=Cube LUT (*.cube) | *.cube", "--file-filter=3DL LUT (*.3dl) | *.3dl", "--attach=" + id,
        "--modal"}},
      {"KDE",
       true,
       true,
       false,
       "de",
       "kdialog",
       {"--title", "LUT Laden", "--attach", id, "--getopenfilename", s,
        "*.3dl *.cube|Alle unterstützten Typen (*.3dl, *.cube)\n*.3dl|3DL LUT (*.3dl)\n*.cube|Cube LUT "
        "(*.cube)"}},
      {"kde",
       true,
       true,
       true,
       "en",
       "kdialog",
       {"--title", "Export LUT", "--attach", id, "--getsavefilename", s,
        "*.cube *.3dl|All supported types (*.cube, *.3dl)\n*.cube|Cube LUT (*.cube)\n*.3dl|3DL LUT (*.3dl)"}},
      // Whichever of the two is installed.
      {"GNOME",
       false,
       true,
       false,
       "en",
       "kdialog",
       {"--title", "Load LUT", "--attach", id, "--getopenfilename", s,
        "*.3dl *.cube|All supported types (*.3dl, *.cube)\n*.3dl|3DL LUT (*.3dl)\n*.cube|Cube LUT (*.cube)"}},
      {"KDE",
       true,
       false,
       true,
       "en",
       "zenity",
       {"--file-selection", "--title=Export LUT", "--save", "--confirm-overwrite", "--filename=" + s,
        "--file-filter=All supported types (*.cube, *.3dl) | *.cube *.3dl",
        "--file-filter=Cube LUT (*.cube) | *.cube", "--file-filter=3DL LUT (*.3dl) | *.3dl", "--attach=" + id,
        "--modal"}},
  };
  for (const Case& c : cases) {
    const std::string label =
        std::string(c.desktop ? c.desktop : "(none)") + (c.save ? " save " : " open ") + c.language;
    fs::remove_all(bin);
    fs::create_directories(bin);
    for (const char* name : {"zenity.args", "kdialog.args"}) fs::remove(root / name);
    if (c.zenity) answering("zenity", start.string() + "/chosen by zenity.cube\n");
    if (c.kdialog) answering("kdialog", start.string() + "/chosen by kdialog.cube\n");
    if (c.desktop)
      ::setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
    else
      ::unsetenv("XDG_CURRENT_DESKTOP");
    auto selector = dialog(c.save, c.language);
    selector->setInitialDirectory(start.string());
    ASSERT_TRUE(selector->runModal()) << label;
    ASSERT_EQ(selector->getNumSelectedFiles(), 1u);
    EXPECT_EQ(std::string(selector->getSelectedFile(0)),
              start.string() + "/chosen by " + c.expectedProgram + ".cube")
        << label;
    EXPECT_EQ(selector->getSelectedFileTypeText(), "") << "the programs name no type";
    const auto args = argumentsOf(c.expectedProgram);
    ASSERT_TRUE(args) << label << ": " << c.expectedProgram << " did not run";
    EXPECT_EQ(*args, c.expected) << label;
    EXPECT_FALSE(argumentsOf(c.expectedProgram == "zenity" ? "kdialog" : "zenity")) << label;
    EXPECT_TRUE(system.windowsAsked.empty()) << label << ": the built-in chooser opened as well";
  }
}

// Without a key window the dialog has no parent; without a start folder it opens in the
// folder of the last file chosen with its style, else in the home folder.
TEST_F(DesktopDialog, StartsWhereTheLastFileWasChosenAndHasNoParentWithoutAKeyWindow) {
  const fs::path folder = root / "Grüne Töne";
  fs::create_directories(folder);
  answering("zenity", (folder / "Look.cube").string() + "\n");
  ASSERT_TRUE(dialog(false, "en")->runModal());
  auto args = argumentsOf("zenity");
  ASSERT_TRUE(args);
  EXPECT_EQ(std::count(args->begin(), args->end(), "--attach=" + std::to_string(kEditorWindowId)), 1);

  system.endModalSession(std::exchange(editorSession, nullptr));
  ASSERT_EQ(system.keyWindow(), nullptr);
  ASSERT_TRUE(dialog(false, "en")->runModal());
  args = argumentsOf("zenity");
  ASSERT_TRUE(args);
  EXPECT_EQ(std::count(args->begin(), args->end(), "--filename=" + folder.string() + "/"), 1);
  for (const std::string& a : *args) {
    EXPECT_NE(a.rfind("--attach", 0), 0u) << a;
    EXPECT_NE(a, "--modal");
  }
}

// The program's output is one path, read as bytes: spaces, any UTF-8 and even a line feed
// inside stay in it; one line feed at the end goes. Only exit status 1 is the user's cancel;
// a program that fails (any other status, a crash, a signal) or answers with no path, a path
// that is not absolute or too much is logged with its reason, and the built-in chooser opens.
// In a host that reaps its children itself (here: SIGCHLD ignored, so the kernel reaps them)
// the exit status is unknown: no output at all is then the cancel, a path still the answer.
TEST_F(DesktopDialog, ReadsOnePathWholeAndOpensTheBuiltInChooserForAnythingButAnAnswerOrACancel) {
  const std::string dir = (root / "Grüne Töne").string();
  enum Outcome { kChosen, kCancelled, kOwnPanel };
  struct Case {
    std::string label, reply;
    int status;
    Outcome outcome;
    std::string chosenOrReason;  // the path chosen, or a part of the logged reason
    std::string body;            // instead of the reply
    bool hostReaps = false;      // the host ignores SIGCHLD: the child's status is lost
  };
  const std::vector<Case> cases = {
      {"spaces and non-ASCII", dir + "/Look 1 – Ä ß 映画.cube\n", 0, kChosen, dir + "/Look 1 – Ä ß 映画.cube", ""},
      {"no line feed", dir + "/a.cube", 0, kChosen, dir + "/a.cube", ""},
      {"line feed inside", dir + "/a\nb.cube\n", 0, kChosen, dir + "/a\nb.cube", ""},
      {"two line feeds", dir + "/a.cube\n\n", 0, kChosen, dir + "/a.cube\n", ""},
      {"cancelled", "", 1, kCancelled, "", ""},
      {"cancelled with output", dir + "/a.cube\n", 1, kCancelled, "", ""},
      {"nothing printed", "", 0, kOwnPanel, "printed no path", ""},
      {"an empty line", "\n", 0, kOwnPanel, "printed no path", ""},
      {"a NUL byte", dir + std::string("/a\0b.cube\n", 10), 0, kOwnPanel, "NUL", ""},
      {"a relative path", "Look.cube\n", 0, kOwnPanel, "not absolute", ""},
      {"a path from the current folder", "./looks/Look.cube\n", 0, kOwnPanel, "not absolute", ""},
      {"a path from the home folder", "~/Look.cube\n", 0, kOwnPanel, "not absolute", ""},
      {"too long", "/" + std::string(70000, 'a') + "\n", 0, kOwnPanel, "more than 65536 bytes", ""},
      {"the loader failed", "", 127, kOwnPanel, "exit status 127", ""},
      {"failed", dir + "/a.cube\n", 2, kOwnPanel, "exit status 2", ""},
      {"crashed", "", 0, kOwnPanel, "signal 11", "printf '/tmp/half'\nkill -SEGV $$"},
      {"killed", "", 0, kOwnPanel, "signal 9", "kill -KILL $$"},
      {"reaped by the host: cancelled", "", 1, kCancelled, "", "", true},
      {"reaped by the host: one path", dir + "/a.cube\n", 0, kChosen, dir + "/a.cube", "", true},
      {"reaped by the host: a relative path", "Look.cube\n", 0, kOwnPanel, "not absolute", "", true},
      {"reaped by the host: an empty line", "\n", 0, kOwnPanel, "printed no path", "", true},
      {"reaped by the host: too long", "/" + std::string(70000, 'a') + "\n", 0, kOwnPanel,
       "more than 65536 bytes", "", true},
  };
  std::vector<std::string> logged;
  kv1::sys::set_log_sink([&](os_log_type_t, const std::string& line) { logged.push_back(line); });
  struct Unset {
    ~Unset() { kv1::sys::set_log_sink({}); }
  } unset;
  std::size_t panels = 0;
  for (const Case& c : cases) {
    logged.clear();
    if (c.body.empty())
      answering("zenity", c.reply, c.status);
    else
      program("zenity", c.body);
    auto selector = dialog(false, "en");
    bool chosen = false;
    if (c.hostReaps) {
      const HostReapsChildren reaps;
      chosen = selector->runModal();
    } else {
      chosen = selector->runModal();
    }
    EXPECT_EQ(chosen, c.outcome == kChosen) << c.label;
    if (chosen && c.outcome == kChosen) {
      ASSERT_EQ(selector->getNumSelectedFiles(), 1u) << c.label;
      EXPECT_EQ(std::string(selector->getSelectedFile(0)), c.chosenOrReason) << c.label;
    } else {
      EXPECT_EQ(selector->getNumSelectedFiles(), 0u) << c.label;
    }
    if (c.outcome == kOwnPanel) {
      ++panels;
      EXPECT_EQ(logged.size(), 1u) << c.label << ": the failure was not logged";
      for (const std::string& line : logged) {
        EXPECT_NE(line.find(c.chosenOrReason), std::string::npos) << c.label << ": " << line;
        EXPECT_NE(line.find((bin / "zenity").string()), std::string::npos) << line;
      }
    } else {
      EXPECT_TRUE(logged.empty()) << c.label << ": " << (logged.empty() ? "" : logged[0]);
    }
    EXPECT_EQ(system.windowsAsked.size(), panels)
        << c.label << (c.outcome == kOwnPanel ? ": the built-in chooser did not open"
                                               : ": a cancel or an answer is no reason for the built-in chooser");
  }
}

// While the program runs, whatever it writes on its error output (GTK's warnings, for one)
// is kept from the host's: it is logged with the failure when the program failed, up to
// the same bound as its output, and dropped after an answer or a cancel.
TEST_F(DesktopDialog, LogsTheProgramsErrorOutputOnlyWhenItFailed) {
  const std::string chosen = (root / "a.cube").string();
  const std::string much = "head -c 200000 /dev/zero | tr '\\0' w >&2\n";
  enum Outcome { kChosen, kCancelled, kOwnPanel };
  struct Case {
    std::string label, body;
    Outcome outcome;
    std::vector<std::string> inLog;  // parts of the one logged line (nothing logged: empty)
  };
  const std::vector<Case> cases = {
      {"an answer", "echo 'Gtk-WARNING **: answer' >&2\nprintf '%s\\n' '" + chosen + "'", kChosen, {}},
      {"a cancel", "echo 'Gtk-WARNING **: cancel' >&2\nexit 1", kCancelled, {}},
      {"a failure",
       "printf 'Gtk-WARNING **: first\\ncannot open display: :73\\n' >&2\nexit 2",
       kOwnPanel,
       {"exit status 2", "Gtk-WARNING **: first\ncannot open display: :73"}},
      {"a crash", "echo 'about to crash' >&2\nkill -SEGV $$", kOwnPanel, {"signal 11", "about to crash"}},
      {"much error output, then an answer", much + "printf '%s\\n' '" + chosen + "'", kChosen, {}},
      {"much error output, then a failure", much + "exit 3", kOwnPanel, {"exit status 3", "wwwwwwww"}},
  };
  std::vector<std::string> logged;
  kv1::sys::set_log_sink([&](os_log_type_t type, const std::string& line) {
    EXPECT_EQ(type, OS_LOG_TYPE_ERROR);
    logged.push_back(line);
  });
  struct Unset {
    ~Unset() { kv1::sys::set_log_sink({}); }
  } unset;
  const fs::path hostErrors = root / "host-stderr";
  for (const Case& c : cases) {
    logged.clear();
    program("zenity", c.body);
    bool answered = false;
    {
      // The host's own error output, for the time of the dialog.
      std::fflush(stderr);
      const int saved = ::dup(2);
      ASSERT_GE(saved, 0);
      const int file = ::open(hostErrors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ASSERT_GE(file, 0);
      ::dup2(file, 2);
      ::close(file);
      answered = dialog(false, "en")->runModal();
      std::fflush(stderr);
      ::dup2(saved, 2);
      ::close(saved);
    }
    EXPECT_EQ(answered, c.outcome == kChosen) << c.label;
    const std::string hostSaw = readFile(hostErrors);
    EXPECT_TRUE(hostSaw.empty()) << c.label << ": the program wrote on the host's error output: "
                                 << hostSaw.substr(0, 200);
    if (c.inLog.empty()) {
      EXPECT_TRUE(logged.empty()) << c.label << ": " << (logged.empty() ? "" : logged[0]);
      continue;
    }
    ASSERT_EQ(logged.size(), 1u) << c.label;
    for (const std::string& part : c.inLog)
      EXPECT_NE(logged[0].find(part), std::string::npos) << c.label << ": " << part << " not in " << logged[0].substr(0, 400);
    EXPECT_LT(logged[0].size(), std::size_t{65536} + 1024) << c.label << ": the error output is not bounded";
  }
}

// The program runs without the host's library variables (a host's libraries can break a
// system program), and on a Wayland desktop as an X11 client, so that its window can belong
// to the editor's X11 window; everything else of the host's environment reaches it.
TEST_F(DesktopDialog, RunsTheProgramWithoutTheHostsLibrariesAndAsAnX11Client) {
  SavedVariable libraries{"LD_LIBRARY_PATH"}, preload{"LD_PRELOAD"}, wayland{"WAYLAND_DISPLAY"},
      gdk{"GDK_BACKEND"}, qt{"QT_QPA_PLATFORM"}, other{"TAVRIN_TEST_VARIABLE"};
  ::setenv("LD_LIBRARY_PATH", "/opt/host/lib", 1);
  ::setenv("LD_PRELOAD", "libhost-hook-that-does-not-exist.so", 1);
  ::setenv("TAVRIN_TEST_VARIABLE", "kept", 1);
  struct Case {
    const char* wayland;  // null: unset
    const char* gdk;      // the host's GDK_BACKEND, null: unset
    std::vector<std::string> expected, absent;
  };
  const std::vector<Case> cases = {
      {nullptr, nullptr, {"TAVRIN_TEST_VARIABLE=kept", "DISPLAY=:73"}, {"GDK_BACKEND=", "QT_QPA_PLATFORM="}},
      {nullptr, "wayland", {"GDK_BACKEND=wayland"}, {"QT_QPA_PLATFORM="}},
      {"", nullptr, {"TAVRIN_TEST_VARIABLE=kept"}, {"GDK_BACKEND=", "QT_QPA_PLATFORM="}},
      {"wayland-0", nullptr, {"GDK_BACKEND=x11", "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=wayland-0"}, {}},
      {"wayland-1", "wayland", {"GDK_BACKEND=x11", "QT_QPA_PLATFORM=xcb", "TAVRIN_TEST_VARIABLE=kept"},
       {"GDK_BACKEND=wayland"}},
  };
  const fs::path envFile = root / "env";
  for (const bool kde : {false, true}) {
    const std::string name = kde ? "kdialog" : "zenity";
    fs::remove_all(bin);
    fs::create_directories(bin);
    program(name, "env > '" + envFile.string() + "'\nprintf '%s\\n' '" + (root / "a.cube").string() + "'");
    for (const Case& c : cases) {
      const std::string label = name + " WAYLAND_DISPLAY=" + (c.wayland ? c.wayland : "(unset)") +
                                " GDK_BACKEND=" + (c.gdk ? c.gdk : "(unset)");
      if (c.wayland)
        ::setenv("WAYLAND_DISPLAY", c.wayland, 1);
      else
        ::unsetenv("WAYLAND_DISPLAY");
      if (c.gdk)
        ::setenv("GDK_BACKEND", c.gdk, 1);
      else
        ::unsetenv("GDK_BACKEND");
      ::unsetenv("QT_QPA_PLATFORM");
      fs::remove(envFile);
      ASSERT_TRUE(dialog(false, "en")->runModal()) << label;
      std::vector<std::string> lines;
      std::istringstream in(readFile(envFile));
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      const auto has = [&](const std::string& prefix) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
      };
      const auto count = [&](const std::string& prefix) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
      };
      EXPECT_FALSE(has("LD_LIBRARY_PATH=")) << label;
      EXPECT_FALSE(has("LD_PRELOAD=")) << label;
      for (const std::string& e : c.expected) EXPECT_TRUE(std::count(lines.begin(), lines.end(), e) == 1) << label << ": " << e;
      for (const std::string& a : c.absent) EXPECT_FALSE(has(a)) << label << ": " << a;
      EXPECT_LE(count("GDK_BACKEND="), 1) << label;
    }
  }
}

// While the child runs, the editor keeps drawing and takes no input; closing the editor (or
// the session's window) ends the child, and nothing is chosen.
TEST_F(DesktopDialog, ClosingTheEditorEndsTheChild) {
  const fs::path pidFile = root / "pid";
  program("zenity", "echo $$ > '" + pidFile.string() + "'\nexec /bin/sleep 30");
  for (const bool closeEditor : {true, false}) {
    fs::remove(pidFile);
    editor->visible = true;
    int passesWithChild = 0;
    bool editorTookInput = false;
    system.onPass = [&] {
      if (!fs::exists(pidFile) || readFile(pidFile).empty()) return;
      editorTookInput = editorTookInput || system.modal == editor.get() || system.modal == nullptr;
      if (++passesWithChild == 5) {
        if (closeEditor)
          editor->close();  // as the window manager's close button does
        else
          system.keyWindow()->close();  // the session's own window
      }
    };
    const auto began = std::chrono::steady_clock::now();
    auto selector = dialog(false, "en");
    EXPECT_FALSE(selector->runModal());
    system.onPass = nullptr;
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
    EXPECT_GE(passesWithChild, 5) << "the editor draws while the child runs";
    EXPECT_FALSE(editorTookInput);
    EXPECT_EQ(system.modal, editor.get()) << "the editor takes input again";
    const pid_t pid = static_cast<pid_t>(std::stol(readFile(pidFile)));
    EXPECT_NE(::kill(pid, 0), 0) << "the child still runs";
  }
}

// While the program runs, its window is looked for on every tenth pass only (a search reads
// a property of every window on the screen), until it is found.
TEST_F(DesktopDialog, LooksForTheProgramsWindowOnEveryTenthPassUntilItIsFound) {
  const fs::path pidFile = root / "pid", go = root / "go";
  program("zenity", "echo $$ > '" + pidFile.string() + "'\nwhile [ ! -e '" + go.string() +
                        "' ]; do sleep 0.01; done\nprintf '%s\\n' '" + (root / "a.cube").string() + "'");
  for (const std::size_t foundBy : {std::size_t{0}, std::size_t{3}}) {
    const std::string label = foundBy == 0 ? "never found" : "found by the third search";
    fs::remove(pidFile);
    fs::remove(go);
    system.searches.clear();
    system.foreignWindowAfter = foundBy;
    int passesWithChild = 0;
    system.onPass = [&] {
      if (fs::exists(pidFile) && ++passesWithChild == 100) std::ofstream(go) << "";
    };
    const int passesBefore = system.passes;
    EXPECT_TRUE(dialog(false, "en")->runModal()) << label;
    system.onPass = nullptr;
    const int passes = system.passes - passesBefore;
    ASSERT_GE(passesWithChild, 100) << label;
    ASSERT_FALSE(system.searches.empty()) << label << ": the program's window was never looked for";
    int closest = passes;  // the fewest passes between two searches
    for (std::size_t i = 1; i < system.searches.size(); ++i)
      closest = std::min(closest, system.searches[i] - system.searches[i - 1]);
    EXPECT_GE(closest, 10) << label << ": " << system.searches.size() << " searches in " << passes << " passes";
    if (foundBy == 0)
      EXPECT_GE(system.searches.size(), static_cast<std::size_t>(passes / 10)) << label;
    else
      EXPECT_EQ(system.searches.size(), foundBy) << label << ": looked for again once found";
  }
}

// Whether a process has ended: gone, or a zombie that its new parent has not reaped yet.
bool ended(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// The program runs in a process group of its own, and the whole group goes when the editor
// closes: a wrapper's own dialog does not stay on screen, even when the wrapper and its
// dialog ignore SIGTERM.
TEST_F(DesktopDialog, ClosingTheEditorEndsTheProgramsProcessGroup) {
  const fs::path pidFile = root / "pid", innerFile = root / "inner";
  program("zenity", "trap '' TERM\n( exec /bin/sleep 30 ) &\necho $! > '" + innerFile.string() +
                        "'\ncut -d' ' -f5 /proc/$$/stat > '" + root.string() + "/group'\necho $$ > '" +
                        pidFile.string() + "'\nwait");
  system.onPass = [&] {
    if (fs::exists(pidFile) && !readFile(pidFile).empty()) editor->close();
  };
  const auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(dialog(false, "en")->runModal());
  system.onPass = nullptr;
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
  const pid_t pid = static_cast<pid_t>(std::stol(readFile(pidFile)));
  const pid_t inner = static_cast<pid_t>(std::stol(readFile(innerFile)));
  EXPECT_EQ(std::stol(readFile(root / "group")), pid) << "the program is not the leader of its own process group";
  EXPECT_TRUE(ended(pid));
  // The wrapper's own child was killed with it (its new parent reaps it a moment later).
  bool innerEnded = false;
  for (int i = 0; i < 500 && !(innerEnded = ended(inner)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(innerEnded) << "the wrapper's child still runs";
  if (!innerEnded) ::kill(inner, SIGKILL);
}

// A pass of the editor's drawing fails while the dialog runs: the failure goes on to the
// caller, and the dialog's session and its child end with it, so the editor takes input again.
TEST_F(DesktopDialog, AFailingPassEndsTheSessionAndTheChild) {
  const fs::path pidFile = root / "pid";
  program("zenity", "echo $$ > '" + pidFile.string() + "'\nexec /bin/sleep 30");
  system.onPass = [&] {
    if (fs::exists(pidFile) && !readFile(pidFile).empty()) throw std::runtime_error("drawing failed");
  };
  auto selector = dialog(false, "en");
  EXPECT_THROW(selector->runModal(), std::runtime_error);
  system.onPass = nullptr;
  EXPECT_EQ(system.modal, editor.get()) << "the editor takes input again";
  EXPECT_EQ(system.keyWindow(), editor.get());
  const pid_t pid = static_cast<pid_t>(std::stol(readFile(pidFile)));
  EXPECT_NE(::kill(pid, 0), 0) << "the child still runs";
}

// Without either program, without a display, or with a program that cannot start, the
// built-in chooser opens.
TEST_F(DesktopDialog, FallsBackToTheBuiltInChooser) {
  const CRect chooser(0, 0, FileChooserView::kWidth, FileChooserView::kHeight);
  EXPECT_FALSE(dialog(false, "en")->runModal());
  ASSERT_EQ(system.windowsAsked.size(), 1u);
  EXPECT_EQ(system.windowsAsked[0].getWidth(), chooser.getWidth());
  EXPECT_EQ(system.windowsAsked[0].getHeight(), chooser.getHeight());

  answering("zenity", "/tmp/a.cube\n");
  ::unsetenv("DISPLAY");
  EXPECT_FALSE(dialog(true, "en")->runModal());
  EXPECT_EQ(system.windowsAsked.size(), 2u);
  EXPECT_FALSE(argumentsOf("zenity")) << "no display: no dialog program";

  ::setenv("DISPLAY", ":73", 1);
  std::ofstream(bin / "zenity") << "#!/no/such/shell\n";
  EXPECT_FALSE(dialog(false, "en")->runModal());
  EXPECT_EQ(system.windowsAsked.size(), 3u);
}

}  // namespace
}  // namespace VSTGUI
