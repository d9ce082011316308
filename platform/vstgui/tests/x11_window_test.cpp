// The X11 window's title properties, and what an exception out of a view's handler does to
// the events of one pass.
#include "x11_test_support.h"

#include <vstgui/lib/cview.h>

#include <stdexcept>
#include <string>

namespace VSTGUI::test {
namespace {

// A property's type and bytes as the server holds them.
struct property_value {
  xcb_atom_t type = XCB_NONE;
  std::string bytes;
};

property_value read_property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name) {
  property_value result;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
  if (reply == nullptr) return result;
  result.type = reply->type;
  result.bytes.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                      static_cast<std::size_t>(xcb_get_property_value_length(reply)));
  free(reply);
  return result;
}

using X11Window = X11Toolkit;

TEST_F(X11Window, TitleIsUtf8InNetWmNameAndLatin1InWmName) {
  openWindow(50, 50, 200, 100);
  const struct {
    std::string title;
    std::string latin1;
  } cases[] = {
      {"Korvane - Tavrin", "Korvane - Tavrin"},
      {std::string("Gr\xC3\xB6\xC3\x9F") + "e", std::string("Gr\xF6\xDF") + "e"},
      {"\xE2\x80\x93 \xCE\xA9 \xF0\x9F\x8E\xA8", "? ? ?"},
      {"bad \xFF byte", "bad ? byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    window->setTitle(c.title);
    // The server takes the window's requests in its own time: wait until the new name is there.
    property_value net;
    EXPECT_TRUE(pumpUntil([&] {
      net = read_property(user.connection(), windowId(), user.atom("_NET_WM_NAME"));
      return net.bytes == c.title;
    }));
    EXPECT_EQ(net.type, user.atom("UTF8_STRING"));
    EXPECT_EQ(net.bytes, c.title);
    const property_value wm = read_property(user.connection(), windowId(), XCB_ATOM_WM_NAME);
    EXPECT_EQ(wm.type, XCB_ATOM_STRING);
    EXPECT_EQ(wm.bytes, c.latin1);
  }
}

// A view that counts presses and fails on those it is told to.
class failing_view : public CView {
 public:
  using CView::CView;
  CMouseEventResult onMouseDown(CPoint&, const CButtonState&) override {
    if (++presses <= failures) throw std::runtime_error("view failure");
    return kMouseEventHandled;
  }
  int presses = 0;
  int failures = 0;
};

TEST_F(X11Window, AThrowingViewLeavesTheRestOfTheEventsToBeHandled) {
  openWindow(50, 50, 200, 100);
  auto* view = new failing_view(CRect(0, 0, 200, 100));
  frame->addView(view);
  view->failures = 1;
  // Three clicks reach the connection before one pass handles them.
  for (int i = 0; i < 3; ++i) user.click(windowId(), 20 + i, 20);
  user.sync();
  // The pass that meets the failure handles the two clicks behind it too, and then reports it.
  bool thrown = false;
  ASSERT_TRUE(kv1::test::eventually([&] {
    try {
      system->processPendingEvents();
    } catch (const std::runtime_error&) {
      thrown = true;
      return true;
    }
    return view->presses >= 3;
  }));
  EXPECT_TRUE(thrown);
  EXPECT_EQ(view->presses, 3);
  // Nothing is left over for the next pass.
  pumpFor(50);
  EXPECT_EQ(view->presses, 3);
}

// A view that takes presses and fails when a press is cancelled.
class failing_cancel_view : public CView {
 public:
  using CView::CView;
  CMouseEventResult onMouseDown(CPoint&, const CButtonState&) override {
    ++presses;
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseCancel() override { throw std::runtime_error("cancel failure"); }
  int presses = 0;
};

// Handles events, failures of views included, until done() holds.
template <class Done>
bool pumpThroughFailures(WindowSystem* system, Done done) {
  return kv1::test::eventually([&] {
    try {
      system->processPendingEvents();
    } catch (const std::runtime_error&) {
    }
    return done();
  });
}

// Input that the server delivered before the window manager's close but that is handled after
// it (it waits behind the close in the queue) reaches no view: a closed window takes no input.
TEST_F(X11Window, InputQueuedBehindTheWindowManagersCloseReachesNoView) {
  openWindow(50, 50, 200, 100);
  auto* view = new failing_view(CRect(0, 0, 200, 100));
  frame->addView(view);
  user.close_window(windowId());
  user.click(windowId(), 20, 20);
  user.sync();
  ASSERT_TRUE(pumpUntil([&] { return !window->isVisible(); }));
  pumpFor(50);
  EXPECT_EQ(view->presses, 0);
}

// A press is held while the window manager's close comes, and the view fails to cancel it:
// the window closes all the same, or the user would be left with a window that never closes.
TEST_F(X11Window, TheCloseEndsTheWindowWhenCancellingAHeldPressFails) {
  openWindow(50, 50, 200, 100);
  auto* view = new failing_cancel_view(CRect(0, 0, 200, 100));
  frame->addView(view);
  user.button_press(windowId(), 20, 20);
  user.sync();
  ASSERT_TRUE(pumpUntil([&] { return view->presses == 1; }));
  user.close_window(windowId());
  user.sync();
  EXPECT_TRUE(pumpThroughFailures(system, [&] { return !window->isVisible(); }));
  user.button_release(windowId(), 20, 20);
}

}  // namespace
}  // namespace VSTGUI::test
