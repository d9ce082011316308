// The widgets in a real window on a private X server, driven by real input: the pointer
// and its buttons are moved through the XTEST extension, so the events come from the
// server exactly as a user's would.
#include <kv1/view.h>
#include <kv1/widgets.h>
#include <kv1/window.h>
#include <kv1_x_client.h>
#include <kv1_xvfb.h>
#include <vstgui_x11_test.h>

#include <vstgui/lib/cframe.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>

namespace kv1 {
namespace {

using namespace VSTGUI;

// A view whose frame holds an on/off button, a kick button and a slider with the editor's
// artwork; it records the value changes and edits of its controls.
class widget_view : public cview_v1 {
 public:
  using cview_v1::cview_v1;
  // The resource folder is set before the named bitmaps below are loaded. If the frame cannot
  // open, it is released and set to null, so the fixture's ASSERT_NE fails and close() skips it.
  void init_view() override {
    setResourceFolder(TAVRIN_ARTWORK_DIR);
    frame = new CFrame(CRect(0, 0, 480, 160), nullptr);
    if (!frame->open(window->content_view())) {
      std::exchange(frame, nullptr)->forget();
      return;
    }
    frame->setBackgroundColor(CColor(47, 47, 47, 255));
    // The 23 x 22 toggle at (20, 29) takes its background from "button.png" and its icon from
    // "auge.png".
    toggle = new CKVButton(CRect(20, 29, 43, 51), this, 1, CTextButton::kOnOffStyle, "button.png");
    toggle->setIcon(SharedPointer<CBitmap>(makeOwned<CBitmap>(CResourceDescription("auge.png"))));
    frame->addView(toggle);
    auto handle = makeOwned<CBitmap>(CResourceDescription("slider_handle.png"));
    // The handle range ends at 457 minus the handle's width, so the handle stays inside the
    // 15..457 view.
    slider = new CFancySlider(CRect(15, 59, 457, 109), this, 2, 15,
                              static_cast<int32_t>(457 - handle->getWidth()), handle, nullptr);
    slider->setOffsetHandle(CPoint(0, 13));
    slider->setMin(0);
    slider->setMax(150);
    slider->setDefaultValue(100);
    slider->setValue(100);
    // With the flag set and a default of 100, a right click resets the slider to 100.
    slider->resetOnRightClick = true;
    frame->addView(slider);
  }
  // exchange nulls the member before closing, so a second close() does not touch the frame again.
  void close() override {
    if (frame) std::exchange(frame, nullptr)->close();
    cview_v1::close();
  }
  // std::to_string prints six decimals, so the logs read "1=1.000000" and "2=100.000000".
  void valueChanged(CControl* c) override {
    log.push_back(std::to_string(c->getTag()) + "=" + std::to_string(c->getValue()));
  }
  void controlBeginEdit(CControl* c) override { log.push_back("begin " + std::to_string(c->getTag())); }
  void controlEndEdit(CControl* c) override { log.push_back("end " + std::to_string(c->getTag())); }
  CFrame* frame = nullptr;
  CKVButton* toggle = nullptr;
  CFancySlider* slider = nullptr;
  std::vector<std::string> log;
};

struct WidgetsOnX11 : ::testing::Test {
  // Each test starts its own virtual X server with a 1280 x 800, 24-bit screen.
  test::xvfb_server server{"1280x800x24"};
  std::shared_ptr<icomponent_v1> no_component;
  std::shared_ptr<widget_view> view = std::make_shared<widget_view>(no_component);
  std::shared_ptr<window> w;
  xcb_window_t id = 0;
  CPoint origin;

  void SetUp() override {
    // This points the toolkit's X11 backend at this server's display before any window is created.
    ASSERT_TRUE(useX11WindowSystemOn(server.display()));
    w = window_factory::get_instance("kv_icon").create_window({480, 160}, "Korvane - Widgets", nullptr);
    ASSERT_NE(w->ns_window(), nullptr);
    ASSERT_TRUE(view->open(w));
    ASSERT_NE(view->frame, nullptr);
    // The native window id is what the XTEST client uses to check whether the window is viewable
    // and to find its screen origin.
    id = static_cast<xcb_window_t>(w->ns_window()->nativeHandle());
  }
  void TearDown() override {
    if (view) view->close();
    w.reset();
  }
  // Pumps the window until done() holds or ten seconds passed (a loaded machine is slow).
  bool pump_until(test::x_client& input, const std::function<bool()>& done) {
    return test::eventually(
        [&] {
          input.sync();
          w->pop_pending_messages();
          if (view->frame) view->frame->invalidateDirtyViews();
          return done();
        },
        std::chrono::seconds(10));
  }
  // XTEST moves the pointer in screen coordinates, so frame points are offset by the window's
  // origin.
  void find_origin(test::x_client& input) {
    const test::screen_point o = input.origin(id);
    origin = CPoint(o.x, o.y);
  }
  CPoint on_screen(const CPoint& p) const { return origin + p; }
};

TEST_F(WidgetsOnX11, PointerHoversPressesAndTogglesTheButton) {
  test::x_client input(server.display());
  ASSERT_TRUE(input.has_xtest());
  ASSERT_TRUE(pump_until(input, [&] { return input.viewable(id); }));
  find_origin(input);

  // The pointer starts outside the button and then moves onto it at (31, 40), inside (20, 29, 43,
  // 51), so the server sends a real entry.
  input.move(on_screen(CPoint(200, 10)));
  input.move(on_screen(CPoint(31, 40)));
  ASSERT_TRUE(pump_until(input, [&] { return view->toggle->isHovered(); }));
  input.button(1, true);
  ASSERT_TRUE(pump_until(input, [&] { return view->toggle->isPressed(); }));
  EXPECT_EQ(view->toggle->getValue(), 1.f);
  input.button(1, false);
  ASSERT_TRUE(pump_until(input, [&] { return !view->toggle->isPressed(); }));
  EXPECT_TRUE(view->toggle->isChecked());
  EXPECT_EQ(view->log, (std::vector<std::string>{"begin 1", "1=1.000000", "end 1"}));

  input.move(on_screen(CPoint(200, 10)));
  ASSERT_TRUE(pump_until(input, [&] { return !view->toggle->isHovered(); }));
}

TEST_F(WidgetsOnX11, PointerDragsTheSliderAndTheRightButtonResetsIt) {
  test::x_client input(server.display());
  ASSERT_TRUE(input.has_xtest());
  ASSERT_TRUE(pump_until(input, [&] { return input.viewable(id); }));
  find_origin(input);
  CFancySlider* s = view->slider;
  s->setValue(75);
  const CPoint grip = s->getHandleRect().getCenter();
  // travel is the view width minus the handle width. A 41-point drag on a 0..150 range adds 150 *
  // 41 / travel to the starting 75.
  const double travel = s->getViewSize().getWidth() - s->getHandle()->getWidth();

  input.move(on_screen(grip));
  input.button(1, true);
  ASSERT_TRUE(pump_until(input, [&] { return s->isEditing(); }));
  input.move(on_screen(grip + CPoint(41, 0)));
  ASSERT_TRUE(pump_until(input, [&] { return s->getValue() > 75; }));
  input.button(1, false);
  ASSERT_TRUE(pump_until(input, [&] { return !s->isEditing(); }));
  EXPECT_NEAR(s->getValue(), 75 + 150 * 41 / travel, 1e-3);
  EXPECT_EQ(view->log.front(), "begin 2");
  EXPECT_EQ(view->log.back(), "end 2");

  view->log.clear();
  // Button 3 is a right click. With resetOnRightClick set, it must reset the slider to its default
  // of 100 in a single edit.
  input.button(3, true);
  input.button(3, false);
  ASSERT_TRUE(pump_until(input, [&] { return s->getValue() == 100.f; }));
  EXPECT_EQ(view->log, (std::vector<std::string>{"begin 2", "2=100.000000", "end 2"}));
}

}  // namespace
}  // namespace kv1
