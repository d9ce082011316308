// Alerts on the editor's own connection: while one is open, clicks on the editor window are
// dropped (not replayed after it closes), the editor keeps drawing and its timers run, and
// the alert is a dialog above the editor window and a child of it.
#include <vstgui/lib/controls/cbuttons.h>
#include <vstgui/lib/cvstguitimer.h>

#include <kv1/sys/alert_panel.h>
#include <kv1/sys/desktop.h>

#include <cairo.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "x11_test_support.h"

namespace VSTGUI::test {
namespace {

struct Clicks : IControlListener {
  void valueChanged(CControl* control) override { values.push_back(control->getValue()); }
  std::vector<float> values;
};

// Closes every other shown window (with the window manager's close message) when the test
// has not ended within fifteen seconds, so that an alert nobody can answer fails the test
// instead of hanging it.
class Watchdog {
 public:
  Watchdog(const std::string& display, xcb_window_t keep)
      : thread([this, display, keep] {
          std::unique_lock lock(mutex);
          if (wake.wait_for(lock, std::chrono::seconds(15), [this] { return done; })) return;
          kv1::test::x_client closer(display);
          for (xcb_window_t w : closer.stacking())
            if (w != keep && closer.viewable(w)) closer.close_window(w);
          closer.sync();
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex);
      done = true;
    }
    wake.notify_all();
    thread.join();
  }

 private:
  std::mutex mutex;
  std::condition_variable wake;
  bool done = false;
  std::thread thread;
};

struct X11Alerts : X11Toolkit {
  void SetUp() override {
    X11Toolkit::SetUp();
    // The editor: at the screen's top left, an on/off button in its corner (away from the
    // alert, which opens over the window's middle), in the editor loop's modal session.
    openWindow(0, 0, 640, 420);
    button = new CTextButton(CRect(20, 20, 140, 50), &clicks, 1, "Enable", CTextButton::kOnOffStyle);
    frame->addView(button);
    session = system->beginModalSessionForWindow(window);
    watchdog.emplace(server->display(), windowId());
    // The button drawn over the frame's background (40, 40, 40).
    ASSERT_TRUE(pumpUntil([&] {
      const uint32_t p = user.pixel(windowId(), 30, 35);
      return p != 0 && p != 0x282828;
    })) << "the editor draws its button";
    buttonPixel = user.pixel(windowId(), 30, 35);
    user.focus(windowId());
  }
  void TearDown() override {
    watchdog.reset();
    if (session) system->endModalSession(session);
    X11Toolkit::TearDown();
  }

  // The alert's window: a shown top-level window besides the editor's.
  xcb_window_t findAlert() {
    for (xcb_window_t w : user.stacking())
      if (w != windowId() && user.viewable(w)) return w;
    return XCB_NONE;
  }
  void clickButtonOf(xcb_window_t alert, const kv1::sys::alert_request& request, bool defaultButton) {
    const auto centre = kv1::sys::alert_panel(request).button_centre(defaultButton);
    ASSERT_TRUE(centre);
    const kv1::test::screen_point corner = user.origin(alert);
    user.click_at(corner.x + centre->first, corner.y + centre->second);
  }
  // The screen's top left 640 × 420 pixels as a PNG, to look at.
  void writeScreen(const std::string& name) {
    constexpr int width = 640, height = 420;
    const std::vector<uint32_t> screen = user.pixels(user.root(), 0, 0, width, height);
    if (screen.empty()) return;
    // 0xRRGGBB a pixel is cairo's RGB24.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y)
      std::memcpy(cairo_image_surface_get_data(s) + y * stride, screen.data() + y * width,
                  width * sizeof(uint32_t));
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, (std::string(SAMPLE_PNG_DIR) + "/" + name).c_str());
    cairo_surface_destroy(s);
  }

  Clicks clicks;
  CTextButton* button = nullptr;
  ModalSession* session = nullptr;
  uint32_t buttonPixel = 0;
  std::optional<Watchdog> watchdog;
};

TEST_F(X11Alerts, ClicksOnTheEditorDuringAnAlertAreDroppedAndTheEditorKeepsDrawing) {
  const kv1::sys::alert_request request{"Tavrin", "Error exporting LUT", "OK", ""};
  // The toolbar's timer shows the alert inside its tick, as the editor does; its ticks go
  // on meanwhile (a busy tick does nothing).
  std::optional<bool> answer;
  bool busy = false;
  int ticksDuringAlert = 0;
  auto toolbar = makeOwned<CVSTGUITimer>(
      [&](CVSTGUITimer*) {
        if (busy) {
          ++ticksDuringAlert;
          return;
        }
        if (answer) return;
        busy = true;
        answer = kv1::sys::show_alert(request);
        busy = false;
      },
      33, true);

  // The user, while the alert is open: clicks the editor's button, makes the editor's
  // window lose its pixels (an expose), then answers the alert.
  int step = 0, waited = 0;
  xcb_window_t alert = XCB_NONE;
  uint32_t transientFor = 0, windowType = 0;
  bool above = false, redrawn = false;
  auto script = makeOwned<CVSTGUITimer>(
      [&](CVSTGUITimer*) {
        switch (step) {
          case 0:
            alert = findAlert();
            if (alert == XCB_NONE) return;
            // Set before the alert was mapped, on the same connection: there by now.
            transientFor = user.transient_for(alert);
            windowType = user.property32(alert, user.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
            {
              const auto order = user.stacking();
              const auto a = std::find(order.begin(), order.end(), alert);
              const auto e = std::find(order.begin(), order.end(), windowId());
              above = a != order.end() && e != order.end() && a > e;
            }
            step = 1;
            return;
          case 1:
            user.click_at(30, 35);
            user.click_at(30, 35);
            user.click_at(30, 35);
            xcb_clear_area(user.connection(), 1, windowId(), 0, 0, 0, 0);
            user.sync();
            step = 2;
            return;
          case 2:
            redrawn = user.pixel(windowId(), 30, 35) == buttonPixel;
            if (!redrawn && ++waited < 100) return;
            writeScreen("alert_over_editor.png");
            clickButtonOf(alert, request, true);
            step = 3;
            return;
          default:
            return;
        }
      },
      15, true);

  ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); })) << "the alert was answered";
  script->stop();
  toolbar->stop();
  EXPECT_EQ(answer, true);
  EXPECT_EQ(transientFor, windowId()) << "the alert is a child of the editor window";
  EXPECT_EQ(windowType, user.atom("_NET_WM_WINDOW_TYPE_DIALOG"));
  EXPECT_TRUE(above) << "the alert is stacked above the editor";
  EXPECT_TRUE(redrawn) << "the editor redraws beneath the alert";
  EXPECT_GT(ticksDuringAlert, 0) << "the editor's timers run beneath the alert";
  // Closed on the toolkit's connection: the server unmaps it in its own time.
  EXPECT_TRUE(kv1::test::eventually([&] { return !user.viewable(alert); })) << "the alert is gone";

  // The clicks made during the alert are gone, not replayed.
  pumpFor(300);
  EXPECT_TRUE(clicks.values.empty());
  EXPECT_EQ(button->getValue(), 0.f);
  // The editor takes clicks again.
  user.click_at(30, 35);
  ASSERT_TRUE(pumpUntil([&] { return !clicks.values.empty(); }));
  EXPECT_EQ(clicks.values, std::vector<float>{1.f});
}

// A timer of the editor fails while the alert is open: the failure goes on to whoever showed
// the alert, the alert goes off the screen, and its modal session ends with it, so the editor
// takes clicks again.
TEST_F(X11Alerts, AFailureWhileAnAlertIsOpenEndsItsSessionAndTheEditorTakesClicksAgain) {
  const kv1::sys::alert_request request{"Tavrin", "Error exporting LUT", "OK", ""};
  bool shown = false, failed = false;
  auto toolbar = makeOwned<CVSTGUITimer>(
      [&](CVSTGUITimer*) {
        if (std::exchange(shown, true)) return;
        try {
          kv1::sys::show_alert(request);
        } catch (const std::runtime_error&) {
          failed = true;
        }
      },
      33, true);
  xcb_window_t alert = XCB_NONE;
  auto failing = makeOwned<CVSTGUITimer>(
      [&](CVSTGUITimer* timer) {
        if (alert == XCB_NONE) alert = findAlert();
        if (alert == XCB_NONE) return;
        timer->stop();
        throw std::runtime_error("timer failure");
      },
      15, true);
  ASSERT_TRUE(pumpUntil([&] { return failed; })) << "the failure reached the alert's caller";
  toolbar->stop();
  EXPECT_TRUE(kv1::test::eventually([&] { return !user.viewable(alert); })) << "the alert is gone";
  EXPECT_EQ(system->keyWindow(), window.get());
  user.click_at(30, 35);
  ASSERT_TRUE(pumpUntil([&] { return !clicks.values.empty(); })) << "the editor takes clicks";
  EXPECT_EQ(clicks.values, std::vector<float>{1.f});
}

// Keys reach the alert (it takes the keyboard focus and gives it back to the editor), and
// closing it answers as Escape does.
TEST_F(X11Alerts, KeysAndTheCloseButtonAnswerAndTheFocusComesBack) {
  using kv1::sys::button_role;
  struct Case {
    const char* alternate;
    button_role role;
    xcb_keysym_t key;  // 0: the window's close button
    bool expected;
  };
  const Case cases[] = {{"Cancel", button_role::cancel, XKB_KEY_Return, true},
                        {"Cancel", button_role::cancel, XKB_KEY_Escape, false},
                        {"", button_role::cancel, XKB_KEY_Escape, true},
                        {"Cancel", button_role::cancel, 0, false},
                        {"", button_role::cancel, 0, true},
                        // Neither ever takes an alternate that stores a choice.
                        {"OK and don't show again", button_role::choice, XKB_KEY_Escape, true},
                        {"OK and don't show again", button_role::choice, 0, true},
                        // The role decides, not the words.
                        {"Close", button_role::cancel, XKB_KEY_Escape, false},
                        {"Close", button_role::cancel, 0, false},
                        {"Cancel", button_role::choice, XKB_KEY_Escape, true}};
  for (const Case& c : cases) {
    const kv1::sys::alert_request request{"Tavrin", "Delete the preset?", "OK", c.alternate, c.role};
    xcb_window_t alert = XCB_NONE;
    bool sent = false;
    auto script = makeOwned<CVSTGUITimer>(
        [&](CVSTGUITimer*) {
          if (sent) return;
          alert = findAlert();
          if (alert == XCB_NONE) return;
          if (user.input_focus() != alert) return;
          if (c.key) {
            user.key_event(user.keycode(c.key), true);
            user.key_event(user.keycode(c.key), false);
          } else {
            user.close_window(alert);
            user.sync();
          }
          sent = true;
        },
        15, true);
    const bool answer = kv1::sys::show_alert(request);
    script->stop();
    EXPECT_TRUE(sent);
    EXPECT_EQ(answer, c.expected) << c.alternate << " " << c.key;
    // The alert gives the focus back and goes on the toolkit's connection; the server does
    // that in its own time, not before this client's next request.
    EXPECT_TRUE(kv1::test::eventually([&] { return user.input_focus() == windowId(); }))
        << "the editor has the keyboard again: " << user.input_focus();
    EXPECT_TRUE(kv1::test::eventually([&] { return !user.viewable(alert); })) << "the alert is gone";
  }
  EXPECT_TRUE(window->isVisible()) << "closing the alert leaves the editor open";
}

// The application's active window, named by a window manager (played by the test), is what
// an editor window can be made a child of.
TEST_F(X11Alerts, AWindowCanBeMadeAChildOfTheActiveWindow) {
  EXPECT_EQ(kv1::sys::active_top_level_window(server->display()), std::nullopt) << "no window manager";
  const xcb_window_t host = user.make_active_window();
  const auto active = kv1::sys::active_top_level_window(server->display());
  ASSERT_EQ(active, std::uintptr_t{host});
  system->addChildWindow(reinterpret_cast<void*>(*active), window);
  // Sent on the toolkit's connection: the server does it in its own time.
  EXPECT_TRUE(pumpUntil([&] { return user.transient_for(windowId()) == host; }));
  xcb_delete_property(user.connection(), user.root(), user.atom("_NET_ACTIVE_WINDOW"));
  xcb_destroy_window(user.connection(), host);
  user.sync();
}

// No window of the toolkit is shown: the alert is not the toolkit's to show.
TEST_F(X11Alerts, WithoutAShownWindowTheToolkitShowsNoAlert) {
  system->endModalSession(std::exchange(session, nullptr));
  window->orderOut();
  EXPECT_EQ(system->keyWindow(), nullptr);
  EXPECT_EQ(kv1::sys::answer_from_presenter({"Tavrin", "m", "OK", ""}), std::nullopt);
}

}  // namespace
}  // namespace VSTGUI::test
