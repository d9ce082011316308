// The editor's display in two hard cases, in both host modes, on a private Xvfb server that
// resets when its last client leaves (it runs without -noreset) and that has no client but
// the editor: sessions one after the other, the server resetting after each; and a server
// that ends while the editor shows. The host's main thread is the test's; a function of the
// test runs on every pass of the dialog's loop (editor_driver.h).
#include <gtest/gtest.h>

#include <kv1_test_env.h>
#include <kv1_xvfb.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor_driver.h"
#include "support.h"

namespace {

using aex_sim::host_mode;
using aex_sim::world;
using namespace aex_sim::testing;

// What the pass function does, and what it saw of the editor at its first pass with the
// editor showing.
struct pass_state {
  aex_editor_sizes_fn sizes = nullptr;
  aex_editor_close_window_fn close = nullptr;
  aex_editor_change_cursor_fn change_cursor = nullptr;
  // Done at the first pass with the editor showing; closing the window when empty.
  std::function<void()> at_first_look;
  bool seen = false;
  double window_width = 0, window_height = 0, layout_width = 0, layout_height = 0;
};

void on_pass(void* context) {
  auto& p = *static_cast<pass_state*>(context);
  if (p.seen || p.sizes(&p.window_width, &p.window_height, &p.layout_width, &p.layout_height) != 1) return;
  p.seen = true;
  if (p.at_first_look)
    p.at_first_look();
  else
    p.close();
}

std::string message_of(const PF_OutData& out) {
  if ((out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) == 0) return {};
  return std::string(out.return_msg, strnlen(out.return_msg, sizeof out.return_msg));
}

class EditorDisplayOnX11 : public ::testing::TestWithParam<host_mode> {
 protected:
  void SetUp() override {
    start_server();
    s.emplace(AEX_EDITOR_BUNDLE, GetParam());
    const auto symbol = [&](const char* name) { return s->h.bundle_symbol(name); };
    const auto use_display = reinterpret_cast<aex_editor_use_display_fn>(symbol(AEX_EDITOR_USE_DISPLAY));
    each_pass = reinterpret_cast<aex_editor_each_pass_fn>(symbol(AEX_EDITOR_EACH_PASS));
    pass.sizes = reinterpret_cast<aex_editor_sizes_fn>(symbol(AEX_EDITOR_SIZES));
    pass.close = reinterpret_cast<aex_editor_close_window_fn>(symbol(AEX_EDITOR_CLOSE_WINDOW));
    pass.change_cursor = reinterpret_cast<aex_editor_change_cursor_fn>(symbol(AEX_EDITOR_CHANGE_CURSOR));
    ASSERT_TRUE(use_display && each_pass && pass.sizes && pass.close && pass.change_cursor);
    use_display();
    each_pass(&on_pass, &pass);
    instance = s->h.new_instance();
    frame.fill_pattern(3);
    s->h.set_current_frame(instance, &frame);
  }
  void TearDown() override {
    if (each_pass) each_pass(nullptr, nullptr);
    s.reset();
    display_env.reset();
    server.reset();
  }
  void start_server() {
    display_env.reset();
    server.emplace("1920x1080x24");
    ASSERT_TRUE(server->running()) << "Xvfb did not start";
    display_env.emplace("DISPLAY", server->display());
  }
  // One dialog command on this thread, as the host's main thread sends it.
  PF_Err dialog() {
    pass.seen = false;
    return s->h.do_dialog(instance);
  }

  std::optional<kv1::test::xvfb_server> server;
  std::optional<kv1::test::scoped_env> display_env;
  std::optional<session> s;
  aex_editor_each_pass_fn each_pass = nullptr;
  pass_state pass;
  world frame{96, 54, false};
  int instance = 0;
};

// Each session's connection is the server's only client: when it closes, the server resets,
// and the next session may arrive during that reset. Every editor still opens, its window and
// its layout both at the size that the screen gives (1728 x 923 on 1920 x 1080).
TEST_P(EditorDisplayOnX11, EveryOpenOnAServerThatResetsAfterEachSessionHasTheScreensSize) {
  std::vector<std::string> failures;
  for (int i = 0; i < 100; ++i) {
    const PF_Err result = dialog();
    const std::string message = message_of(s->h.last_out());
    std::string failure;
    if (result != PF_Err_NONE) failure = "error " + std::to_string(result);
    if (!message.empty()) failure += " message \"" + message + "\"";
    if (!pass.seen)
      failure += " no editor";
    else if (pass.window_width != 1728 || pass.window_height != 923 || pass.layout_width != 1728 ||
             pass.layout_height != 923)
      failure += " window " + std::to_string(pass.window_width) + "x" + std::to_string(pass.window_height) +
                 " layout " + std::to_string(pass.layout_width) + "x" + std::to_string(pass.layout_height);
    if (!failure.empty()) failures.push_back("open " + std::to_string(i) + ":" + failure);
  }
  EXPECT_TRUE(failures.empty()) << failures.size() << " of 100 opens failed, first: " << failures.front();
  expect_context_released(s->h);
}

// The server ends while the editor shows: the dialog returns, the host shows why the editor
// closed, and what the session owes the host still goes back (the state is flattened). Once
// the editor's thread reads the broken connection first, once it writes to it first (a write
// to a socket whose other end is gone raises SIGPIPE, which must not end the host).
TEST_P(EditorDisplayOnX11, AServerThatEndsUnderTheEditorEndsTheSessionWithTheHostsMessage) {
  for (const bool write_first : {false, true}) {
    SCOPED_TRACE(write_first ? "the editor writes first" : "the editor reads first");
    start_server();
    const std::string display = server->display();
    pass.at_first_look = [&] {
      server.reset();  // stopped and waited for
      if (write_first) pass.change_cursor();
    };
    const auto spoiled = spoil_sequence(s->h, instance);
    EXPECT_EQ(dialog(), PF_Err_NONE);
    ASSERT_TRUE(pass.seen) << "no editor";
    EXPECT_EQ(message_of(s->h.last_out()),
              "The editor was closed: the connection to the X display \"" + display + "\" was lost.");
    EXPECT_NE(s->h.sequence_bytes(instance), spoiled) << "the state was not flattened";
    expect_context_released(s->h);
  }
  // A display that is there again gives the next session its editor.
  start_server();
  pass.at_first_look = nullptr;
  EXPECT_EQ(dialog(), PF_Err_NONE);
  EXPECT_TRUE(pass.seen);
  EXPECT_EQ(message_of(s->h.last_out()), "");
}

INSTANTIATE_TEST_SUITE_P(BothHosts, EditorDisplayOnX11, aex_sim::testing::both_hosts(),
                         aex_sim::testing::host_param_name());

}  // namespace
