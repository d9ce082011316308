// The editor tools (ofx_open_png, aex_open_png) run as a user runs them: their help, and a
// display that cannot be reached, where the plug-in's message to the host reaches the user on
// stderr in the language of the locale and the tool ends with status 1.
#include <kv1_test_env.h>
#include <kv1_test_png.h>
#include <kv1_xvfb.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct tool_run {
  int status = -1;  // the exit status; -1 when the tool did not end by exiting
  std::string out;
  std::string err;
};

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a tool with this process's environment, changed by `changes` (a variable without a
// value is removed), its output and errors captured.
tool_run run_tool(const std::vector<std::string>& argv,
                  const std::map<std::string, std::optional<std::string>>& changes) {
  kv1::test::temp_folder folder;
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (changes.count(entry.substr(0, entry.find('='))) == 0) env.push_back(entry);
  }
  for (const auto& [name, value] : changes)
    if (value) env.push_back(name + "=" + *value);
  std::vector<char*> envp, args;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> arguments = argv;
  for (std::string& a : arguments) args.push_back(a.data());
  args.push_back(nullptr);

  const std::string out = folder / "out", err = folder / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  tool_run run;
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = file_text(out);
  run.err = file_text(err);
  return run;
}

struct tool {
  const char* name;
  const char* path;
  std::vector<std::string> options;  // after the image
  // What the host shows when the editor cannot reach the display, before the reason.
  const char* english;
  const char* german;
  // An option of another tool, which this one refuses (nullptr: none).
  const char* foreign_option;
};

const std::vector<tool>& tools() {
  static const std::vector<tool> all = {
      {"ofx_open_png", OFX_OPEN_PNG, {}, "OfxMessageError: The editor window could not be opened: ",
       "OfxMessageError: Das Editorfenster konnte nicht geöffnet werden: ", "--premiere"},
      {"aex_open_png", AEX_OPEN_PNG, {}, "The editor window could not be opened: ",
       "Das Editorfenster konnte nicht geöffnet werden: ", nullptr},
      {"aex_open_png --premiere", AEX_OPEN_PNG, {"--premiere"}, "The editor window could not be opened: ",
       "Das Editorfenster konnte nicht geöffnet werden: ", nullptr},
  };
  return all;
}

class OpenPngTool : public ::testing::TestWithParam<std::size_t> {
 protected:
  const tool& t() const { return tools()[GetParam()]; }
};

TEST_P(OpenPngTool, HelpPrintsTheUsageAndSucceeds) {
  for (const char* help : {"--help", "-h"}) {
    const tool_run run = run_tool({t().path, help}, {});
    EXPECT_EQ(run.status, 0) << help << "\n" << run.err;
    EXPECT_EQ(run.out.rfind(std::string("usage: ") + t().path + " IMAGE.png [OUTPUT.png]", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("$DISPLAY"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
  }
}

// An unknown option is refused wherever it stands, never taken for the output file.
TEST_P(OpenPngTool, WrongArgumentsPrintTheUsageAndFail) {
  std::vector<std::vector<std::string>> cases = {{},
                                                 {"a.png", "b.png", "c.png"},
                                                 {"--no-such-option", "a.png"},
                                                 {"a.png", "--no-such-option"},
                                                 {"a.png", "b.png", "-x"}};
  if (t().foreign_option != nullptr) {
    cases.push_back({"a.png", t().foreign_option});
    cases.push_back({"a.png", "b.png", t().foreign_option});
  }
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    std::vector<std::string> argv = {t().path};
    argv.insert(argv.end(), args.begin(), args.end());
    const tool_run run = run_tool(argv, {});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("usage: "), std::string::npos) << run.err;
  }
}

// The display cannot be reached: the plug-in's message to the host is printed, in the
// language that the first set one of LC_ALL, LC_MESSAGES and LANG names, and the tool fails.
TEST_P(OpenPngTool, AnEditorThatDidNotOpenIsReportedWithItsReasonAndFails) {
  kv1::test::temp_folder folder;
  kv1::test::argb_image image(8, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) image.at(x, y) = 0xff000000u | static_cast<std::uint32_t>(x * 30) << 8;
  const std::string png = folder / "frame.png";
  ASSERT_TRUE(kv1::test::write_png(image, png));
  const std::optional<int> unused = kv1::test::reserve_display_number();
  ASSERT_TRUE(unused.has_value());
  const std::string nowhere = ":" + std::to_string(*unused);
  const std::string english = std::string(t().english) + "the X display \"" + nowhere +
                              "\" cannot be reached or refused the connection.\n";
  const std::string german = std::string(t().german) + "das X-Display \"" + nowhere +
                             "\" ist nicht erreichbar oder hat die Verbindung abgelehnt.\n";
  using env = std::optional<std::string>;
  struct locale_case {
    env all, messages, lang;
    bool is_german;
  };
  const locale_case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, false},
      {"de_DE.UTF-8", std::nullopt, std::nullopt, true},
      {std::nullopt, "de_AT", "en_GB.UTF-8", true},
      {std::nullopt, std::nullopt, "de_CH.UTF-8", true},
      {"C", std::nullopt, "de_DE.UTF-8", false},
      {"", "", "de_DE.UTF-8", true},
      {"fr_FR.UTF-8", "de_DE.UTF-8", std::nullopt, false},
  };
  for (const locale_case& c : cases) {
    std::vector<std::string> argv = {t().path, png};
    argv.insert(argv.end(), t().options.begin(), t().options.end());
    const tool_run run = run_tool(argv, {{"DISPLAY", nowhere}, {"LC_ALL", c.all}, {"LC_MESSAGES", c.messages},
                                         {"LANG", c.lang}});
    const std::string where = "LC_ALL=" + c.all.value_or("(unset)") + " LC_MESSAGES=" +
                              c.messages.value_or("(unset)") + " LANG=" + c.lang.value_or("(unset)");
    EXPECT_EQ(run.status, 1) << where << "\n" << run.err;
    EXPECT_EQ(run.err, c.is_german ? german : english) << where;
  }
}

TEST_P(OpenPngTool, NoDisplayIsReportedAndFails) {
  kv1::test::temp_folder folder;
  const std::string png = folder / "frame.png";
  ASSERT_TRUE(kv1::test::write_png(kv1::test::argb_image(2, 2), png));
  for (const std::optional<std::string>& display : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    const tool_run run = run_tool({t().path, png}, {{"DISPLAY", display}});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("no display"), std::string::npos) << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, OpenPngTool, ::testing::Range<std::size_t>(0, 3),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           std::string name = tools()[info.param].name;
                           for (char& c : name)
                             if (c == ' ' || c == '-') c = '_';
                           return name;
                         });

}  // namespace
