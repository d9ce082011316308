// The editor session in real X11 windows on a private Xvfb server. The render that runs the
// editor is the host's render thread; the test plays the user from its own thread with its
// own connection: the pointer and its button through the XTEST extension, the window
// manager's part (the active window, the close button) with plain requests.
#include "ofx_state_codec.h"
#include "session_fixture.h"

#include <kv1/parameter.h>
#include <kv1/widgets.h>
#include <kv1_x_client.h>
#include <kv1_xvfb.h>

#include <vstgui/lib/cframe.h>
#include <vstgui/lib/platform/nativewindow.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace kv1 {
namespace {

using namespace std::chrono_literals;
using session::probe;
using test::eventually;
using test::x_client;
using VSTGUI::CPoint;

// What the test sees of the editor, sampled on the editor's thread on every pass.
struct editor_sample {
  // Guards every field: take runs on the editor's thread while the test reads from its own.
  std::mutex mutex;
  bool open = false;
  CPoint grip;  // the LUT 1 intensity handle's centre, in window coordinates
  bool editing = false;

  // Runs on each pass; when the view, its frame or the slider is missing, only open is cleared and
  // grip and editing keep their last values.
  void take(tavrin& c) {
    auto v = std::dynamic_pointer_cast<tavrin_ui>(c.get_view());
    std::lock_guard lock(mutex);
    open = v && v->frame && v->control<control_kind::intensity_slider>(0) != nullptr;
    if (!open) return;
    CPoint p = v->control<control_kind::intensity_slider>(0)->getHandleRect().getCenter();
    v->control<control_kind::intensity_slider>(0)->localToFrame(p);
    grip = p;
    editing = v->is_editing();
  }
  // Runs f under the lock so that open, grip and editing are read as one consistent snapshot.
  template <class F>
  auto read(F&& f) {
    std::lock_guard lock(mutex);
    return f(*this);
  }
};

// The server starts when the fixture is built, so SetUp can only check that it is running.
struct EditorOnX11 : session::session_base {
  test::xvfb_server server{"1920x1080x24"};
  std::unique_ptr<x_client> x;
  editor_sample sample;

  // The display is chosen before the plugin starts, and the test gets its own connection to the
  // same server.
  void SetUp() override {
    ASSERT_TRUE(server.running()) << "Xvfb did not start";
    use_display(server.display());
    VSTGUI::setWindowSystem(nullptr);
    x = std::make_unique<x_client>(server.display());
    start_plugin();
    probe().on_idle = [this](tavrin& c) { sample.take(c); };
  }
  void TearDown() override {
    x.reset();
    session_base::TearDown();
  }
};

TEST_F(EditorOnX11, RealPointerDragsASliderAndTheCloseButtonEndsTheSession) {
  ASSERT_TRUE(x->has_xtest());
  probe().delay_ms = 150;  // editing previews half as long
  // The window that plays the host's active window; the editor must become transient for it, as
  // checked after it opens.
  const xcb_window_t host_window = x->make_active_window();
  auto inst = instance(3840, 24);
  // While the slider is held, previews render at half of each side: 3840 x 24 becomes 1920 x 12.
  const preview_size full{3840, 24}, editing{1920, 12};

  OfxStatus status = kOfxStatErrUnknown;
  std::thread render([&] { status = open_editor(*inst); });
  std::optional<xcb_window_t> editor;
  // Each wait runs only if the previous one succeeded: the window is mapped, then a preview is
  // shown, then the idle sample sees the slider.
  const bool opened = eventually([&] { return (editor = x->find("Korvane - Tavrin")).has_value(); }) &&
                      eventually([&] { return !probe().shown().empty(); }) &&
                      eventually([&] { return sample.read([](auto& s) { return s.open; }); });
  // The window is closed so that the render returns; a std::thread that is still joinable when
  // destroyed would call std::terminate.
  if (!opened) {
    if (editor) x->close_window(*editor);
    render.join();
    FAIL() << "the editor did not open with a preview";
  }
  EXPECT_EQ(x->transient_for(*editor), host_window);

  const test::screen_point window = x->origin(*editor);
  // The grip is in frame coordinates; adding the window's origin gives the screen point that XTEST
  // needs.
  const CPoint grip = CPoint(window.x, window.y) + sample.read([](auto& s) { return s.grip; });
  // Marks where the renders made during the drag begin in the probe's list.
  const std::size_t pressed_at = probe().rendered().size();
  x->move(grip);
  x->button(1, true);
  EXPECT_TRUE(eventually([&] { return sample.read([](auto& s) { return s.editing; }); }));
  // Three moves of 40, 80 and 120 px to the left, each waiting for a new preview to be shown.
  for (int i = 1; i <= 3; ++i) {
    const std::size_t shown = probe().shown().size();
    x->move(grip + CPoint(-40.0 * i, 0));
    EXPECT_TRUE(eventually([&] { return probe().shown().size() > shown; })) << "move " << i;
  }
  const std::size_t released_at = probe().rendered().size();
  const std::size_t shown_at_release = probe().shown().size();
  x->button(1, false);
  EXPECT_TRUE(eventually([&] { return !sample.read([](auto& s) { return s.editing; }); }));
  // After the release, a full-size preview has to appear again.
  EXPECT_TRUE(eventually([&] {
    const auto shown = probe().shown();
    return shown.size() > shown_at_release && shown.back() == full;
  }));
  // The render returns only once the session ends, so the join comes after the close.
  x->close_window(*editor);
  render.join();
  ASSERT_EQ(status, kOfxStatOK);
  // Unmapped by the editor's own connection: the server may answer this client first.
  EXPECT_TRUE(eventually([&] { return !x->find("Korvane - Tavrin").has_value(); }));

  const auto rendered = probe().rendered();
  // At least three renders happen while the button is held, and each of them is at the editing
  // size.
  ASSERT_GE(released_at - pressed_at, 3u);
  for (std::size_t i = pressed_at; i < released_at; ++i) EXPECT_EQ(rendered[i], editing) << i;
  EXPECT_EQ(rendered.back(), full);

  auto component = session_base::component_of(*inst);
  const float intensity =
      std::dynamic_pointer_cast<cparameter_continuous_v1>(component->get_parameter("LUT 1 Intensity"))
          ->get_value();
  // The leftward drag leaves the intensity below 100.
  EXPECT_LT(intensity, 100.0f);
  const auto written = writes_of("LUT 1 Intensity");
  // A single write of the intensity for the whole session, matching the component's value.
  ASSERT_EQ(written.size(), 1u);
  EXPECT_FLOAT_EQ(static_cast<float>(written[0].values.at(0)), intensity);
  const auto state = writes_of("binaryStateParam");
  ASSERT_EQ(state.size(), 1u);
  // The state parameter holds exactly the encoding of the component's state.
  EXPECT_EQ(state[0].text, encode_state(component->get_state()));
  s->destroy(*inst);
}

// No active window is made here, so the editor has no parent window.
TEST_F(EditorOnX11, WithoutAnActiveWindowTheEditorIsTopLevelOnThePrimaryScreen) {
  auto inst = instance(64, 32);
  OfxStatus status = kOfxStatErrUnknown;
  std::thread render([&] { status = open_editor(*inst); });
  std::optional<xcb_window_t> editor;
  const bool opened = eventually([&] { return (editor = x->find("Korvane - Tavrin")).has_value(); }) &&
                      eventually([&] { return !probe().shown().empty(); });
  // Origin (96, 79): (1920 − 1728) / 2 = 96 and (1080 − 923) / 2 = 78.5, which comes out as 79.
  if (editor) {
    EXPECT_EQ(x->transient_for(*editor), static_cast<xcb_window_t>(XCB_WINDOW_NONE));
    // 1728 × 923 centred on 1920 × 1080.
    EXPECT_EQ(x->origin(*editor), (test::screen_point{96, 79}));
    x->close_window(*editor);
  }
  // Joined before any assert, so that a failure cannot leave the thread joinable.
  render.join();
  ASSERT_TRUE(opened);
  EXPECT_EQ(status, kOfxStatOK);
  EXPECT_TRUE(ofxtest::log_contains("No parent window handle."));
  EXPECT_EQ(writes_of("binaryStateParam").size(), 1u);
  s->destroy(*inst);
}

}  // namespace
}  // namespace kv1
