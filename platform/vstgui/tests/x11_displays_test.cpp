// The toolkit's X11 window system over displays that come and go in one process, as when
// the display a program used goes away and another takes its place.
#include "x11_test_support.h"

namespace VSTGUI::test {
namespace {

// Each display gets a connection of its own; the drawing library's state for the one
// before (which it keys by the connection's address, often the same again) must not leak
// into the next, or drawing into a window of the new display fails.
TEST(X11Displays, EachNewDisplayDrawsItsWindowsAfterTheLastWentAway) {
  for (int round = 0; round < 12; ++round) {
    kv1::test::xvfb_server server;
    ASSERT_TRUE(server.running()) << "round " << round;
    kv1::test::scoped_env display{"DISPLAY", server.display()};
    kv1::test::x_client user{server.display()};
    ASSERT_TRUE(user.ok());
    WindowSystem* system = getWindowSystem();
    ASSERT_NE(system, nullptr) << "round " << round;
    SharedPointer<NativeWindow> window = system->createWindow(CRect(10, 10, 130, 90));
    ASSERT_TRUE(window) << "round " << round;
    auto* frame = new CFrame(CRect(0, 0, 120, 80), nullptr);
    ASSERT_TRUE(frame->open(window->contentView()));
    const CColor colour(20 + round * 10, 90, 160, 255);
    frame->setBackgroundColor(colour);
    window->makeKeyAndOrderFront();
    const auto id = static_cast<xcb_window_t>(window->nativeHandle());
    const std::uint32_t expected = (static_cast<std::uint32_t>(colour.red) << 16) | (90u << 8) | 160u;
    EXPECT_TRUE(kv1::test::eventually([&] {
      system->processPendingEvents();
      return user.viewable(id) && user.pixel(id, 60, 40) == expected;
    })) << "round "
        << round;
    frame->close();
    window->close();
    window = nullptr;
    system->processPendingEvents();
    user.sync();
  }
}

}  // namespace
}  // namespace VSTGUI::test
