// The X11 window's title properties, what an exception out of a view's handler does to the
// events of one pass, and how a window ends when another client closes or destroys it.
#include "x11_test_support.h"

#include <vstgui/lib/cview.h>

#include <chrono>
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

// Handles events, failures of views included, until done() holds; counts the failures that
// reached the caller in `failures` when given.
template <class Done>
bool pumpThroughFailures(WindowSystem* system, Done done, int* failures = nullptr,
                         std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  return kv1::test::eventually(
      [&] {
        try {
          system->processPendingEvents();
        } catch (const std::runtime_error&) {
          if (failures) ++*failures;
        }
        return done();
      },
      limit);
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

// A view that takes presses and counts the cancels of held ones.
class cancel_counting_view : public CView {
 public:
  using CView::CView;
  CMouseEventResult onMouseDown(CPoint&, const CButtonState&) override {
    ++presses;
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseCancel() override {
    ++cancels;
    return kMouseEventHandled;
  }
  int presses = 0;
  int cancels = 0;
};

// A window shown above the others in a modal session of its own, as alerts and the file
// selector run, with `content` filling its frame. The session ends and the window closes
// with it.
class modal_panel {
 public:
  modal_panel(WindowSystem* system, CView* content, const CRect& where) : system(system) {
    window = system->createWindow(where);
    if (!window) {
      content->forget();
      return;
    }
    frame = new CFrame(CRect(0, 0, where.getWidth(), where.getHeight()), nullptr);
    if (frame->open(window->contentView())) frame->addView(content);
    window->makeKeyAndOrderFront();
    session = system->beginModalSessionForWindow(window);
  }
  ~modal_panel() {
    if (session) system->endModalSession(session);
    if (frame) frame->close();
    if (window) window->close();
  }
  modal_panel(const modal_panel&) = delete;
  modal_panel& operator=(const modal_panel&) = delete;
  xcb_window_t id() const { return static_cast<xcb_window_t>(window->nativeHandle()); }

  WindowSystem* system;
  SharedPointer<NativeWindow> window;
  CFrame* frame = nullptr;
  ModalSession* session = nullptr;
};

// The editor's window in a modal session, with a panel above it in which the user holds a
// press. Another client ends the editor's window, by the window manager's close or by
// destroying it (`xdotool windowclose`): either way the window closes, and the panel above it
// ends first (its session aborted, its press cancelled, the panel hidden).
TEST_F(X11Window, AWindowDestroyedByAnotherClientEndsAsTheWindowManagersCloseDoes) {
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "closed by the window manager");
    openWindow(50, 50, 200, 100);
    ModalSession* own = system->beginModalSessionForWindow(window);
    auto* held = new cancel_counting_view(CRect(0, 0, 120, 60));
    {
      modal_panel panel(system, held, CRect(90, 70, 210, 130));
      ASSERT_TRUE(panel.window);
      ASSERT_TRUE(pumpUntil([&] { return user.viewable(panel.id()); }));
      user.button_press(panel.id(), 20, 20);
      user.sync();
      ASSERT_TRUE(pumpUntil([&] { return held->presses == 1; }));
      if (destroy)
        user.destroy_window(windowId());
      else
        user.close_window(windowId());
      user.sync();
      // A window left open here keeps its host's editor loop running for good.
      EXPECT_TRUE(kv1::test::eventually(
          [&] {
            system->processPendingEvents();
            return !window->isVisible();
          },
          std::chrono::seconds(10)));
      EXPECT_EQ(held->cancels, 1);
      EXPECT_FALSE(panel.window->isVisible());
      EXPECT_EQ(system->runModalSession(panel.session), WindowSystem::kModalResponseAbort);
      EXPECT_EQ(system->keyWindow(), nullptr);
      user.button_release(panel.id(), 20, 20);
    }
    system->endModalSession(own);
    frame->close();
    frame = nullptr;
    window->close();
    window = nullptr;
    pumpFor(20);
    if (HasFatalFailure()) return;
  }
}

// Two panels above the window, the inner one failing as it ends (its view fails to cancel the
// press the user holds in it). The window manager's close of the window ends both panels and
// then the window, whatever ending a panel did; the failure still reaches the caller of the
// pass, which reports it.
TEST_F(X11Window, TheWindowManagersCloseEndsTheWindowWhenEndingAPanelAboveItFails) {
  openWindow(50, 50, 200, 100);
  ModalSession* own = system->beginModalSessionForWindow(window);
  {
    modal_panel outer(system, new cancel_counting_view(CRect(0, 0, 120, 60)), CRect(70, 60, 190, 120));
    auto* failing = new failing_cancel_view(CRect(0, 0, 120, 60));
    modal_panel inner(system, failing, CRect(90, 70, 210, 130));
    ASSERT_TRUE(outer.window);
    ASSERT_TRUE(inner.window);
    ASSERT_TRUE(pumpUntil([&] { return user.viewable(inner.id()); }));
    user.button_press(inner.id(), 20, 20);
    user.sync();
    ASSERT_TRUE(pumpUntil([&] { return failing->presses == 1; }));
    user.close_window(windowId());
    user.sync();
    int failures = 0;
    EXPECT_TRUE(pumpThroughFailures(
        system, [&] { return !window->isVisible(); }, &failures, std::chrono::seconds(10)));
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(inner.window->isVisible());
    EXPECT_FALSE(outer.window->isVisible());
    EXPECT_EQ(system->runModalSession(outer.session), WindowSystem::kModalResponseAbort);
    user.button_release(inner.id(), 20, 20);
  }
  system->endModalSession(own);
}

}  // namespace
}  // namespace VSTGUI::test
