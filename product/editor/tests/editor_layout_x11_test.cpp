// The whole editor in a real window on a private X server: it shows the same pixels as the
// headless frame, and a user's clicks, drags and wheel turns (real input through XTEST, so
// the events come from the server as a user's would) reach the component's parameters.
#include "editor_scene.h"
#include "editor_test_support.h"

#include <kv1/iutils.h>
#include <kv1/kv_image_preview.h>
#include <kv1/kv_scroll_view.h>
#include <kv1/toolbar.h>
#include <kv1/widgets.h>
#include <kv1_x_client.h>
#include <kv1_test_env.h>
#include <kv1_xvfb.h>
#include <vstgui_x11_test.h>

#include <vstgui/lib/cframe.h>
#include <vstgui/lib/controls/coptionmenu.h>
#include <vstgui/lib/controls/cswitch.h>
#include <vstgui/lib/controls/ctextedit.h>
#include <vstgui/lib/cscrollview.h>
#include <vstgui/lib/cvstguitimer.h>

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kv1 {
namespace {

using namespace VSTGUI;

test::settings_folder settings;

constexpr xcb_keysym_t keysym_escape = 0xff1b;
constexpr xcb_keysym_t keysym_return = 0xff0d;
constexpr xcb_keysym_t keysym_shift = 0xffe1;

// A user who answers the alert titled `title` with a key, on a connection and a thread of
// their own while the editor's thread waits in the alert. True when the key was pressed.
// With a file name, the alert's picture is written there first, to look at.
std::future<bool> answer_alert(const std::string& display, const std::string& title, xcb_keysym_t key,
                               const std::string& picture = {}) {
  return std::async(std::launch::async, [=] {
    test::x_client user(display);
    const xcb_window_t alert = user.find_window(title);
    if (alert == XCB_NONE) return false;
    if (!test::eventually([&] { return user.input_focus() == alert; })) return false;
    if (!picture.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // drawn by now
      const auto g = user.geometry(alert);
      const std::vector<std::uint32_t> pixels = user.pixels(alert, 0, 0, g.width, g.height);
      if (!pixels.empty()) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, g.width, g.height);
        cairo_surface_flush(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < g.height; ++y)
          std::memcpy(cairo_image_surface_get_data(s) + y * stride, pixels.data() + y * g.width,
                      g.width * sizeof(std::uint32_t));
        cairo_surface_mark_dirty(s);
        cairo_surface_write_to_png(s, (std::string(EDITOR_PNG_DIR) + "/" + picture).c_str());
        cairo_surface_destroy(s);
      }
    }
    user.key_event(user.keycode(key), true);
    user.key_event(user.keycode(key), false);
    user.sync();
    return true;
  });
}

struct EditorOnX11 : ::testing::Test, test::hosted_editor<> {
  test::xvfb_server server{"1920x1080x24"};
  std::string folder = settings.path + "/looks";
  xcb_window_t id = 0;
  CPoint origin;

  void SetUp() override {
    ASSERT_TRUE(useX11WindowSystemOn(server.display()));
    setResourceFolder(TAVRIN_ARTWORK_DIR);
    test::use_one_screen(1920, 1080);
    std::filesystem::create_directories(folder);
    start_component();
  }
  void TearDown() override {
    stop_component();
    sys::set_screen_source(nullptr);
    setWindowSystem(nullptr);
  }
  void open() {
    ASSERT_TRUE(test::open_editor(*component, view, w));
    if (w->ns_window()) id = static_cast<xcb_window_t>(w->ns_window()->nativeHandle());
  }
  void close() {
    test::close_editor(view, w);
  }
  // Runs the editor's idle pass (the adapters' loop) until done() holds or ten seconds passed.
  bool pump_until(test::x_client& x, const std::function<bool()>& done) {
    return test::eventually(
        [&] {
          x.sync();
          view->idle();
          return done();
        },
        std::chrono::seconds(10));
  }
  void find_origin(test::x_client& x) {
    const test::screen_point o = x.origin(id);
    origin = CPoint(o.x, o.y);
  }
  // A point of a view (its centre, or local in its own coordinates) on the root window.
  CPoint on_screen(CView* v, CPoint local = CPoint(-1, -1)) {
    CPoint p = local.x < 0 ? v->getViewSize().getCenter() : v->getViewSize().getTopLeft() + local;
    v->localToFrame(p);
    return origin + p;
  }
  void click(test::x_client& x, CView* v, CPoint local = CPoint(-1, -1)) {
    x.move(on_screen(v, local));
    x.button(1, true);
    x.button(1, false);
  }
  // Presses slot's load button and runs the editor's idle passes, inside which the file dialog
  // runs, until until() holds or limit passed.
  bool press_load_until(test::x_client& x, int slot, const std::function<bool()>& until,
                        std::chrono::seconds limit) {
    click(x, view->control<control_kind::load_button>(slot));
    return test::eventually(
        [&] {
          x.sync();
          view->idle();
          return until();
        },
        limit);
  }
  float value(const std::string& name) { return test::param_number(*component, name); }
  // The first four slots' enable switches: what a click that reached the editor would change.
  std::vector<float> enabled_values() {
    return {value("LUT 1 Enabled"), value("LUT 2 Enabled"), value("LUT 3 Enabled"), value("LUT 4 Enabled")};
  }
  std::vector<CPoint> enable_buttons_on_screen() {
    std::vector<CPoint> buttons;
    for (int i = 0; i < 4; ++i) buttons.push_back(on_screen(view->control<control_kind::enable_button>(i)));
    return buttons;
  }
  // Clicks, from u, the first of the points that window does not cover; false when it covers all.
  static bool click_beside(test::x_client& u, xcb_window_t window, const std::vector<CPoint>& points) {
    const test::screen_point o = u.origin(window);
    const xcb_get_geometry_reply_t g = u.geometry(window);
    for (const CPoint& p : points) {
      if (p.x >= o.x && p.x < o.x + g.width && p.y >= o.y && p.y < o.y + g.height) continue;
      u.click_at(p.x, p.y);
      u.sync();
      return true;
    }
    return false;
  }
};

// The working editor drawn by the X11 back-end and by the headless frame: every pixel the
// same, in English and in German.
TEST_F(EditorOnX11, ShowsTheSamePixelsAsTheHeadlessFrame) {
  test::x_client x(server.display());
  x.move(CPoint(0, 0));  // the pointer rests outside the window: nothing is hovered
  test::load_working_state(*component, folder);
  for (const language_id language : {language_english, language_german}) {
    host->language = language;
    open();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(pump_until(x, [&] { return x.viewable(id); }));
    test::preview_frame frame(1280, 720);
    frame.render(*component);
    const int width = static_cast<int>(view->frame->getWidth()),
              height = static_cast<int>(view->frame->getHeight());
    std::vector<uint32_t> shown;
    ASSERT_TRUE(pump_until(x, [&] {
      shown = x.pixels(id, 0, 0, width, height);
      return !shown.empty() && shown[static_cast<std::size_t>(width) * height / 2 + width / 4] != 0;
    }));
    // A few more passes settle every redraw.
    for (int i = 0; i < 5; ++i) view->idle();
    shown = x.pixels(id, 0, 0, width, height);
    close();

    test::headless_window_system headless;
    setWindowSystem(&headless);
    open();
    frame.render(*component);
    // The first tick of the toolbar's timer, as the X11 loop ran it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    RunLoop::processTimers();
    view->idle();
    headless.last->view.renderAll();
    IPlatformBitmap* image = headless.last->view.getImage();
    ASSERT_EQ(image->getSize(), CPoint(width, height));
    std::size_t differing = 0;
    int first_x = -1, first_y = -1;
    CRect bounds(1e9, 1e9, -1, -1);
    {
      auto access = image->lockPixels(true);
      ASSERT_TRUE(access);
      for (int y = 0; y < height; ++y)
        for (int xx = 0; xx < width; ++xx) {
          const uint8_t* p =
              access->getAddress() + static_cast<std::size_t>(y) * access->getBytesPerRow() + xx * 4;
          const uint32_t expected = (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
          if (shown[static_cast<std::size_t>(y) * width + xx] == expected) continue;
          bounds.left = std::min<double>(bounds.left, xx);
          bounds.top = std::min<double>(bounds.top, y);
          bounds.right = std::max<double>(bounds.right, xx + 1);
          bounds.bottom = std::max<double>(bounds.bottom, y + 1);
          if (differing++ == 0) {
            first_x = xx;
            first_y = y;
          }
        }
    }
    EXPECT_EQ(differing, 0u) << "language " << static_cast<int>(language) << ", first at " << first_x << ", "
                             << first_y << ", within (" << bounds.left << ", " << bounds.top << ", "
                             << bounds.right << ", " << bounds.bottom << ")";
    headless.last->view.writePNG(std::string(EDITOR_PNG_DIR) + "/editor_x11_compare_" +
                                 (language == language_german ? "de" : "en") + ".png");
    close();
    setWindowSystem(nullptr);
  }
}

// A colourist at work with the mouse: the parameters follow every control.
TEST_F(EditorOnX11, ClicksDragsAndWheelTurnsReachTheParameters) {
  test::x_client x(server.display());
  ASSERT_TRUE(x.has_xtest());
  test::load_working_state(*component, folder);
  open();
  ASSERT_TRUE(pump_until(x, [&] { return x.viewable(id); }));
  find_origin(x);
  host->changed.clear();

  // Enable button of slot 2: off, then on again.
  ASSERT_EQ(value("LUT 2 Enabled"), 1.f);
  click(x, view->control<control_kind::enable_button>(1));
  ASSERT_TRUE(pump_until(x, [&] { return value("LUT 2 Enabled") == 0.f; }));
  EXPECT_EQ(view->control<control_kind::enable_button>(1)->getValue(), 0.f);
  click(x, view->control<control_kind::enable_button>(1));
  ASSERT_TRUE(pump_until(x, [&] { return value("LUT 2 Enabled") == 1.f; }));

  // Solo on slot 4: only slot 4 plays; solo off restores the slots (slot 3 was off).
  click(x, view->control<control_kind::solo_button>(3));
  ASSERT_TRUE(pump_until(x, [&] { return value("Solo Selector") == 3.f; }));
  EXPECT_EQ(value("LUT 1 Enabled") + value("LUT 2 Enabled") + value("LUT 3 Enabled") + value("LUT 5 Enabled"),
            0.f);
  EXPECT_EQ(value("LUT 4 Enabled"), 1.f);
  EXPECT_EQ(value("Saved Mute State"), 1 + 2 + 8 + 16);
  EXPECT_EQ(view->control<control_kind::solo_button>(3)->getValue(), 1.f);
  click(x, view->control<control_kind::solo_button>(3));
  ASSERT_TRUE(pump_until(x, [&] { return value("Solo Selector") == -1.f; }));
  EXPECT_EQ(value("LUT 1 Enabled") + value("LUT 2 Enabled") + value("LUT 4 Enabled") + value("LUT 5 Enabled"),
            4.f);
  EXPECT_EQ(value("LUT 3 Enabled"), 0.f);

  // The intensity slider of slot 1, dragged 82 points to the left.
  CFancySlider* s = view->control<control_kind::intensity_slider>(0);
  const double travel = s->getViewSize().getWidth() - s->getHandle()->getWidth();
  CPoint grip = s->getHandleRect().getCenter();
  s->localToFrame(grip);
  x.move(origin + grip);
  x.button(1, true);
  ASSERT_TRUE(pump_until(x, [&] { return s->isEditing(); }));
  for (int step = 1; step <= 4; ++step) {
    x.move(origin + grip - CPoint(20.5 * step, 0));
    ASSERT_TRUE(
        pump_until(x, [&] { return value("LUT 1 Intensity") < 100.f - 7.f * static_cast<float>(step); }));
  }
  x.button(1, false);
  ASSERT_TRUE(pump_until(x, [&] { return !s->isEditing(); }));
  // The handle's centre follows the pointer, which the server keeps on whole points.
  const auto value_under = [&](CSlider* slider, double frame_x) {
    CPoint left_edge = slider->getViewSize().getTopLeft();
    slider->localToFrame(left_edge);
    const double handle = slider->getHandle()->getWidth();
    const double travel_of = slider->getViewSize().getWidth() - handle;
    const double at = std::lround(origin.x + frame_x) - origin.x - left_edge.x - handle / 2;
    return slider->getMin() + std::clamp(at / travel_of, 0.0, 1.0) * slider->getRange();
  };
  EXPECT_NEAR(value("LUT 1 Intensity"), value_under(s, grip.x - 82), 1e-3);
  EXPECT_NEAR(value("LUT 1 Intensity"), 100 - 150 * 82 / travel, 150 / travel) << "82 points to the left";
  EXPECT_EQ(value("LUT 1 Intensity"), s->getValue());

  // The mix switch of slot 2 (average): a click on its right half chooses sum.
  ASSERT_EQ(value("LUT 2 Mix Mode"), 1.f);
  click(x, view->control<control_kind::mix_switch>(1), CPoint(40, 12));
  ASSERT_TRUE(pump_until(x, [&] { return value("LUT 2 Mix Mode") == 0.f; }));
  EXPECT_EQ(view->control<control_kind::mix_switch>(1)->getValue(), 1.f);
  click(x, view->control<control_kind::mix_switch>(1), CPoint(6, 12));
  ASSERT_TRUE(pump_until(x, [&] { return value("LUT 2 Mix Mode") == 1.f; }));

  // The right column, turned down with the wheel to its end, brings the Hue slider into
  // view; a drag there moves "Skin Tone Hue".
  CScrollView* column = view->lut_column;
  x.move(origin + CPoint(column->getViewSize().left + 200, column->getViewSize().top + 300));
  for (int turn = 0; turn < 10; ++turn) {
    x.button(5, true);
    x.button(5, false);
  }
  ASSERT_TRUE(pump_until(x, [&] { return column->getScrollOffset().y >= 101; }));
  EXPECT_EQ(column->getVisibleArea().bottom, 960);
  CFancySlider* hue = view->control<control_kind::hue_slider>();
  CPoint hue_grip = hue->getHandleRect().getCenter();
  hue->localToFrame(hue_grip);
  ASSERT_LT(hue_grip.y, column->getViewSize().bottom) << "the Hue slider is in view";
  x.move(origin + hue_grip);
  x.button(1, true);
  ASSERT_TRUE(pump_until(x, [&] { return hue->isEditing(); }));
  x.move(origin + hue_grip + CPoint(42, 0));
  ASSERT_TRUE(pump_until(x, [&] { return value("Skin Tone Hue") > 0.f; }));
  x.button(1, false);
  ASSERT_TRUE(pump_until(x, [&] { return !hue->isEditing(); }));
  const double hue_travel = hue->getViewSize().getWidth() - hue->getHandle()->getWidth();
  EXPECT_NEAR(value("Skin Tone Hue"), value_under(hue, hue_grip.x + 42), 1e-3);
  EXPECT_NEAR(value("Skin Tone Hue"), -10 + 200 * 42 / hue_travel, 200 / hue_travel)
      << "42 points to the right";

  // Every change reached the host as a change made inside the plug-in.
  for (const char* name :
       {"LUT 2 Enabled", "Solo Selector", "LUT 1 Intensity", "LUT 2 Mix Mode", "Skin Tone Hue"})
    EXPECT_NE(
        std::find(host->changed.begin(), host->changed.end(), component->get_parameter(name)->get_uid()),
        host->changed.end())
        << name;
}

// A preset named by typing over the menu, saved, and chosen again from the menu after the
// controls moved: the parameters come back to the saved values.
TEST_F(EditorOnX11, APresetNamedByTypingBringsItsParametersBack) {
  test::x_client x(server.display());
  ASSERT_TRUE(x.has_xtest());
  test::load_working_state(*component, folder);
  open();
  ASSERT_TRUE(pump_until(x, [&] { return x.viewable(id); }));
  find_origin(x);
  x.focus(id);
  CKVPluginToolbar* toolbar = test::toolbar_of(view->frame);
  ASSERT_NE(toolbar, nullptr);
  const auto values = [&] {
    std::vector<float> all;
    for (int i = 0; i < component->get_parameter_count(); ++i)
      all.push_back(value(component->get_parameter(i)->get_name()));
    return all;
  };
  const std::vector<float> saved = values();

  CTextEdit* name = toolbar->presetNameField;
  click(x, name);
  ASSERT_TRUE(pump_until(x, [&] { return name->isEditing(); }));
  x.type("Golden Hour");
  ASSERT_TRUE(pump_until(x, [&] { return name->getEditText() == "Golden Hour"; })) << name->getEditText();
  click(x, toolbar->saveButton);
  COptionMenu* menu = toolbar->presetMenu;
  const auto entry_of = [&](const std::string& title) {
    for (int32_t i = 0; i < menu->getNbEntries(); ++i)
      if (menu->getEntry(i)->getTitle().getString() == title) return i;
    return -1;
  };
  ASSERT_TRUE(pump_until(x, [&] { return entry_of("Golden Hour") > 0; }));

  // The controls move: slot 1 off, slot 4's intensity back to 100 with a right click.
  click(x, view->control<control_kind::enable_button>(0));
  ASSERT_TRUE(pump_until(x, [&] { return value("LUT 1 Enabled") == 0.f; }));
  x.move(on_screen(view->control<control_kind::intensity_slider>(3)));
  x.button(3, true);
  x.button(3, false);
  ASSERT_TRUE(pump_until(x, [&] { return value("LUT 4 Intensity") == 100.f; }));
  ASSERT_NE(values(), saved);

  // The menu opens on its arrow; the saved entry is chosen from the list.
  click(x, menu, CPoint(menu->getWidth() - 8, menu->getHeight() / 2));
  ASSERT_TRUE(pump_until(x, [&] { return menu->isPoppedUp(); }));
  CView* list = view->frame->getModalView();
  ASSERT_NE(list, nullptr);
  const CRect rows = list->getViewSize();
  const CCoord row_height = (rows.getHeight() - 12) / menu->getNbEntries();
  x.move(origin + CPoint(rows.left + 30, rows.top + 6 + (entry_of("Golden Hour") + 0.5) * row_height));
  x.button(1, true);
  x.button(1, false);
  ASSERT_TRUE(pump_until(x, [&] { return !menu->isPoppedUp() && values() == saved; }));
  EXPECT_EQ(view->control<control_kind::enable_button>(0)->getValue(), 1.f);
  EXPECT_EQ(view->control<control_kind::intensity_slider>(3)->getValue(), -42.f);
}

// The first frame, fitted, stays centred in the preview while the wheel zooms it within
// the viewport; the pixels are read back from the server.
TEST_F(EditorOnX11, WheelTurnsKeepAFittedFrameCentred) {
  test::x_client x(server.display());
  ASSERT_TRUE(x.has_xtest());
  test::load_working_state(*component, folder);
  open();
  ASSERT_TRUE(pump_until(x, [&] { return x.viewable(id); }));
  find_origin(x);
  CKVScrollView* scroll = view->preview_scroll;
  // A wheel turn before the first frame chooses no zoom.
  x.move(origin + CPoint(100, 100));
  x.button(5, true);
  x.button(5, false);
  for (int pass = 0; pass < 20; ++pass) {
    x.sync();
    view->idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(scroll->getZoom(), 0);

  test::preview_frame frame(640, 360);
  frame.render(*component);
  ASSERT_TRUE(pump_until(x, [&] { return view->preview->getBackground() != nullptr; }));
  const double fitted = scroll->getZoom();
  EXPECT_DOUBLE_EQ(fitted, 0.91 * scroll->getWidth() / 640.0);
  // The drawn frame's left and right edge along the preview's middle row (the preview's
  // background is black; the frame has no black column at its edges).
  const int row = static_cast<int>(scroll->getHeight() / 2);
  const auto edges = [&] {
    const auto line = x.pixels(id, 0, row, static_cast<int>(scroll->getWidth()), 1);
    int left = -1, right = -1;
    for (int i = 0; i < static_cast<int>(line.size()); ++i)
      if ((line[static_cast<std::size_t>(i)] & 0xffffffu) != 0) {
        if (left < 0) left = i;
        right = i + 1;
      }
    return std::pair(left, right);
  };
  const auto centred = [&] {
    const double w = 640 * scroll->getZoom();
    const auto [left, right] = edges();
    return std::abs(left - (scroll->getWidth() - w) / 2) <= 2 && std::abs(right - (scroll->getWidth() + w) / 2) <= 2;
  };
  EXPECT_TRUE(pump_until(x, centred)) << edges().first;
  // Out and in again with the cursor off centre, near the top left.
  x.move(origin + CPoint(120, 90));
  x.button(5, true);
  x.button(5, false);
  ASSERT_TRUE(pump_until(x, [&] { return scroll->getZoom() < fitted; }));
  EXPECT_TRUE(pump_until(x, centred)) << "one step out: " << edges().first;
  x.button(4, true);
  x.button(4, false);
  ASSERT_TRUE(pump_until(x, [&] { return std::abs(scroll->getZoom() - fitted) < 1e-9; }));
  EXPECT_TRUE(pump_until(x, centred)) << "back in: " << edges().first;
}

// The Premiere Pro warning at close, dismissed with Escape: it stays switched on; the
// toolbar's confirmation, dismissed with Escape, deletes nothing.
TEST_F(EditorOnX11, EscapeOnAnAlertStoresNoChoice) {
  test::x_client x(server.display());
  ASSERT_TRUE(x.has_xtest());
  iutils* utils = iutils::get_instance();
  utils->del_bytes(ppro_warning_key);
  host->type = host_type_premiere;
  open();
  ASSERT_TRUE(pump_until(x, [&] { return x.viewable(id); }));
  find_origin(x);

  CKVPluginToolbar* toolbar = test::toolbar_of(view->frame);
  ASSERT_NE(toolbar, nullptr);
  ASSERT_EQ(toolbar->save_preset("Escape Test", true), preset_result::saved);
  toolbar->updatePresetMenu();
  toolbar->selectPreset("Escape Test");
  const std::string preset = toolbar->get_preset_folder() + "/Escape Test.json";
  ASSERT_TRUE(std::filesystem::exists(preset));
  auto escape = answer_alert(server.display(), "Tavrin", keysym_escape);
  click(x, toolbar->deleteButton);
  ASSERT_TRUE(pump_until(x, [&] { return escape.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_TRUE(escape.get()) << "the confirmation came and took Escape";
  EXPECT_TRUE(std::filesystem::exists(preset)) << "Escape cancels the deletion";
  auto confirm = answer_alert(server.display(), "Tavrin", keysym_return);
  click(x, toolbar->deleteButton);
  ASSERT_TRUE(pump_until(x, [&] { return confirm.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_TRUE(confirm.get());
  EXPECT_TRUE(pump_until(x, [&] { return !std::filesystem::exists(preset); })) << "Return confirms it";

  view->lut_changed = true;
  auto dismiss = answer_alert(server.display(), "Korvane Tavrin", keysym_escape);
  close();
  EXPECT_TRUE(dismiss.get()) << "the warning came and took Escape";
  std::vector<u8> stored;
  EXPECT_TRUE(utils->get_bytes(ppro_warning_key, stored));
  EXPECT_EQ(stored, std::vector<u8>{1}) << "the warning is shown again next time";

  // In German, as a picture; Escape again stores nothing.
  host->language = language_german;
  open();
  ASSERT_TRUE(pump_until(x, [&] { return x.viewable(id); }));
  view->lut_changed = true;
  auto german = answer_alert(server.display(), "Korvane Tavrin", keysym_escape, "alert_de_premiere.png");
  close();
  EXPECT_TRUE(german.get());
  EXPECT_TRUE(utils->get_bytes(ppro_warning_key, stored));
  EXPECT_EQ(stored, std::vector<u8>{1});
  utils->del_bytes(ppro_warning_key);
}

// Typed on a German keyboard layout (the server's own, set as a user sets it), umlauts
// reach the preset name field whole.
TEST_F(EditorOnX11, GermanLayoutTypesUmlautsIntoThePresetName) {
  test::x_client x(server.display());
  ASSERT_TRUE(x.has_xtest());
  const std::string command = "setxkbmap -display " + server.display() + " de";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  open();
  ASSERT_TRUE(pump_until(x, [&] { return x.viewable(id); }));
  find_origin(x);
  x.focus(id);
  CKVPluginToolbar* toolbar = test::toolbar_of(view->frame);
  ASSERT_NE(toolbar, nullptr);
  CTextEdit* name = toolbar->presetNameField;
  // Keysyms of the layout, with Shift where the letter is a capital.
  struct stroke {
    xcb_keysym_t keysym;
    bool shift;
  };
  const auto type = [&](const std::vector<stroke>& strokes) {
    for (const stroke& s : strokes) {
      const xcb_keycode_t code = x.keycode(s.keysym);
      ASSERT_NE(code, 0) << "the layout has keysym " << s.keysym;
      if (s.shift) x.key_event(x.keycode(keysym_shift), true);
      x.key_event(code, true);
      x.key_event(code, false);
      if (s.shift) x.key_event(x.keycode(keysym_shift), false);
    }
  };
  constexpr xcb_keysym_t udiaeresis = 0x00fc;
  struct word {
    const char* text;
    std::vector<stroke> strokes;
  };
  const word words[] = {
      {"Grün", {{'g', true}, {'r', false}, {udiaeresis, false}, {'n', false}}},
      {"Übergang", {{udiaeresis, true}, {'b', false}, {'e', false}, {'r', false}, {'g', false}, {'a', false},
                    {'n', false}, {'g', false}}},
  };
  for (const word& w : words) {
    click(x, name);
    ASSERT_TRUE(pump_until(x, [&] { return name->isEditing(); }));
    // Whatever the field held is taken away first.
    const std::string before = name->getEditText();
    for (std::size_t i = 0; i < before.size() + 2; ++i) type({{0xff08, false}});  // BackSpace
    type(w.strokes);
    EXPECT_TRUE(pump_until(x, [&] { return name->getEditText() == w.text; }))
        << "typed " << w.text << ", the field holds " << name->getEditText();
    type({{keysym_return, false}});
    pump_until(x, [&] { return !name->isEditing(); });
  }
}

// The 32-bit values of a window property; empty when it is not set.
std::vector<std::uint32_t> property_values(test::x_client& x, xcb_window_t window, const char* name) {
  std::vector<std::uint32_t> values;
  auto* reply = xcb_get_property_reply(
      x.connection(), xcb_get_property(x.connection(), 0, window, x.atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
      nullptr);
  if (reply != nullptr && reply->format == 32) {
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

// The editor asks the window manager for a panel that cannot be minimised; minimised all
// the same (the window manager unmaps it), it is still open, and asked again it comes back.
TEST_F(EditorOnX11, TheEditorIsAPanelThatComesBackWhenMinimised) {
  test::x_client x(server.display());
  open();
  ASSERT_TRUE(pump_until(x, [&] { return x.viewable(id); }));
  const auto types = property_values(x, id, "_NET_WM_WINDOW_TYPE");
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(types[0], x.atom("_NET_WM_WINDOW_TYPE_UTILITY"));
  const auto motif = property_values(x, id, "_MOTIF_WM_HINTS");
  ASSERT_EQ(motif.size(), 5u);
  EXPECT_EQ(motif[0] & 1u, 1u) << "functions given";
  EXPECT_EQ(motif[1] & 8u, 0u) << "no minimising";
  EXPECT_EQ(motif[1] & 32u, 32u) << "closing stays";
  EXPECT_EQ(motif[2] & 32u, 0u) << "no minimise button";

  // A window manager minimises a window by unmapping it (and marking it iconic).
  xcb_unmap_window(x.connection(), id);
  x.sync();
  ASSERT_TRUE(pump_until(x, [&] { return !x.viewable(id); }));
  for (int pass = 0; pass < 10; ++pass) view->idle();
  EXPECT_TRUE(view->is_open()) << "a minimised editor is still open";
  // The host asks for the editor again: no second one, the first one comes back.
  auto again = window_factory::get_instance("kv_icon").create_window(view->get_rect(), "Korvane - Tavrin", nullptr);
  EXPECT_FALSE(view->open(again));
  EXPECT_TRUE(pump_until(x, [&] { return x.viewable(id); })) << "back on the screen";
  EXPECT_TRUE(view->is_open());
}

}  // namespace
}  // namespace kv1

namespace kv1 {
namespace {

// A program from PATH, or nothing.
std::string on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string list = path != nullptr ? path : "";
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t end = std::min(list.find(':', start), list.size());
    const std::string candidate = list.substr(start, end - start) + "/" + name;
    start = end + 1;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// The desktop's dialog program that the file selector runs: zenity from PATH, or nothing.
std::string zenity_on_path() { return on_path("zenity"); }

// The load button opens the desktop's own dialog (zenity) for real; the user types the path
// of a LUT file into it and presses Return, and the LUT lands in the slot.
TEST_F(EditorOnX11, TheDesktopsLoadDialogLoadsATypedPath) {
  if (zenity_on_path().empty()) GTEST_SKIP() << "zenity is not installed (scripts/deps.sh installs it)";
  ::unsetenv("XDG_CURRENT_DESKTOP");
  ::setenv("NO_AT_BRIDGE", "1", 1);            // no accessibility bus on the test's server
  ::setenv("GSETTINGS_BACKEND", "memory", 1);  // nor a settings service
  const std::string path = folder + "/typed-1.cube";
  std::filesystem::copy_file(test::lut_fixture("two_point.cube"), path,
                             std::filesystem::copy_options::overwrite_existing);
  test::x_client x(server.display());
  ASSERT_TRUE(x.has_xtest());
  open();
  ASSERT_TRUE(pump_until(x, [&] { return x.viewable(id); }));
  find_origin(x);

  // The user, on a thread of its own while the editor waits for the dialog.
  std::atomic<bool> typed{false};
  std::atomic<xcb_window_t> dialog{XCB_NONE};
  std::string dialog_arguments;  // the dialog program's command line, NUL-separated
  std::thread user([&] {
    test::x_client u(server.display());
    xcb_window_t found = XCB_NONE;
    test::eventually([&] { return (found = u.find("Load LUT").value_or(XCB_NONE)) != XCB_NONE; });
    if (found == XCB_NONE) return;
    // Its command line, found through the process id GTK gives its window.
    const std::uint32_t pid = u.property32(found, u.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    dialog_arguments.assign(std::istreambuf_iterator<char>(cmdline), {});
    dialog = found;
    // GTK takes keys once it has drawn its dialog (a moment later), and needs a moment
    // after the '/' that opens its location field.
    test::eventually([&] {
      const xcb_get_geometry_reply_t g = u.geometry(found);
      const std::vector<std::uint32_t> shown = u.pixels(found, 0, 0, g.width, g.height);
      return std::adjacent_find(shown.begin(), shown.end(), std::not_equal_to<>()) != shown.end();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    u.focus(found);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (std::size_t i = 0; i < path.size(); ++i) {
      u.type(path.substr(i, 1));
      u.sync();
      std::this_thread::sleep_for(std::chrono::milliseconds(i == 0 ? 500 : 30));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const xcb_keycode_t enter = u.keycode(0xff0d), escape = u.keycode(0xff1b);
    u.key_event(enter, true);
    u.key_event(enter, false);
    typed = true;
    // A dialog that did not take the path is dismissed, so that the editor does not wait.
    if (!test::eventually([&] { return !u.viewable(found); }, std::chrono::seconds(20))) {
      u.key_event(escape, true);
      u.key_event(escape, false);
      u.close_window(found);
    }
  });
  const bool loaded =
      press_load_until(x, 2, [&] { return component->lut_path(2) == path; }, std::chrono::seconds(90));
  user.join();
  ASSERT_NE(dialog.load(), static_cast<xcb_window_t>(XCB_NONE)) << "zenity's dialog did not show";
  EXPECT_TRUE(typed);
  ASSERT_TRUE(loaded) << "slot 3 holds " << component->lut_path(2);
  EXPECT_EQ(view->control<control_kind::name_field>(2)->getText(), "typed-1.cube");
  // The dialog was asked to belong to the editor window, with the LUT types listed together.
  EXPECT_NE(dialog_arguments.find(std::string("--attach=") + std::to_string(id) + '\0'), std::string::npos)
      << dialog_arguments;
  EXPECT_NE(dialog_arguments.find(
                std::string("--file-filter=All supported types (*.3dl, *.cube) | *.3dl *.cube") + '\0'),
            std::string::npos)
      << dialog_arguments;
  EXPECT_FALSE(x.viewable(dialog)) << "the dialog is gone";
}

}  // namespace
}  // namespace kv1

namespace kv1 {
namespace {

// Without a dialog program the built-in chooser opens, here under a German host: it lists
// the .3dl files among the .cube files, its scrollbar pages through a long folder with real
// clicks, the chosen file loads, and the next load dialog opens in the same folder.
TEST_F(EditorOnX11, TheBuiltInChooserListsAllTypesScrollsAndReopensWhereTheUserWas) {
  const std::string empty = settings.path + "/no-programs";
  std::filesystem::create_directories(empty);
  const test::scoped_env no_programs("PATH", empty);
  const std::string mixed = settings.path + "/mixed";
  std::filesystem::create_directories(mixed);
  for (int i = 0; i < 20; ++i)
    std::filesystem::copy_file(test::lut_fixture("two_point.cube"),
                               mixed + "/a" + std::to_string(10 + i) + ".cube",
                               std::filesystem::copy_options::overwrite_existing);
  for (const char* name : {"z1.3dl", "z2.3dl", "z3.3dl"})
    std::filesystem::copy_file(test::lut_fixture("two_point.3dl"), mixed + "/" + name,
                               std::filesystem::copy_options::overwrite_existing);
  host->language = language_german;
  test::x_client x(server.display());
  ASSERT_TRUE(x.has_xtest());
  open();
  ASSERT_TRUE(pump_until(x, [&] { return x.viewable(id); }));
  find_origin(x);

  // The user: in the chooser titled "LUT Laden", actions at points of the chooser's layout.
  const auto play = [&](const std::function<void(test::x_client&, const CPoint&)>& actions) {
    return std::thread([&, actions] {
      test::x_client u(server.display());
      xcb_window_t chooser = XCB_NONE;
      test::eventually([&] { return (chooser = u.find("LUT Laden").value_or(XCB_NONE)) != XCB_NONE; });
      if (chooser == XCB_NONE) return;
      const test::screen_point o = u.origin(chooser);
      actions(u, CPoint(o.x, o.y));
      // Whatever happened, the chooser goes, so that the editor does not wait for it.
      if (!test::eventually([&] { return !u.viewable(chooser); }, std::chrono::seconds(20)))
        u.close_window(chooser);
    });
  };
  const auto click_at = [](test::x_client& u, const CPoint& p) {
    u.click_at(p.x, p.y);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  };
  const auto row = [](const CPoint& o, int r) { return o + CPoint(100, 52 + 18 * r + 9); };
  const CPoint open_button(465, 353), scrollbar_bottom(503, 262);
  // Presses a slot's load button while the user acts in the chooser; whether the slot then
  // holds a LUT.
  const auto load = [&](std::size_t slot, const std::function<void(test::x_client&, const CPoint&)>& actions) {
    std::thread user = play(actions);
    click(x, view->control<control_kind::load_button>(slot));
    const bool loaded = test::eventually(
        [&] {
          x.sync();
          view->idle();
          return !component->lut_path(slot).empty();
        },
        std::chrono::seconds(60));
    user.join();
    return loaded;
  };

  // First load: the folder is typed into the name field and entered, the scrollbar's track
  // clicked below the scroller (a page down: ".." and a10 … a29, then z1 … z3), the last
  // row chosen.
  EXPECT_TRUE(load(0, [&](test::x_client& u, const CPoint& o) {
    click_at(u, o + CPoint(120, 303));  // the name field
    u.type(mixed);
    u.key_event(u.keycode(0xff0d), true);  // Return enters the folder
    u.key_event(u.keycode(0xff0d), false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    click_at(u, o + scrollbar_bottom);
    click_at(u, row(o, 11));
    click_at(u, o + open_button);
  }));
  EXPECT_EQ(component->lut_path(0), mixed + "/z3.3dl");
  EXPECT_EQ(view->control<control_kind::name_field>(0)->getText(), "z3.3dl");

  // Second load: the chooser opens in that folder; its first file row is a10.cube.
  EXPECT_TRUE(load(1, [&](test::x_client& u, const CPoint& o) {
    click_at(u, row(o, 1));
    click_at(u, o + open_button);
  }));
  EXPECT_EQ(component->lut_path(1), mixed + "/a10.cube");
}

}  // namespace
}  // namespace kv1

namespace kv1 {
namespace {

// While the desktop's dialog program runs (a stand-in zenity that answers when told), the
// editor takes no input: a real click on an enable button changes nothing. Afterwards the
// chosen LUT is in the slot and the editor takes clicks again.
TEST_F(EditorOnX11, TheEditorTakesNoInputWhileTheDesktopsDialogRuns) {
  const std::string bin = settings.path + "/stand-in";
  std::filesystem::create_directories(bin);
  const std::string path = folder + "/chosen look.cube";
  std::filesystem::copy_file(test::lut_fixture("two_point.cube"), path,
                             std::filesystem::copy_options::overwrite_existing);
  {
    std::ofstream script(bin + "/zenity");
    script << "#!/bin/sh\nPATH=/usr/bin:/bin\ntouch '" << bin << "/running'\ni=0\n"
           << "while [ ! -e '" << bin << "/go' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
           << "printf '%s\\n' '" << path << "'\n";
  }
  std::filesystem::permissions(bin + "/zenity", std::filesystem::perms::owner_all);
  const test::scoped_env stand_in("PATH", bin);
  ::unsetenv("XDG_CURRENT_DESKTOP");

  test::x_client x(server.display());
  ASSERT_TRUE(x.has_xtest());
  open();
  ASSERT_TRUE(pump_until(x, [&] { return x.viewable(id); }));
  find_origin(x);
  const float enabled = value("LUT 2 Enabled");
  const CPoint enable_button = on_screen(view->control<control_kind::enable_button>(1));
  std::thread user([&] {
    test::x_client u(server.display());
    if (!test::eventually([&] { return std::filesystem::exists(bin + "/running"); },
                          std::chrono::seconds(30)))
      return;
    u.click_at(enable_button.x, enable_button.y);
    u.sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::ofstream(bin + "/go") << "";
  });
  click(x, view->control<control_kind::load_button>(0));
  const bool loaded = test::eventually(
      [&] {
        x.sync();
        view->idle();
        return component->lut_path(0) == path;
      },
      std::chrono::seconds(60));
  user.join();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(view->control<control_kind::name_field>(0)->getText(), "chosen look.cube");
  EXPECT_EQ(value("LUT 2 Enabled"), enabled) << "the click during the dialog reached the editor";
  // The same click now reaches it.
  click(x, view->control<control_kind::enable_button>(1));
  EXPECT_TRUE(pump_until(x, [&] { return value("LUT 2 Enabled") != enabled; }));
}

}  // namespace
}  // namespace kv1

namespace kv1 {
namespace {

// A window manager (openbox) on the test's X server, from its start until the end of the
// test; it manages the windows that are already there as well.
struct window_manager {
  explicit window_manager(const std::string& display) {
    std::string name = "openbox", flag = "--sm-disable";
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
      if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
    env.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {name.data(), flag.data(), nullptr};
    if (posix_spawnp(&pid, "openbox", nullptr, nullptr, argv, envp.data()) != 0) pid = -1;
  }
  ~window_manager() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  pid_t pid = -1;
};

// The desktop's load dialog (the real zenity) under a real window manager: the dialog's
// window is made transient for the editor's, and a click on the editor while the dialog runs
// leaves the dialog above the editor and active, and changes none of the editor's values.
TEST_F(EditorOnX11, TheDesktopsDialogStaysAboveTheEditorUnderAWindowManager) {
  if (zenity_on_path().empty()) GTEST_SKIP() << "zenity is not installed (scripts/deps.sh installs it)";
  if (on_path("openbox").empty())
    GTEST_SKIP() << "openbox is not installed (scripts/deps.sh installs it)";
  ::unsetenv("XDG_CURRENT_DESKTOP");
  ::setenv("NO_AT_BRIDGE", "1", 1);
  ::setenv("GSETTINGS_BACKEND", "memory", 1);
  test::x_client x(server.display());
  ASSERT_TRUE(x.has_xtest());
  const window_manager wm(server.display());
  ASSERT_GT(wm.pid, 0);
  const xcb_atom_t supporting = x.atom("_NET_SUPPORTING_WM_CHECK"), clients = x.atom("_NET_CLIENT_LIST"),
                   stacking = x.atom("_NET_CLIENT_LIST_STACKING"), active = x.atom("_NET_ACTIVE_WINDOW");
  ASSERT_TRUE(test::eventually([&] { return x.property32(x.root(), supporting, XCB_ATOM_WINDOW) != 0; }))
      << "openbox did not start";
  // Openbox announces itself before it has read its configuration and placed its screen's
  // work area; a window mapped before that is never managed.
  ASSERT_TRUE(test::eventually([&] { return !x.property32_list(x.root(), x.atom("_NET_WORKAREA")).empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  open();
  const auto managed = [&](xcb_window_t w) {
    const auto list = x.property32_list(x.root(), clients);
    return std::find(list.begin(), list.end(), w) != list.end();
  };
  ASSERT_TRUE(pump_until(x, [&] { return x.viewable(id) && managed(id); })) << "openbox did not manage the editor";
  pump_until(x, [] { return false; });  // placed and drawn
  find_origin(x);
  const std::vector<float> before = enabled_values();
  const std::string path_before = component->lut_path(0);
  const std::vector<CPoint> buttons = enable_buttons_on_screen();

  std::atomic<bool> done{false};
  xcb_window_t dialog = XCB_NONE, transient = XCB_NONE, active_after = XCB_NONE;
  std::vector<std::uint32_t> order;  // the window manager's stacking after the click, bottom to top
  bool clicked = false;
  std::thread user([&] {
    test::x_client u(server.display());
    const auto find_dialog = [&] {
      for (const std::uint32_t w : u.property32_list(u.root(), clients))
        if (u.title(w) == "Load LUT") return static_cast<xcb_window_t>(w);
      return static_cast<xcb_window_t>(XCB_NONE);
    };
    if (test::eventually([&] { return (dialog = find_dialog()) != XCB_NONE; }, std::chrono::seconds(60))) {
      test::eventually([&] { return (transient = u.transient_for(dialog)) == id; }, std::chrono::seconds(10));
      // A point of the editor that the dialog does not cover: an enable button beside it.
      clicked = click_beside(u, dialog, buttons);
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      const std::vector<std::uint32_t> list = u.property32_list(u.root(), stacking);
      order = list;
      test::eventually([&] { return (active_after = u.property32(u.root(), active, XCB_ATOM_WINDOW)) == dialog; },
                       std::chrono::seconds(5));
      // The user cancels the dialog with the window manager's close button.
      u.close_window(dialog);
      u.sync();
    }
    done = true;
  });
  const bool ended = press_load_until(x, 0, [&] { return done.load(); }, std::chrono::seconds(90));
  user.join();
  ASSERT_TRUE(ended);
  ASSERT_NE(dialog, static_cast<xcb_window_t>(XCB_NONE)) << "zenity's dialog did not show";
  EXPECT_EQ(transient, id) << "the dialog's window is not transient for the editor's";
  ASSERT_TRUE(clicked) << "the dialog covers every enable button";
  const auto at = [&](xcb_window_t w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
  ASSERT_LT(at(id), static_cast<std::ptrdiff_t>(order.size())) << "the editor is not in the stacking list";
  ASSERT_LT(at(dialog), static_cast<std::ptrdiff_t>(order.size())) << "the dialog is not in the stacking list";
  EXPECT_GT(at(dialog), at(id)) << "the click on the editor put it above the dialog";
  EXPECT_EQ(active_after, dialog) << "the dialog is not the active window after the click";
  EXPECT_EQ(enabled_values(), before) << "the click during the dialog reached the editor";
  EXPECT_EQ(component->lut_path(0), path_before) << "the cancelled dialog loaded something";
}

}  // namespace
}  // namespace kv1

namespace kv1 {
namespace {

// The desktop's load dialog (the real zenity) without a window manager, where no one else
// gives it the keyboard: it has the focus once it shows, gets it back when a click on the
// editor raises it after the focus went elsewhere, and takes the user's Escape as a cancel.
TEST_F(EditorOnX11, TheDesktopsDialogTakesTheKeysWithoutAWindowManager) {
  if (zenity_on_path().empty()) GTEST_SKIP() << "zenity is not installed (scripts/deps.sh installs it)";
  ::unsetenv("XDG_CURRENT_DESKTOP");
  ::setenv("NO_AT_BRIDGE", "1", 1);
  ::setenv("GSETTINGS_BACKEND", "memory", 1);
  test::x_client x(server.display());
  ASSERT_TRUE(x.has_xtest());
  ASSERT_EQ(x.property32(x.root(), x.atom("_NET_SUPPORTING_WM_CHECK")), 0u) << "a window manager runs";
  open();
  ASSERT_TRUE(pump_until(x, [&] { return x.viewable(id); }));
  find_origin(x);
  const std::vector<float> before = enabled_values();
  const std::string path_before = component->lut_path(0);
  const std::vector<CPoint> buttons = enable_buttons_on_screen();

  std::atomic<bool> done{false};
  xcb_window_t dialog = XCB_NONE, focus_shown = XCB_NONE, focus_away = XCB_NONE, focus_clicked = XCB_NONE;
  bool clicked = false, escaped = false;
  std::thread user([&] {
    test::x_client u(server.display());
    test::eventually([&] { return (dialog = u.find("Load LUT").value_or(XCB_NONE)) != XCB_NONE; },
                     std::chrono::seconds(60));
    if (dialog != XCB_NONE) {
      test::eventually([&] { return (focus_shown = u.input_focus()) == dialog; }, std::chrono::seconds(10));
      // The focus goes elsewhere (the user, or another program, gives it to the editor).
      u.focus(id);
      focus_away = u.input_focus();
      // A click on a point of the editor that the dialog does not cover.
      clicked = click_beside(u, dialog, buttons);
      test::eventually([&] { return (focus_clicked = u.input_focus()) == dialog; }, std::chrono::seconds(10));
      // GTK takes keys once it has drawn its dialog (a moment later).
      test::eventually([&] {
        const xcb_get_geometry_reply_t shown_at = u.geometry(dialog);
        const std::vector<std::uint32_t> shown = u.pixels(dialog, 0, 0, shown_at.width, shown_at.height);
        return std::adjacent_find(shown.begin(), shown.end(), std::not_equal_to<>()) != shown.end();
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      // The user's Escape, to whichever window has the focus.
      const xcb_keycode_t escape = u.keycode(0xff1b);
      u.key_event(escape, true);
      u.key_event(escape, false);
      u.sync();
      escaped = test::eventually([&] { return !u.viewable(dialog); }, std::chrono::seconds(20));
      // A dialog that did not take the key is closed, so that the editor does not wait.
      if (!escaped) {
        u.close_window(dialog);
        u.sync();
      }
    }
    done = true;
  });
  const bool ended = press_load_until(x, 0, [&] { return done.load(); }, std::chrono::seconds(120));
  user.join();
  ASSERT_TRUE(ended);
  ASSERT_NE(dialog, static_cast<xcb_window_t>(XCB_NONE)) << "zenity's dialog did not show";
  EXPECT_EQ(focus_shown, dialog) << "the dialog did not get the focus when it showed";
  EXPECT_EQ(focus_away, id) << "the focus did not move to the editor";
  ASSERT_TRUE(clicked) << "the dialog covers every enable button";
  EXPECT_EQ(focus_clicked, dialog) << "the click on the editor did not give the focus back to the dialog";
  EXPECT_TRUE(escaped) << "the dialog did not take the user's Escape";
  EXPECT_EQ(enabled_values(), before) << "the click during the dialog reached the editor";
  EXPECT_EQ(component->lut_path(0), path_before) << "the cancelled dialog loaded something";
}

}  // namespace
}  // namespace kv1
