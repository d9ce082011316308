// The OFX editor session end to end, in this process: the adapter with the product and its
// editor, driven through the simulated host. "Open GUI", then a render that runs the editor
// in a window without a display, whose event pump plays a user's script on the editor's
// thread; the render returns when the window has closed.
#include "ofx_state_codec.h"
#include "session_fixture.h"
#include "session_support.h"

#include <kv1/host.h>
#include <kv1/parameter.h>
#include <kv1/sys/alert.h>
#include <kv1/sys/screens.h>
#include <kv1/tavrin_ui.h>
#include <kv1/widgets.h>

#include <ofxtest/bundle.h>
#include <ofxtest/host.h>

#include <vstgui/lib/cbitmap.h>
#include <vstgui/lib/controls/cslider.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace kv1 {
namespace {

using namespace std::chrono_literals;
using ofxtest::effect;
using session::probe;
using session::script_window;
using session::ui_script;
using session::wait_for;
using VSTGUI::CPoint;

struct EditorSession : session::session_base {
  session::script_window_system system;

  void SetUp() override {
    // No display: no key window, and the scripted window system makes every window.
    use_display("");
    VSTGUI::setWindowSystem(&system);
    sys::set_screen_source(std::make_shared<sys::fake_screen_source>(
        sys::screen_rect{0, 0, 1920, 1080}, std::vector<sys::screen_rect>{{0, 0, 1920, 1080}}));
    start_plugin();
  }
  void TearDown() override {
    system.on_pass = nullptr;
    sys::set_screen_source(nullptr);
    VSTGUI::setWindowSystem(nullptr);
    session_base::TearDown();
  }
  ui_script script_for_last_window() {
    ui_script script;
    script.abort = [this] {
      if (script_window* w = system.last()) w->user_closes();
    };
    return script;
  }
  // The script's last step: the user closes the editor's window.
  void close_at_end(ui_script& script) {
    script.then("close", [this] {
      system.last()->user_closes();
      return true;
    });
  }
  // Opens the editor of `inst`, which plays `script` on its passes until the window closes.
  void play(effect& inst, ui_script& script) {
    system.on_pass = [&script] { script.pass(); };
    ASSERT_EQ(open_editor(inst), kOfxStatOK);
    ASSERT_TRUE(script.failure.empty()) << script.failure;
  }
};

// A user's drag of a slider's handle by `steps` moves of dx points, each move waiting until a
// preview rendered after it has reached the editor.
struct slider_drag {
  effect* inst = nullptr;
  session::script_window_system* system = nullptr;
  CPoint grip;
  std::size_t pressed_at = 0;   // renders begun when the button went down
  std::size_t released_at = 0;  // renders begun when it went up
  std::size_t shown_at_release = 0;

  CFancySlider* slider() const {
    auto v = session::session_base::view_of(*inst);
    return v ? v->control<control_kind::intensity_slider>(0) : nullptr;
  }
  VSTGUI::HeadlessView& native() const { return system->last()->view; }

  void add_to(ui_script& script, int steps, double dx) {
    script.then("press the LUT 1 intensity slider", [this] {
      CFancySlider* s = slider();
      if (s == nullptr) return false;
      grip = s->getHandleRect().getCenter();
      s->localToFrame(grip);
      pressed_at = probe().rendered().size();
      native().mouseMoved(grip, 0);
      native().mouseDown(grip, VSTGUI::kLButton);
      return session::session_base::view_of(*inst)->is_editing();
    });
    for (int i = 1; i <= steps; ++i) {
      auto shown_before = std::make_shared<std::size_t>(0);
      script.then("move " + std::to_string(i), [this, i, dx, shown_before] {
        *shown_before = probe().shown().size();
        native().mouseMoved(grip + CPoint(dx * i, 0), VSTGUI::kLButton);
        return true;
      });
      script.then("a preview after move " + std::to_string(i),
                  [shown_before] { return probe().shown().size() > *shown_before; });
    }
    script.then("release", [this, steps, dx] {
      released_at = probe().rendered().size();
      shown_at_release = probe().shown().size();
      native().mouseUp(grip + CPoint(dx * steps, 0), VSTGUI::kLButton);
      return !session::session_base::view_of(*inst)->is_editing();
    });
  }
};

TEST_F(EditorSession, SlowFirstRenderDragsAtEditingSizeThenOneFullPreview) {
  // Every preview render takes 150 ms: the editing previews are half as long (120-239 ms).
  probe().delay_ms = 150;
  auto inst = instance(3840, 24);
  const preview_size full{3840, 24}, editing{1920, 12};
  slider_drag drag;
  drag.inst = inst.get();
  drag.system = &system;
  std::size_t shown_quiet = 0, rendered_quiet = 0;

  ui_script script = script_for_last_window();
  script.then("the first preview", [] { return probe().shown().size() == 1; });
  drag.add_to(script, 3, -40);
  script.then("a full-size preview after the release", [&] {
    const auto shown = probe().shown();
    return shown.size() > drag.shown_at_release && shown.back() == full;
  });
  script.then("nothing more to render", wait_for(400ms));
  script.then("close", [&] {
    shown_quiet = probe().shown().size();
    rendered_quiet = probe().rendered().size();
    system.last()->user_closes();
    return true;
  });

  ASSERT_NO_FATAL_FAILURE(play(*inst, script));

  const auto rendered = probe().rendered();
  ASSERT_GE(rendered.size(), 5u);
  EXPECT_EQ(rendered[0], full);
  ASSERT_GE(drag.released_at - drag.pressed_at, 3u);
  for (std::size_t i = drag.pressed_at; i < drag.released_at; ++i) EXPECT_EQ(rendered[i], editing) << i;
  // After the release: one full-size render, last; at most one editing render that was
  // already asked for.
  int full_after = 0, editing_after = 0;
  for (std::size_t i = drag.released_at; i < rendered.size(); ++i)
    (rendered[i] == full ? full_after : editing_after)++;
  EXPECT_EQ(full_after, 1);
  EXPECT_LE(editing_after, 1);
  EXPECT_EQ(rendered.back(), full);
  EXPECT_EQ(rendered.size(), rendered_quiet);
  EXPECT_EQ(probe().shown().size(), shown_quiet);
  EXPECT_EQ(probe().shown().back(), full);

  // The change and the state went back to the host when the window closed.
  auto component = component_of(*inst);
  const float intensity =
      std::dynamic_pointer_cast<cparameter_continuous_v1>(component->get_parameter("LUT 1 Intensity"))
          ->get_value();
  EXPECT_LT(intensity, 100.0f);
  const auto intensity_writes = writes_of("LUT 1 Intensity");
  ASSERT_EQ(intensity_writes.size(), 1u);
  EXPECT_FLOAT_EQ(static_cast<float>(intensity_writes[0].values.at(0)), intensity);
  EXPECT_EQ(inst->params.find("LUT 1 Intensity")->value.at(0), intensity_writes[0].values.at(0));
  const auto bypass_writes = writes_of("Global Bypass");
  ASSERT_EQ(bypass_writes.size(), 1u);
  EXPECT_EQ(bypass_writes[0].values.at(0), 0.0);
  const auto state = writes_of("binaryStateParam");
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(h.writes().back().name, "binaryStateParam");
  auto restored = std::make_shared<tavrin>();
  restored->initialize(std::make_shared<chost_v1>(restored));
  auto bytes = decode_state(state[0].text);
  ASSERT_TRUE(bytes.has_value());
  ASSERT_TRUE(restored->set_state(*bytes, true));
  EXPECT_EQ(std::dynamic_pointer_cast<cparameter_continuous_v1>(restored->get_parameter("LUT 1 Intensity"))
                ->get_value(),
            intensity);
  EXPECT_EQ(h.images_fetched(), h.images_released());
  s->destroy(*inst);
}

TEST_F(EditorSession, FastFirstRenderDragsAtFullSize) {
  auto inst = instance(64, 32);
  const preview_size full{64, 32};
  slider_drag drag;
  drag.inst = inst.get();
  drag.system = &system;
  ui_script script = script_for_last_window();
  script.then("the first preview", [] { return probe().shown().size() == 1; });
  drag.add_to(script, 2, 30);
  script.then("a preview after the release", [&] { return probe().shown().size() > drag.shown_at_release; });
  close_at_end(script);

  ASSERT_NO_FATAL_FAILURE(play(*inst, script));
  const auto rendered = probe().rendered();
  ASSERT_GE(drag.released_at - drag.pressed_at, 2u);
  for (const auto& r : rendered) EXPECT_EQ(r, full);
  EXPECT_EQ(writes_of("LUT 1 Intensity").size(), 1u);
  s->destroy(*inst);
}

TEST_F(EditorSession, OpensTopLevelOnThePrimaryScreenWithoutAKeyWindow) {
  auto inst = instance(64, 32);
  ui_script script = script_for_last_window();
  script.then("the first preview", [] { return probe().shown().size() == 1; });
  close_at_end(script);

  ASSERT_NO_FATAL_FAILURE(play(*inst, script));
  for (const char* line : {"No parent window handle.", "Obtained size: 1728, 923", "GUI window: before open.",
                           "GUI window: open.", "GUI window: begin modal.", "even render."})
    EXPECT_TRUE(ofxtest::log_contains(line)) << line;
  ASSERT_EQ(system.windows.size(), 1u);
  script_window* w = system.last();
  EXPECT_EQ(w->title, "Korvane - Tavrin");
  EXPECT_TRUE(system.parents.empty());
  // Centred on the 1920 × 1080 primary screen, and once more by the modal session.
  EXPECT_EQ(w->content, VSTGUI::CRect(96, 79, 96 + 1728, 79 + 923));
  EXPECT_GE(w->centred, 1);
  EXPECT_FALSE(w->visible);
  // The session's window was released on the editor's thread: only this test holds it.
  EXPECT_EQ(w->getNbReference(), 1);
  EXPECT_EQ(probe().shown(), (std::vector<preview_size>{{64, 32}}));
  // Nothing changed but the bypass reset, which goes back with the state.
  ASSERT_EQ(h.writes().size(), 2u);
  EXPECT_EQ(h.writes()[0].name, "Global Bypass");
  EXPECT_EQ(h.writes()[1].name, "binaryStateParam");

  // The next render draws the frame without an editor.
  h.clear_writes();
  ASSERT_EQ(s->render(*inst, 1.0, {0, 0, 64, 32}), kOfxStatOK);
  EXPECT_EQ(system.windows.size(), 1u);
  EXPECT_TRUE(h.writes().empty());
  s->destroy(*inst);
}

TEST_F(EditorSession, ClosingWhileTheWorkerRendersEndsCleanly) {
  auto inst = instance(64, 32);
  auto component = component_of(*inst);
  ui_script script = script_for_last_window();
  script.then("the first preview", [] { return probe().shown().size() == 1; });
  script.then("change a value while renders take long", [&] {
    probe().delay_ms = 500;
    std::dynamic_pointer_cast<cparameter_continuous_v1>(component->get_parameter("Master All"))
        ->set_value(50.0f, false);
    return true;
  });
  script.then("the second render has begun", [] { return probe().rendered().size() == 2; });
  close_at_end(script);

  const auto started = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(play(*inst, script));
  // The worker finished the render it was in (the session waited for it) and its preview
  // was never shown.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 500ms);
  EXPECT_EQ(probe().rendered().size(), 2u);
  EXPECT_EQ(probe().shown().size(), 1u);
  int shown_lines = 0;
  for (const auto& line : ofxtest::log_lines()) shown_lines += line == "even render.";
  EXPECT_EQ(shown_lines, 1);
  ASSERT_EQ(writes_of("Master All").size(), 1u);
  EXPECT_EQ(writes_of("Master All")[0].values.at(0), 50.0);
  EXPECT_EQ(writes_of("binaryStateParam").size(), 1u);
  s->destroy(*inst);
}

TEST_F(EditorSession, ASecondInstanceWaitsForTheFirstEditor) {
  auto a = instance(64, 32);
  auto b = instance(32, 16);
  std::mutex m;
  std::vector<std::string> timeline;
  auto note = [&](std::string what) {
    std::lock_guard lock(m);
    timeline.push_back(std::move(what));
  };
  std::atomic<bool> a_open{false}, b_fetched{false};
  b->find_clip("Source")->on_fetch = [&] {
    if (!b_fetched.exchange(true)) note("B asks");
  };

  ui_script first = script_for_last_window();
  first.then("A shows its preview", [&] {
    if (probe().shown().empty()) return false;
    note("A open");
    a_open = true;
    return true;
  });
  first.then("B has asked for its editor", [&] { return b_fetched.load(); });
  first.then("B waits", wait_for(300ms));
  first.then("close A", [&] {
    note(system.windows.size() == 1 ? "A closes" : "B opened beside A");
    system.last()->user_closes();
    return true;
  });
  ui_script second = script_for_last_window();
  second.then("B shows its preview", [&] {
    if (probe().shown().size() < 2 || probe().shown().back() != preview_size{32, 16}) return false;
    note("B open");
    return true;
  });
  second.then("close B", [&] {
    note("B closes");
    system.last()->user_closes();
    return true;
  });
  system.on_pass = [&] { (system.windows.size() == 1 ? first : second).pass(); };

  OfxStatus status_a = kOfxStatErrUnknown, status_b = kOfxStatErrUnknown;
  std::thread render_a([&] { status_a = open_editor(*a); });
  while (!a_open.load()) std::this_thread::sleep_for(1ms);
  std::thread render_b([&] { status_b = open_editor(*b); });
  render_a.join();
  render_b.join();
  EXPECT_EQ(status_a, kOfxStatOK);
  EXPECT_EQ(status_b, kOfxStatOK);
  EXPECT_TRUE(first.failure.empty()) << first.failure;
  EXPECT_TRUE(second.failure.empty()) << second.failure;
  EXPECT_EQ(timeline, (std::vector<std::string>{"A open", "B asks", "A closes", "B open", "B closes"}));
  EXPECT_EQ(system.windows.size(), 2u);
  EXPECT_EQ(writes_of("binaryStateParam").size(), 2u);
  b->find_clip("Source")->on_fetch = nullptr;
  s->destroy(*a);
  s->destroy(*b);
}

TEST_F(EditorSession, AnEditorThatCannotOpenLeavesTheRenderAndTheWriteBackAlone) {
  auto inst = instance(16, 8);
  system.refuse = true;
  ASSERT_EQ(open_editor(*inst), kOfxStatOK);
  EXPECT_TRUE(ofxtest::log_contains("Exception in the editor: the window system is gone"));
  EXPECT_EQ(writes_of("binaryStateParam").size(), 1u);
  // The frame itself was rendered after the editor step.
  EXPECT_TRUE(ofxtest::log_contains("Notify event_render"));

  // A window system that makes no window: the editor is skipped with its log line.
  system.refuse = false;
  VSTGUI::setWindowSystem(nullptr);
  ofxtest::clear_log();
  h.clear_writes();
  ASSERT_EQ(open_editor(*inst), kOfxStatOK);
  EXPECT_TRUE(ofxtest::log_contains("No window created."));
  EXPECT_EQ(writes_of("binaryStateParam").size(), 1u);
  s->destroy(*inst);
}

}  // namespace
}  // namespace kv1
