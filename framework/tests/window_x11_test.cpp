// The editor window on a real X server (a private Xvfb): a view opens in it, a click sent
// to the window reaches a control, and the close button ends the editor loop.
#include "view_test_support.h"

#include <kv1/view.h>
#include <kv1_x_client.h>
#include <kv1_xvfb.h>

#include <vstgui/lib/cframe.h>
#include <vstgui/lib/controls/cbuttons.h>
#include <vstgui/lib/controls/ctextedit.h>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace kv1 {
namespace {

// A view with an on/off button at (20, 20, 120, 50) and a text field at (20, 80, 220, 102)
// that records the value changes of its controls.
class button_view : public cview_v1 {
 public:
  using cview_v1::cview_v1;
  void init_view() override {
    frame = new VSTGUI::CFrame(VSTGUI::CRect(0, 0, 300, 200), nullptr);
    if (!frame->open(window->content_view)) {
      frame->forget();
      frame = nullptr;
      return;
    }
    frame->setBackgroundColor(VSTGUI::CColor(47, 47, 47, 255));
    button = new VSTGUI::CTextButton(VSTGUI::CRect(20, 20, 120, 50), this, 1, "Bypass",
                                     VSTGUI::CTextButton::kOnOffStyle);
    frame->addView(button);
    field = new VSTGUI::CTextEdit(VSTGUI::CRect(20, 80, 220, 102), this, 2, "");
    frame->addView(field);
  }
  void close() override {
    if (frame) std::exchange(frame, nullptr)->close();
    cview_v1::close();
  }
  void valueChanged(VSTGUI::CControl* control) override { values.push_back(control->getValue()); }
  VSTGUI::CFrame* frame = nullptr;
  VSTGUI::CTextButton* button = nullptr;
  VSTGUI::CTextEdit* field = nullptr;
  std::vector<float> values;
};

TEST(EditorWindowOnX11, ClicksAndKeysReachControlsAndCloseEndsTheLoop) {
  test::xvfb_server server("1280x800x24");
  ASSERT_TRUE(server.running()) << "Xvfb did not start";
  ::setenv("DISPLAY", server.display().c_str(), 1);
  VSTGUI::setWindowSystem(nullptr);
  ASSERT_NE(VSTGUI::getWindowSystem(), nullptr);

  auto component = std::make_shared<test::recording_component>();
  auto view = std::make_shared<button_view>(component);
  auto w = window_factory::get_instance("kv_icon").create_window({300, 200}, "Korvane - Test", nullptr);
  ASSERT_NE(w->ns_window, nullptr);
  ASSERT_TRUE(view->open(w));
  ASSERT_NE(view->frame, nullptr);
  w->begin_modal();
  const auto id = static_cast<xcb_window_t>(w->ns_window->nativeHandle());

  test::x_client input(server.display());
  int passes = 0;
  int step = 0;
  uint32_t background = 0;
  while (view->is_open() && passes < 400) {
    view->idle();
    ++passes;
    if (step == 0 && passes == 3) {
      input.click(id, 40, 30);
      step = 1;
    } else if (step == 1 && !view->values.empty()) {
      background = input.pixel(id, 280, 180);
      input.click(id, 50, 90);
      step = 2;
    } else if (step == 2 && view->field->isEditing()) {
      input.key(id, 'o');
      input.key(id, 'k');
      input.key(id, 0xff0d);  // Return
      step = 3;
    } else if (step == 3 && view->field->getText() == "ok") {
      input.close_window(id);
      step = 4;
    }
  }
  EXPECT_EQ(step, 4);
  EXPECT_EQ(view->values, (std::vector<float>{1.f, 0.f}));  // the button, then the field's commit
  EXPECT_EQ(view->field->getText(), "ok");
  EXPECT_EQ(background, 0x2F2F2Fu);  // the frame's background reached the window
  EXPECT_FALSE(view->is_open());
  EXPECT_LT(passes, 400);
  w->end_modal();
  view->close();
  view.reset();
  w.reset();
  VSTGUI::getWindowSystem()->processPendingEvents();
}

TEST(EditorWindowOnX11, LosingTheDisplayEndsTheLoop) {
  auto server = std::make_unique<test::xvfb_server>("1024x768x24");
  ASSERT_TRUE(server->running()) << "Xvfb did not start";
  ::setenv("DISPLAY", server->display().c_str(), 1);
  VSTGUI::setWindowSystem(nullptr);
  ASSERT_NE(VSTGUI::getWindowSystem(), nullptr);

  auto component = std::make_shared<test::recording_component>();
  auto view = std::make_shared<button_view>(component);
  auto w = window_factory::get_instance("kv_icon").create_window({300, 200}, "Korvane - Test", nullptr);
  ASSERT_TRUE(view->open(w));
  w->begin_modal();
  view->idle();
  ASSERT_TRUE(view->is_open());
  server.reset();  // the X server goes away under the editor
  int passes = 0;
  while (view->is_open() && passes < 200) {
    view->idle();
    ++passes;
  }
  EXPECT_FALSE(view->is_open());
  w->end_modal();
  view->close();
  view.reset();
  w.reset();
  EXPECT_EQ(VSTGUI::getWindowSystem(), nullptr);  // no display now, no windows left
}

}  // namespace
}  // namespace kv1
