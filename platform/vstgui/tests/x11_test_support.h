// The X11 window system under a private Xvfb, with the shared test client playing the user
// through XTEST (real input, as the server delivers it) and changing the keyboard layout.
#pragma once

#include <vstgui/lib/cframe.h>
#include <vstgui/lib/platform/nativewindow.h>

#include <kv1_test_env.h>
#include <kv1_x_client.h>
#include <kv1_xvfb.h>

#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace VSTGUI::test {

// Runs a program to its end; its exit status, -1 when it could not run.
inline int runProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// One Xvfb for the test suite, named by DISPLAY while a test runs; the toolkit's X11 window
// system on it.
class X11Toolkit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new kv1::test::xvfb_server(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(server->running()) << "Xvfb could not be started";
    ASSERT_TRUE(user.ok());
    system = getWindowSystem();
    ASSERT_NE(system, nullptr);
  }
  void TearDown() override {
    if (frame) frame->close();
    if (window) window->close();
    window = nullptr;
    // Let the server see the window go before the next test.
    if (system) system->processPendingEvents();
    user.sync();
  }

  // Handles events until done() holds; false when it did not in time.
  template <class Done>
  bool pumpUntil(Done done) {
    return kv1::test::eventually([&] {
      system->processPendingEvents();
      return done();
    });
  }
  // Handles events for a while (to see that something does not happen).
  void pumpFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      system->processPendingEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // A window at (x, y) with a frame of w × h, shown and mapped.
  void openWindow(int x, int y, int w, int h) {
    window = system->createWindow(CRect(x, y, x + w, y + h));
    ASSERT_TRUE(window);
    window->setTitle("Editor");
    frame = new CFrame(CRect(0, 0, w, h), nullptr);
    ASSERT_TRUE(frame->open(window->contentView()));
    frame->setBackgroundColor(CColor(40, 40, 40, 255));
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(pumpUntil([&] { return user.viewable(windowId()); }));
  }
  xcb_window_t windowId() const { return static_cast<xcb_window_t>(window->nativeHandle()); }

  static inline kv1::test::xvfb_server* server = nullptr;
  kv1::test::scoped_env display{"DISPLAY", server->display()};
  kv1::test::x_client user{server->display()};
  WindowSystem* system = nullptr;
  SharedPointer<NativeWindow> window;
  CFrame* frame = nullptr;
};

}  // namespace VSTGUI::test
