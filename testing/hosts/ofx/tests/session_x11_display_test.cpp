// The editor's display in two hard cases, on a private Xvfb server that resets when its last
// client leaves (it runs without -noreset) and that has no client but the editor: sessions
// one after the other, the server resetting after each; and a server that ends while the
// editor shows. The render that runs the editor is the test's thread; the probe's idle
// function runs on every pass of the editor's loop.
#include "session_fixture.h"

#include <kv1_xvfb.h>

#include <vstgui/lib/cframe.h>
#include <vstgui/lib/platform/nativewindow.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kv1 {
namespace {

using session::probe;

// The editor's window and layout as the editor's thread sees them at its first pass with the
// editor showing.
struct first_look {
  bool seen = false;
  VSTGUI::CRect window;  // the window's content, as the display reports it
  VSTGUI::CRect layout;  // the editor's frame
};

// Editor's thread: the editor's window, while the editor shows.
VSTGUI::NativeWindow* editor_window(tavrin& c, first_look& look) {
  const auto v = std::dynamic_pointer_cast<tavrin_ui>(c.get_view());
  VSTGUI::WindowSystem* system = VSTGUI::getWindowSystem();
  VSTGUI::NativeWindow* window = system != nullptr ? system->keyWindow() : nullptr;
  if (v == nullptr || !v->is_open() || !v->frame || window == nullptr) return nullptr;
  look.seen = true;
  look.window = window->frame();
  look.layout = v->frame->getViewSize();
  return window;
}

struct EditorDisplayOnX11 : session::session_base {
  std::optional<test::xvfb_server> server;

  void SetUp() override {
    start_server();
    VSTGUI::setWindowSystem(nullptr);
    start_plugin();
  }
  void TearDown() override {
    probe().on_idle = nullptr;
    session_base::TearDown();
    server.reset();
  }
  void start_server() {
    server.emplace("1920x1080x24");
    ASSERT_TRUE(server->running()) << "Xvfb did not start";
    use_display(server->display());
  }
};

// Each session's connection is the server's only client: when it closes, the server resets,
// and the next session may arrive during that reset. Every editor still opens, its window and
// its layout both at the size that the screen gives (1728 x 923 on 1920 x 1080).
TEST_F(EditorDisplayOnX11, EveryOpenOnAServerThatResetsAfterEachSessionHasTheScreensSize) {
  auto inst = instance(64, 32);
  std::vector<std::string> failures;
  for (int i = 0; i < 100; ++i) {
    first_look look;
    probe().on_idle = [&](tavrin& c) {
      if (look.seen) return;
      if (VSTGUI::NativeWindow* window = editor_window(c, look)) window->close();
    };
    const std::size_t messages = h.messages().size();
    const OfxStatus status = open_editor(*inst);
    std::string failure;
    if (status != kOfxStatOK) failure = " status " + std::to_string(status);
    if (h.messages().size() != messages) failure += " message \"" + h.messages().back() + "\"";
    if (!look.seen)
      failure += " no editor";
    else if (look.window.getWidth() != 1728 || look.window.getHeight() != 923 || look.layout.getWidth() != 1728 ||
             look.layout.getHeight() != 923)
      failure += " window " + std::to_string(look.window.getWidth()) + "x" +
                 std::to_string(look.window.getHeight()) + " layout " + std::to_string(look.layout.getWidth()) +
                 "x" + std::to_string(look.layout.getHeight());
    if (!failure.empty()) failures.push_back("open " + std::to_string(i) + ":" + failure);
  }
  EXPECT_TRUE(failures.empty()) << failures.size() << " of 100 opens failed, first: " << failures.front();
  EXPECT_EQ(VSTGUI::x11Resources().connections, 0);
  s->destroy(*inst);
}

// The server ends while the editor shows: the render returns, the host's message suite tells
// why the editor closed, and the editor's values still go back to the host. Once the editor's
// thread reads the broken connection first, once it writes to it first (a write to a socket
// whose other end is gone raises SIGPIPE, which must not end the host).
TEST_F(EditorDisplayOnX11, AServerThatEndsUnderTheEditorEndsTheSessionWithTheHostsMessage) {
  auto inst = instance(64, 32);
  for (const bool write_first : {false, true}) {
    SCOPED_TRACE(write_first ? "the editor writes first" : "the editor reads first");
    start_server();
    const std::string display = server->display();
    first_look look;
    probe().on_idle = [&](tavrin& c) {
      if (look.seen || editor_window(c, look) == nullptr) return;
      server.reset();  // stopped and waited for
      if (write_first) std::dynamic_pointer_cast<tavrin_ui>(c.get_view())->frame->setCursor(VSTGUI::kCursorHand);
    };
    const std::size_t messages = h.messages().size();
    const std::size_t states = writes_of("binaryStateParam").size();
    EXPECT_EQ(open_editor(*inst), kOfxStatOK);
    ASSERT_TRUE(look.seen) << "no editor";
    ASSERT_EQ(h.messages().size(), messages + 1);
    EXPECT_EQ(h.messages().back(), "OfxMessageError: The editor was closed: the connection to the X display \"" +
                                       display + "\" was lost.");
    EXPECT_EQ(writes_of("binaryStateParam").size(), states + 1);
  }
  // A display that is there again gives the next session its editor.
  start_server();
  first_look look;
  probe().on_idle = [&](tavrin& c) {
    if (look.seen) return;
    if (VSTGUI::NativeWindow* window = editor_window(c, look)) window->close();
  };
  const std::size_t messages = h.messages().size();
  EXPECT_EQ(open_editor(*inst), kOfxStatOK);
  EXPECT_TRUE(look.seen);
  EXPECT_EQ(h.messages().size(), messages);
  s->destroy(*inst);
}

}  // namespace
}  // namespace kv1
