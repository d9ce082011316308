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
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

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
          XUser closer(display);
          for (xcb_window_t w : closer.stacking()) {
            if (w == keep || !closer.viewable(w)) continue;
            xcb_client_message_event_t e{};
            e.response_type = XCB_CLIENT_MESSAGE;
            e.format = 32;
            e.window = w;
            e.type = closer.atom("WM_PROTOCOLS");
            e.data.data32[0] = closer.atom("WM_DELETE_WINDOW");
            xcb_send_event(closer.c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
          }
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
  // A point of a window in screen coordinates.
  std::pair<int, int> onScreen(xcb_window_t w, int x, int y) {
    auto* r = xcb_translate_coordinates_reply(
        user.c,
        xcb_translate_coordinates(user.c, w, user.root, static_cast<int16_t>(x), static_cast<int16_t>(y)),
        nullptr);
    std::pair<int, int> p{r ? r->dst_x : 0, r ? r->dst_y : 0};
    std::free(r);
    return p;
  }
  void clickButtonOf(xcb_window_t alert, const kv1::sys::alert_request& request, bool defaultButton) {
    const auto centre = kv1::sys::alert_panel(request).button_centre(defaultButton);
    ASSERT_TRUE(centre);
    const auto [x, y] = onScreen(alert, centre->first, centre->second);
    user.click(x, y);
  }
  // The screen's top left 640 × 420 pixels as a PNG, to look at.
  void writeScreen(const std::string& name) {
    auto* image = xcb_get_image_reply(
        user.c, xcb_get_image(user.c, XCB_IMAGE_FORMAT_Z_PIXMAP, user.root, 0, 0, 640, 420, ~0u), nullptr);
    if (!image) return;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 640, 420);
    cairo_surface_flush(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < 420; ++y)
      std::memcpy(cairo_image_surface_get_data(s) + y * stride, xcb_get_image_data(image) + y * 640 * 4,
                  640 * 4);
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, (std::string(SAMPLE_PNG_DIR) + "/" + name).c_str());
    cairo_surface_destroy(s);
    std::free(image);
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
            transientFor = user.property32(alert, user.atom("WM_TRANSIENT_FOR"));
            windowType = user.property32(alert, user.atom("_NET_WM_WINDOW_TYPE"));
            {
              const auto order = user.stacking();
              const auto a = std::find(order.begin(), order.end(), alert);
              const auto e = std::find(order.begin(), order.end(), windowId());
              above = a != order.end() && e != order.end() && a > e;
            }
            step = 1;
            return;
          case 1:
            user.click(30, 35);
            user.click(30, 35);
            user.click(30, 35);
            xcb_clear_area(user.c, 1, windowId(), 0, 0, 0, 0);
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
  EXPECT_FALSE(user.viewable(alert));

  // The clicks made during the alert are gone, not replayed.
  pumpFor(300);
  EXPECT_TRUE(clicks.values.empty());
  EXPECT_EQ(button->getValue(), 0.f);
  // The editor takes clicks again.
  user.click(30, 35);
  ASSERT_TRUE(pumpUntil([&] { return !clicks.values.empty(); }));
  EXPECT_EQ(clicks.values, std::vector<float>{1.f});
}

// Keys reach the alert (it takes the keyboard focus and gives it back to the editor), and
// closing it answers as Escape does.
TEST_F(X11Alerts, KeysAndTheCloseButtonAnswerAndTheFocusComesBack) {
  struct Case {
    const char* alternate;
    xcb_keysym_t key;  // 0: the window's close button
    bool expected;
  };
  const Case cases[] = {{"Cancel", XKB_KEY_Return, true},
                        {"Cancel", XKB_KEY_Escape, false},
                        {"", XKB_KEY_Escape, true},
                        {"Cancel", 0, false},
                        {"", 0, true}};
  for (const Case& c : cases) {
    const kv1::sys::alert_request request{"Tavrin", "Delete the preset?", "OK", c.alternate};
    xcb_window_t alert = XCB_NONE;
    bool sent = false;
    auto script = makeOwned<CVSTGUITimer>(
        [&](CVSTGUITimer*) {
          if (sent) return;
          alert = findAlert();
          if (alert == XCB_NONE) return;
          auto* focus = xcb_get_input_focus_reply(user.c, xcb_get_input_focus(user.c), nullptr);
          const bool focused = focus && focus->focus == alert;
          std::free(focus);
          if (!focused) return;
          if (c.key) {
            user.tap(user.keycode(c.key));
          } else {
            xcb_client_message_event_t e{};
            e.response_type = XCB_CLIENT_MESSAGE;
            e.format = 32;
            e.window = alert;
            e.type = user.atom("WM_PROTOCOLS");
            e.data.data32[0] = user.atom("WM_DELETE_WINDOW");
            xcb_send_event(user.c, 0, alert, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
            user.sync();
          }
          sent = true;
        },
        15, true);
    const bool answer = kv1::sys::show_alert(request);
    script->stop();
    EXPECT_TRUE(sent);
    EXPECT_EQ(answer, c.expected) << c.alternate << " " << c.key;
    auto* focus = xcb_get_input_focus_reply(user.c, xcb_get_input_focus(user.c), nullptr);
    EXPECT_EQ(focus ? focus->focus : 0, windowId()) << "the editor has the keyboard again";
    std::free(focus);
  }
  EXPECT_TRUE(window->isVisible()) << "closing the alert leaves the editor open";
}

// The application's active window, named by a window manager (played by the test), is what
// an editor window can be made a child of.
TEST_F(X11Alerts, AWindowCanBeMadeAChildOfTheActiveWindow) {
  const xcb_window_t host = xcb_generate_id(user.c);
  xcb_create_window(user.c, XCB_COPY_FROM_PARENT, host, user.root, 200, 100, 400, 300, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_map_window(user.c, host);
  EXPECT_EQ(kv1::sys::active_top_level_window(server->display()), std::nullopt) << "no window manager";
  xcb_change_property(user.c, XCB_PROP_MODE_REPLACE, user.root, user.atom("_NET_ACTIVE_WINDOW"),
                      XCB_ATOM_WINDOW, 32, 1, &host);
  user.sync();
  const auto active = kv1::sys::active_top_level_window(server->display());
  ASSERT_EQ(active, std::uintptr_t{host});
  system->addChildWindow(reinterpret_cast<void*>(*active), window);
  // Sent on the toolkit's connection: the server does it in its own time.
  EXPECT_TRUE(pumpUntil([&] { return user.property32(windowId(), user.atom("WM_TRANSIENT_FOR")) == host; }));
  xcb_delete_property(user.c, user.root, user.atom("_NET_ACTIVE_WINDOW"));
  xcb_destroy_window(user.c, host);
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
