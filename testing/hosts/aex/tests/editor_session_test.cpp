// The editor session end to end: the dialog command of the shipped adapter and product opens
// the real editor, here in a window system without a display whose steps the test scripts
// on every pump of the editor's loop (the editor bundle's hooks), in both host modes.
#include <kv1_test_log_capture.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "editor_driver.h"
#include "editor_support.h"
#include "support.h"

namespace {

using aex_sim::host_mode;
using aex_sim::world;
using namespace aex_sim::testing;

// Where the LUT block starts in the product's state: after its 23 parameter records.
constexpr std::size_t lut_block_at = kv1::test::state_block::size(23);

// The bundle's hooks, and the script that runs on every pump.
struct editor {
  aex_editor_drive_fn drive = nullptr;
  aex_editor_title_fn title = nullptr;
  aex_editor_is_open_fn is_open = nullptr;
  aex_editor_close_fn close = nullptr;
  aex_editor_drag_slider_fn drag_slider = nullptr;
  aex_editor_load_lut_fn load_lut = nullptr;
  aex_editor_count_fn previews = nullptr;
  aex_editor_count_fn alerts = nullptr;
  aex_editor_preview_pixel_fn preview_pixel = nullptr;
  aex_editor_preview_size_fn preview_size = nullptr;
  aex_editor_fail_open_fn fail_open = nullptr;
  aex_editor_set_value_fn set_value = nullptr;
  aex_editor_fail_fn fail_preview = nullptr;
  aex_editor_throw_fn throw_in_preview = nullptr;
  aex_editor_fail_fn fail_pixel = nullptr;
  aex_editor_state_fn in_session = nullptr;
  aex_editor_state_fn window_shown = nullptr;
  aex_editor_state_fn window_held = nullptr;
  aex_editor_fail_fn fail_idle = nullptr;
  aex_editor_on_frame_fn on_frame = nullptr;
  aex_editor_state_fn preview_pending = nullptr;
  aex_editor_preview_pixels_fn preview_pixels = nullptr;
  aex_editor_process_fn process = nullptr;
  std::function<void(int)> script;
  int pumps = 0;

  explicit editor(aex_sim::host& h) {
    auto get = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(h.bundle_symbol(name));
      EXPECT_NE(fn, nullptr) << name;
    };
    get(drive, AEX_EDITOR_DRIVE);
    get(title, AEX_EDITOR_TITLE);
    get(is_open, AEX_EDITOR_IS_OPEN);
    get(close, AEX_EDITOR_CLOSE);
    get(drag_slider, AEX_EDITOR_DRAG_SLIDER);
    get(load_lut, AEX_EDITOR_LOAD_LUT);
    get(previews, AEX_EDITOR_PREVIEWS);
    get(alerts, AEX_EDITOR_ALERTS);
    get(preview_pixel, AEX_EDITOR_PREVIEW_PIXEL);
    get(preview_size, AEX_EDITOR_PREVIEW_SIZE);
    get(fail_open, AEX_EDITOR_FAIL_OPEN);
    get(set_value, AEX_EDITOR_SET_VALUE);
    get(fail_preview, AEX_EDITOR_FAIL_PREVIEW);
    get(throw_in_preview, AEX_EDITOR_THROW_IN_PREVIEW);
    get(fail_pixel, AEX_EDITOR_FAIL_PIXEL);
    get(in_session, AEX_EDITOR_IN_SESSION);
    get(window_shown, AEX_EDITOR_WINDOW_SHOWN);
    get(window_held, AEX_EDITOR_WINDOW_HELD);
    get(fail_idle, AEX_EDITOR_FAIL_IDLE);
    get(on_frame, AEX_EDITOR_ON_FRAME);
    get(preview_pending, AEX_EDITOR_PREVIEW_PENDING);
    get(preview_pixels, AEX_EDITOR_PREVIEW_PIXELS);
    get(process, AEX_EDITOR_PROCESS);
    if (drive != nullptr) drive(&editor::step, this);
  }
  ~editor() {
    if (on_frame != nullptr) on_frame(nullptr, nullptr);
    if (drive != nullptr) drive(nullptr, nullptr);
  }
  // Runs hook(event) where a frame's set-up (5) or rendered frame (6) reaches the product
  // (see aex_editor_on_frame); set it before the frames' threads start, remove it (an empty
  // function) after they ended.
  void on_frames(std::function<void(int)> hook) {
    frame_hook = std::move(hook);
    on_frame(frame_hook ? &editor::frame_step : nullptr, this);
  }
  std::function<void(int)> frame_hook;
  static void frame_step(void* context, int event) { static_cast<editor*>(context)->frame_hook(event); }
  // A script that only closes the editor, at pump `at`.
  void close_at(int at) {
    script = [this, at](int pump) {
      if (pump == at) close();
    };
  }
  static void step(void* context, int pump) {
    auto* e = static_cast<editor*>(context);
    e->pumps = pump;
    if (e->script) e->script(pump);
    // A script that forgets to close must not hang the test.
    if (pump > 200) e->close();
  }
};

bool contains(const std::vector<std::uint8_t>& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// After a failed session, the next one opens the editor and ends as usual.
void expect_next_session_opens(aex_sim::host& h, editor& e, int instance) {
  bool was_open = false;
  e.script = [&](int pump) {
    was_open = was_open || e.is_open() != 0;
    if (pump == 2) e.close();
  };
  EXPECT_EQ(h.do_dialog(instance), PF_Err_NONE);
  e.script = nullptr;
  EXPECT_TRUE(was_open);
  EXPECT_EQ(e.in_session(), 0);
  expect_context_released(h);
}

class EditorSession : public ::testing::TestWithParam<host_mode> {
 protected:
  // The editor uses the driver's window system, never a display.
  void SetUp() override { unsetenv("DISPLAY"); }
};

TEST_P(EditorSession, OpensTitledAndClosingReturnsZeroAndFlattens) {
  session s{AEX_EDITOR_BUNDLE, GetParam()};
  editor e(s.h);
  const int i = s.h.new_instance();
  world frame(64, 36, false, 5);
  frame.fill_pattern(2);
  s.h.set_current_frame(i, &frame);
  // Spoil the stored state: the dialog's flatten must write it again.
  const auto spoiled = aex_sim::testing::spoil_sequence(s.h, i);

  bool was_open = false;
  std::string title;
  e.script = [&](int pump) {
    if (pump == 1) {
      was_open = e.is_open() != 0;
      title = e.title();
    }
    if (pump == 3) e.close();
  };
  EXPECT_EQ(s.h.do_dialog(i), PF_Err_NONE);
  EXPECT_TRUE(was_open);
  EXPECT_EQ(title, "Korvane - Tavrin");
  EXPECT_GE(e.pumps, 3);
  EXPECT_EQ(e.is_open(), 0) << "the view stayed open after the command";
  expect_context_released(s.h);

  const auto after = s.h.sequence_bytes(i);
  EXPECT_NE(after, spoiled);
  ASSERT_EQ(s.h.flatten(i), PF_Err_NONE);
  EXPECT_EQ(after, s.h.sequence_bytes(i));
}

TEST_P(EditorSession, AViewThatDoesNotOpenStillWritesBackFlattensAndReturnsZero) {
  session s{AEX_EDITOR_BUNDLE, GetParam()};
  editor e(s.h);
  const int i = s.h.new_instance();
  world frame(32, 18, false);
  s.h.set_current_frame(i, &frame);
  const int lut2 = param_index(s.h, "LUT 2 Intensity");
  const int hash = param_index(s.h, "ComponentStateHash");
  ASSERT_GT(lut2, 0);
  const auto spoiled = aex_sim::testing::spoil_sequence(s.h, i);
  // A change the host has not heard of yet, as the editor's controls make one.
  ASSERT_EQ(e.set_value("LUT 2 Intensity", 40.0), 1);
  s.h.clear_records();

  e.fail_open(1);
  EXPECT_EQ(s.h.do_dialog(i), PF_Err_NONE);
  EXPECT_EQ(e.pumps, 0) << "the editor's loop ran without an open view";
  EXPECT_EQ(e.previews(), 0);
  EXPECT_EQ(e.is_open(), 0);
  EXPECT_FLOAT_EQ(static_cast<float>(s.h.param(i, lut2).u.fs_d.value), 40.0f);
  std::vector<int> expected{lut2};
  if (GetParam() == host_mode::premiere) expected.push_back(hash);
  EXPECT_EQ(changed_params(s.h, i), expected);
  const auto after = s.h.sequence_bytes(i);
  EXPECT_NE(after, spoiled) << "the state was not flattened";
  ASSERT_EQ(s.h.flatten(i), PF_Err_NONE);
  EXPECT_EQ(after, s.h.sequence_bytes(i));
  expect_context_released(s.h);

  e.fail_open(0);
  expect_next_session_opens(s.h, e, i);
}

// Something in the session throws after the window opened (here the product, when the
// preview reaches it through the host's notify): the modal session ends, the view closes,
// the window goes, and the command reports the failure after writing back and flattening.
TEST_P(EditorSession, AFailureInTheSessionEndsItAndIsReported) {
  session s{AEX_EDITOR_BUNDLE, GetParam()};
  editor e(s.h);
  const int i = s.h.new_instance();
  world frame(64, 36, false, 5);
  frame.fill_pattern(2);
  s.h.set_current_frame(i, &frame);
  const auto spoiled = aex_sim::testing::spoil_sequence(s.h, i);
  e.fail_preview(1);
  e.close_at(50);
  EXPECT_EQ(s.h.do_dialog(i), PF_Err_INTERNAL_STRUCT_DAMAGED);
  e.fail_preview(0);
  EXPECT_EQ(e.is_open(), 0) << "the view stayed open";
  EXPECT_EQ(e.window_shown(), 0) << "the window stayed on screen";
  EXPECT_EQ(e.in_session(), 0) << "the modal session was not ended";
  EXPECT_NE(s.h.sequence_bytes(i), spoiled) << "the state was not flattened";
  expect_context_released(s.h);

  expect_next_session_opens(s.h, e, i);
  EXPECT_GE(e.previews(), 1);
}

// The suite handler's error code thrown inside the session (here by the product, when the
// preview reaches it): the command answers with that code and logs the failure once, by the
// command's name, after the session ended and the state was flattened.
TEST_P(EditorSession, AnErrorCodeThrownInTheSessionIsTheResultAndIsLoggedOnce) {
  const struct {
    int code;
    const char* logged;
  } cases[] = {{PF_Err_BAD_CALLBACK_PARAM, "Dialog failed: a suite is missing"},
               {PF_Err_OUT_OF_MEMORY, "Dialog failed."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    session s{AEX_EDITOR_BUNDLE, GetParam()};
    editor e(s.h);
    const int i = s.h.new_instance();
    world frame(64, 36, false, 5);
    frame.fill_pattern(2);
    s.h.set_current_frame(i, &frame);
    const auto spoiled = aex_sim::testing::spoil_sequence(s.h, i);
    e.throw_in_preview(c.code);
    e.close_at(50);
    kv1::test::clear_log();
    EXPECT_EQ(s.h.do_dialog(i), c.code);
    e.throw_in_preview(0);
    const std::vector<std::string> lines = kv1::test::log_lines();
    EXPECT_EQ(kv1::test::log_count(c.logged), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("failed") != std::string::npos; }),
              1)
        << ::testing::PrintToString(lines);
    EXPECT_EQ(e.in_session(), 0) << "the modal session was not ended";
    EXPECT_NE(s.h.sequence_bytes(i), spoiled) << "the state was not flattened";
    expect_context_released(s.h);
  }
}

// A pixel that fails in one row of the preview: that pass shows nothing, the editor stays
// open, and the next pass after a change shows a whole preview.
TEST_P(EditorSession, AFailingPreviewPixelShowsNoPreviewAndTheEditorGoesOn) {
  session s{AEX_EDITOR_BUNDLE, GetParam()};
  editor e(s.h);
  const int i = s.h.new_instance();
  world frame(64, 36, false, 5);
  frame.fill_pattern(2);
  s.h.set_current_frame(i, &frame);
  e.fail_pixel(1);
  int previews_while_failing = -1;
  bool open_after_failure = false;
  e.script = [&](int pump) {
    if (pump == 3) {
      previews_while_failing = e.previews();
      open_after_failure = e.is_open() != 0;
      e.fail_pixel(0);
      e.set_value("LUT 2 Intensity", 40.0);
    }
    if (pump == 6) e.close();
  };
  EXPECT_EQ(s.h.do_dialog(i), PF_Err_NONE);
  EXPECT_EQ(previews_while_failing, 0);
  EXPECT_TRUE(open_after_failure);
  EXPECT_GE(e.previews(), 1);
  expect_context_released(s.h);
}

TEST_P(EditorSession, SlidersChangedInTheEditorGoBackInAscendingOrder) {
  session s{AEX_EDITOR_BUNDLE, GetParam()};
  editor e(s.h);
  const int i = s.h.new_instance();
  world frame(32, 32, false);
  s.h.set_current_frame(i, &frame);
  const int lut1 = param_index(s.h, "LUT 1 Intensity");
  const int lut3 = param_index(s.h, "LUT 3 Intensity");
  ASSERT_GT(lut1, 0);
  ASSERT_GT(lut3, lut1);
  const float lut1_before = s.h.param(i, lut1).u.fs_d.value;
  const float lut3_before = s.h.param(i, lut3).u.fs_d.value;

  // Nothing changed: nothing goes back. A fresh Premiere Pro instance still holds the hash
  // parameter's default, which the first write-back brings in line with the state once.
  e.close_at(2);
  const int hash = param_index(s.h, "ComponentStateHash");
  if (GetParam() == host_mode::premiere) {
    ASSERT_EQ(s.h.do_dialog(i), PF_Err_NONE);
    EXPECT_EQ(changed_params(s.h, i), std::vector<int>{hash});
  }
  s.h.clear_records();
  ASSERT_EQ(s.h.do_dialog(i), PF_Err_NONE);
  EXPECT_EQ(changed_params(s.h, i), std::vector<int>{});
  EXPECT_TRUE(s.h.stream_writes().empty());

  // The higher index first, then the lower: the host hears them in ascending order.
  bool dragged = false;
  e.script = [&](int pump) {
    if (pump == 2) dragged = e.drag_slider("LUT 3 Intensity", -20) != 0;
    if (pump == 3) dragged = dragged && e.drag_slider("LUT 1 Intensity", 25) != 0;
    if (pump == 4) e.close();
  };
  s.h.clear_records();
  ASSERT_EQ(s.h.do_dialog(i), PF_Err_NONE);
  ASSERT_TRUE(dragged);
  EXPECT_LT(s.h.param(i, lut3).u.fs_d.value, lut3_before);
  EXPECT_GT(s.h.param(i, lut1).u.fs_d.value, lut1_before);
  std::vector<int> expected{lut1, lut3};
  if (GetParam() == host_mode::premiere) expected.push_back(hash);
  EXPECT_EQ(changed_params(s.h, i), expected);
  if (GetParam() == host_mode::after_effects) {
    const auto writes = s.h.stream_writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].index, lut1);
    EXPECT_EQ(writes[1].index, lut3);
    EXPECT_DOUBLE_EQ(writes[0].value.one_d, s.h.param(i, lut1).u.fs_d.value);
  }
  expect_context_released(s.h);
}

TEST_P(EditorSession, TheFirstPassRendersAPreviewAndLaterPassesOnlyAfterAChange) {
  session s{AEX_EDITOR_BUNDLE, GetParam()};
  editor e(s.h);
  const int i = s.h.new_instance();
  world frame(48, 27, false);
  frame.fill_pattern(4);
  s.h.set_current_frame(i, &frame);

  std::vector<int> previews;  // previews shown by each pump
  e.script = [&](int pump) {
    previews.push_back(e.previews());
    if (pump == 6) e.drag_slider("LUT 1 Intensity", 15);
    if (pump == 12) e.close();
  };
  ASSERT_EQ(s.h.do_dialog(i), PF_Err_NONE);
  ASSERT_GE(previews.size(), 12u);
  // Pumps 1 to 6: the one preview of the first pass.
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(previews[k], 1) << "pump " << k + 1;
  // After the change, one more, and then none.
  const int after_change = previews.back();
  EXPECT_EQ(after_change, 2);
  EXPECT_EQ(e.previews(), 2);
  expect_context_released(s.h);
}

TEST_P(EditorSession, FramesRenderOnAnotherThreadWhileTheEditorChangesAndPreviews) {
  session s{AEX_EDITOR_BUNDLE, GetParam()};
  editor e(s.h);
  const int i = s.h.new_instance();
  world frame(64, 48, false);
  frame.fill_pattern(9);
  s.h.set_current_frame(i, &frame);
  const int lut1 = param_index(s.h, "LUT 1 Intensity");

  std::atomic<bool> stop{false};
  std::atomic<int> frames{0};
  std::atomic<int> errors{0};
  std::thread renderer;
  e.script = [&](int pump) {
    if (pump == 1) {
      renderer = std::thread([&] {
        world in(64, 48, false), out(64, 48, false);
        in.fill_pattern(5);
        while (!stop.load()) {
          if (s.h.render(i, in, out, 2) != PF_Err_NONE) ++errors;
          ++frames;
        }
      });
    }
    // Changes while frames render: each is mixed once, for the preview and for the frames.
    if (pump >= 2 && pump <= 20 && pump % 3 == 0) e.drag_slider("LUT 1 Intensity", pump % 2 ? 8 : -3);
    if (pump == 24) {
      // Let a few frames finish against the editor's last change before closing.
      while (frames.load() < 5) std::this_thread::yield();
      e.close();
    }
  };
  ASSERT_EQ(s.h.do_dialog(i), PF_Err_NONE);
  stop = true;
  if (renderer.joinable()) renderer.join();
  EXPECT_GE(frames.load(), 5);
  EXPECT_EQ(errors.load(), 0);
  EXPECT_GE(e.previews(), 2);
  EXPECT_NE(s.h.param(i, lut1).u.fs_d.value, 100.0f) << "the editor's change did not go back";
  expect_context_released(s.h);
}

// A frame of the instance renders on another thread while each session ends, after the user
// closed the window or with the window still shown (a failure in the editor's loop). The
// frame is held where the product has taken its view and is about to ask it whether it is
// open, until the session has let go of its window and the command goes on to the host;
// nothing orders the two threads but the locks of the effect itself.
TEST_P(EditorSession, SessionsEndWhileFramesOfTheInstanceRender) {
  session s{AEX_EDITOR_BUNDLE, GetParam()};
  editor e(s.h);
  const int i = s.h.new_instance();
  world frame(32, 18, false);
  frame.fill_pattern(3);
  s.h.set_current_frame(i, &frame);

  // Relaxed on purpose: the test's own signals must not order the threads for the effect.
  constexpr auto relaxed = std::memory_order_relaxed;
  std::atomic<bool> stop{false}, hold_next{false}, held{false}, go{false};
  std::atomic<int> frames{0}, errors{0}, unreleased{0};
  const auto wait_for = [&](const std::atomic<bool>& flag) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!flag.load(relaxed) && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    return flag.load(relaxed);
  };
  e.on_frames([&](int event) {
    if (event != 6 || !hold_next.exchange(false, relaxed)) return;
    held.store(true, relaxed);
    if (!wait_for(go)) ++unreleased;
    held.store(false, relaxed);
  });
  const std::thread::id dialog_thread = std::this_thread::get_id();
  s.h.on(aex_sim::host::point::suite_acquired, [&] {
    if (std::this_thread::get_id() == dialog_thread && held.load(relaxed) && e.window_held() == 0)
      go.store(true, relaxed);
  });
  std::thread renderer([&] {
    world in(8, 4, false), out(8, 4, false);
    in.fill_pattern(5);
    while (!stop.load()) {
      if (s.h.render(i, in, out, 1) != PF_Err_NONE) ++errors;
      ++frames;
    }
  });

  for (int round = 0; round < 6; ++round) {
    const bool user_closes = round % 2 == 0;
    SCOPED_TRACE(user_closes ? "the user closed the window" : "the session ended with the window shown");
    bool was_held = false;
    go.store(false, relaxed);
    e.script = [&](int pump) {
      if (pump != 2) return;
      hold_next.store(true, relaxed);
      was_held = wait_for(held);
      if (user_closes)
        e.close();
      else
        e.fail_idle(1);
    };
    const PF_Err err = s.h.do_dialog(i);
    e.fail_idle(0);
    e.script = nullptr;
    EXPECT_EQ(err, user_closes ? PF_Err_NONE : PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_TRUE(was_held) << "no frame was rendering while the session ended";
    EXPECT_TRUE(go.load(relaxed)) << "the command went on before the session let go of its window";
    EXPECT_EQ(e.is_open(), 0);
    EXPECT_EQ(e.window_shown(), 0);
    EXPECT_EQ(e.window_held(), 0);
  }
  stop = true;
  renderer.join();
  e.on_frames(nullptr);
  s.h.on(aex_sim::host::point::suite_acquired, nullptr);
  EXPECT_EQ(errors.load(), 0);
  EXPECT_EQ(unreleased.load(), 0);
  EXPECT_GT(frames.load(), 6);
  expect_context_released(s.h);
}

// The editor changes a value, and a frame of the instance sets up and renders on another
// thread before the editor's next pass: the preview's mark stays through the frame's set-up
// (looked at when the set-up reaches the product), and the next pass previews the change.
TEST_P(EditorSession, AChangeStaysMarkedForThePreviewThroughAFramesSetUp) {
  session s{AEX_EDITOR_BUNDLE, GetParam()};
  editor e(s.h);
  const int i = s.h.new_instance();
  world frame(32, 18, false);
  frame.fill_pattern(4);
  s.h.set_current_frame(i, &frame);

  std::atomic<int> set_ups{0}, unmarked_set_ups{0};
  e.on_frames([&](int event) {
    if (event != 5) return;
    ++set_ups;
    if (e.preview_pending() == 0) ++unmarked_set_ups;
  });
  const std::string lut = std::string(AEX_LUT_DIR) + "/two_point.cube";
  const long long pixels = frame.width() * frame.height();
  std::vector<float> before(static_cast<std::size_t>(pixels) * 4), after(before.size());
  bool loaded = false, dragged = false;
  PF_Err frame_err = -1;
  int previews_before = -1, previews_after = -1;
  e.script = [&](int pump) {
    if (pump == 1) loaded = e.load_lut(0, lut.c_str()) != 0;
    if (pump == 2) {
      previews_before = e.previews();
      e.preview_pixels(before.data(), pixels);
      dragged = e.drag_slider("LUT 1 Intensity", -40) != 0;
      std::thread([&] {
        world in(16, 8, false), out(16, 8, false);
        in.fill_pattern(6);
        frame_err = s.h.render(i, in, out, 1);
      }).join();
    }
    if (pump == 3) {
      previews_after = e.previews();
      e.close();
    }
  };
  ASSERT_EQ(s.h.do_dialog(i), PF_Err_NONE);
  e.on_frames(nullptr);
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(dragged);
  EXPECT_EQ(frame_err, PF_Err_NONE);
  EXPECT_GT(set_ups.load(), 0);  // FRAME_SETUP and RENDER each set the frame up
  EXPECT_EQ(unmarked_set_ups.load(), 0) << "the frame's set-up took the preview's mark";
  EXPECT_EQ(previews_after, previews_before + 1) << "the change was not previewed";
  // The last preview shows the frame through the changed table, which changed it.
  ASSERT_EQ(e.preview_pixels(after.data(), pixels), pixels);
  int mismatches = 0, changed = 0;
  for (A_long y = 0; y < frame.height(); ++y) {
    for (A_long x = 0; x < frame.width(); ++x) {
      float source[4], expected[4];
      frame.pixel_float(x, y, source);
      ASSERT_EQ(e.process(x, y, source, expected), 1);
      const std::size_t at = (static_cast<std::size_t>(y) * frame.width() + x) * 4;
      for (int c = 0; c < 4; ++c) {
        mismatches += std::abs(after[at + c] - expected[c]) > 1e-5f;
        changed += std::abs(after[at + c] - before[at + c]) > 1e-3f;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(changed, 0) << "the change made no visible difference";
  expect_context_released(s.h);
}

TEST_P(EditorSession, ThePreviewKeepsTheFramesShapeWithin1600Points) {
  struct size_case {
    A_long width, height;
    long long preview_width, preview_height;
  };
  const size_case cases[] = {
      {1920, 1080, 1600, 900}, {1080, 1920, 900, 1600}, {1000, 500, 1000, 500}, {4000, 4000, 1600, 1600}};
  for (const size_case& c : cases) {
    session s{AEX_EDITOR_BUNDLE, GetParam()};
    editor e(s.h);
    const int i = s.h.new_instance();
    world frame(c.width, c.height, false);
    s.h.set_current_frame(i, &frame);
    e.close_at(1);
    ASSERT_EQ(s.h.do_dialog(i), PF_Err_NONE);
    long long w = 0, h = 0;
    ASSERT_EQ(e.preview_size(&w, &h), 1) << c.width << " x " << c.height;
    EXPECT_EQ(w, c.preview_width) << c.width << " x " << c.height;
    EXPECT_EQ(h, c.preview_height) << c.width << " x " << c.height;
    expect_context_released(s.h);
  }
}

TEST_P(EditorSession, InAfterEffectsThePreviewPassesThroughTheViewTransform) {
  for (const bool view_transform : {true, false}) {
    session s{AEX_EDITOR_BUNDLE, GetParam()};
    editor e(s.h);
    const int i = s.h.new_instance();
    world frame(40, 30, false);
    frame.fill_pattern(7);
    s.h.set_current_frame(i, &frame);
    s.h.set_view_has_transform(view_transform);
    e.close_at(2);
    ASSERT_EQ(s.h.do_dialog(i), PF_Err_NONE);
    float rendered[4] = {}, shown[4] = {};
    const int converted = e.preview_pixel(rendered, shown);
    ASSERT_NE(converted, -1) << "no preview";
    // A pixel the transform visibly changes.
    ASSERT_GT(rendered[1] + rendered[2] + rendered[3], 0.05f);
    if (GetParam() == host_mode::after_effects && view_transform) {
      EXPECT_EQ(converted, 1);
      EXPECT_FLOAT_EQ(shown[0], rendered[0]);
      for (int c = 1; c < 4; ++c) EXPECT_NEAR(shown[c], rendered[c] * rendered[c], 1e-6f) << c;
    } else {
      // Premiere Pro has no view transform, nor has a view without one.
      EXPECT_EQ(converted, 0);
      for (int c = 0; c < 4; ++c) EXPECT_EQ(shown[c], rendered[c]) << c;
    }
    expect_context_released(s.h);
  }
}

TEST_P(EditorSession, ALutLoadedInTheEditorReachesTheSequenceData) {
  session s{AEX_EDITOR_BUNDLE, GetParam()};
  editor e(s.h);
  const int i = s.h.new_instance();
  world frame(16, 16, false);
  s.h.set_current_frame(i, &frame);
  const std::string path = std::string(AEX_LUT_DIR) + "/two_point.cube";
  const int hash = param_index(s.h, "ComponentStateHash");
  // A session without changes first, so that the hash stands for the state before the load.
  e.close_at(1);
  ASSERT_EQ(s.h.do_dialog(i), PF_Err_NONE);
  const A_long hash_before = hash > 0 ? s.h.param(i, hash).u.sd.value : 0;
  ASSERT_FALSE(contains(s.h.sequence_bytes(i), "two_point.cube"));

  bool pressed = false;
  e.script = [&](int pump) {
    if (pump == 1) pressed = e.load_lut(1, path.c_str()) != 0;
    if (pump == 5) e.close();
  };
  ASSERT_EQ(s.h.do_dialog(i), PF_Err_NONE);
  ASSERT_TRUE(pressed);
  const auto stored = s.h.sequence_bytes(i);
  // Slot 2's record: loaded, with the chosen file's path.
  const std::size_t rec = sequence::state + lut_block_at + lut_block::record(1);
  ASSERT_GE(stored.size(), rec + lut_record::path + path.size());
  EXPECT_EQ(stored[rec + lut_record::loaded], 1u) << "the LUT did not reach the sequence data";
  EXPECT_EQ(std::string(stored.begin() + static_cast<std::ptrdiff_t>(rec + lut_record::path),
                        stored.begin() + static_cast<std::ptrdiff_t>(rec + lut_record::path + path.size())),
            path);
  if (GetParam() == host_mode::premiere) {
    ASSERT_GT(hash, 0);
    EXPECT_NE(s.h.param(i, hash).u.sd.value, hash_before);
    EXPECT_EQ(changed_params(s.h, i), std::vector<int>{hash});
  } else {
    EXPECT_EQ(hash, -1);
  }
  expect_context_released(s.h);

  // The stored state opens in a new instance with the LUT loaded.
  PF_Err err = PF_Err_NONE;
  const int reopened = s.h.open_instance(stored, &err);
  ASSERT_EQ(err, PF_Err_NONE);
  ASSERT_EQ(s.h.flatten(reopened), PF_Err_NONE);
  EXPECT_TRUE(contains(s.h.sequence_bytes(reopened), "two_point.cube"));
}

TEST_P(EditorSession, ASavedProjectReopensInANewProcessAndRendersTheEditorsLook) {
  const std::string project_file = aex_sim::testing::temp_path("editor-project");
  const std::string frame_file = aex_sim::testing::temp_path("editor-frame");
  const bool deep = GetParam() == host_mode::premiere;  // one depth per host is enough
  std::vector<std::uint8_t> expected, untouched;
  {
    session s{AEX_EDITOR_BUNDLE, GetParam()};
    editor e(s.h);
    const int i = s.h.new_instance();
    world frame(61, 37, deep, 12);
    frame.fill_pattern(7);
    s.h.set_current_frame(i, &frame);
    world in(61, 37, deep, 12), out(61, 37, deep, 12);
    in.fill_pattern(7);
    ASSERT_EQ(s.h.render(i, in, out), PF_Err_NONE);
    untouched = out.packed();

    const std::string lut = std::string(AEX_LUT_DIR) + "/two_point.cube";
    bool done = false;
    e.script = [&](int pump) {
      if (pump == 1) done = e.load_lut(0, lut.c_str()) != 0;
      if (pump == 3) done = done && e.drag_slider("LUT 1 Intensity", -30) != 0;
      if (pump == 5) e.close();
    };
    ASSERT_EQ(s.h.do_dialog(i), PF_Err_NONE);
    ASSERT_TRUE(done);
    // Premiere Pro warns once that a changed LUT needs a moment before the project is saved.
    EXPECT_EQ(e.alerts(), GetParam() == host_mode::premiere ? 1 : 0);
    ASSERT_EQ(s.h.render(i, in, out), PF_Err_NONE);
    expected = out.packed();
    ASSERT_NE(expected, untouched) << "the editor's LUT changed nothing";
    ASSERT_TRUE(aex_sim::save_project(project_file, aex_sim::snapshot_project(s.h, i)));
    s.h.setdown(i);
  }
  // The shipped bundle in a process of its own, from nothing but the saved project.
  ASSERT_EQ(aex_sim::testing::run_program({AEX_SIM_PROJECT, TAVRIN_AEX_BUNDLE,
                                           aex_sim::testing::mode_name(GetParam()), project_file, frame_file,
                                           deep ? "16" : "8"}),
            0);
  EXPECT_EQ(aex_sim::testing::read_bytes(frame_file), expected);
  std::remove(project_file.c_str());
  std::remove(frame_file.c_str());
}

// A host may flatten an instance while its editor is open (an auto-save): the stored state
// holds the editor's changes so far, and the session goes on and ends as usual.
TEST_P(EditorSession, AFlattenDuringTheSessionStoresTheEditorsStateSoFar) {
  session s{AEX_EDITOR_BUNDLE, GetParam()};
  editor e(s.h);
  const int i = s.h.new_instance();
  world frame(32, 18, false);
  frame.fill_pattern(3);
  s.h.set_current_frame(i, &frame);
  const int lut2 = param_index(s.h, "LUT 2 Intensity");
  ASSERT_GT(lut2, 0);
  const std::vector<std::uint8_t> before = s.h.sequence_bytes(i);
  PF_Err flattened = -1;
  std::vector<std::uint8_t> during;
  bool dragged = false;
  e.script = [&](int pump) {
    if (pump == 1) dragged = e.drag_slider("LUT 2 Intensity", -25) != 0;
    if (pump == 3) {
      flattened = s.h.flatten(i);
      during = s.h.sequence_bytes(i);
    }
    if (pump == 5) e.close();
  };
  ASSERT_EQ(s.h.do_dialog(i), PF_Err_NONE);
  ASSERT_TRUE(dragged);
  EXPECT_EQ(flattened, PF_Err_NONE);
  EXPECT_EQ(during.size(), before.size());
  EXPECT_NE(during, before) << "the flatten stored the state from before the editor's change";
  EXPECT_EQ(s.h.sequence_bytes(i), during) << "nothing changed after the flatten";
  EXPECT_LT(s.h.param(i, lut2).u.fs_d.value, 100.0) << "the editor's change did not go back";
  expect_context_released(s.h);
}

// Opens the editor on frame (the instance's current frame), loads a LUT so that the table
// shows, and checks that every pixel of the last preview is the frame's pixel through the
// product's table (the frames are small enough for a preview of their own size).
void expect_preview_shows(aex_sim::host& h, editor& e, int instance, const world& frame) {
  const std::string lut = std::string(AEX_LUT_DIR) + "/two_point.cube";
  bool loaded = false;
  e.script = [&](int pump) {
    if (pump == 1) loaded = e.load_lut(0, lut.c_str()) != 0;
    if (pump == 4) e.close();
  };
  ASSERT_EQ(h.do_dialog(instance), PF_Err_NONE);
  ASSERT_TRUE(loaded);
  ASSERT_GE(e.previews(), 2) << "no preview after the LUT was loaded";
  long long w = 0, ht = 0;
  ASSERT_EQ(e.preview_size(&w, &ht), 1);
  ASSERT_EQ(w, frame.width());
  ASSERT_EQ(ht, frame.height());
  std::vector<float> shown(static_cast<std::size_t>(w * ht) * 4);
  ASSERT_EQ(e.preview_pixels(shown.data(), w * ht), w * ht);

  int mismatches = 0, changed_by_table = 0;
  std::string first;
  for (A_long y = 0; y < frame.height(); ++y) {
    for (A_long x = 0; x < frame.width(); ++x) {
      float source[4], expected[4];
      frame.pixel_float(x, y, source);
      for (float& c : source) c = std::clamp(c, 0.0f, 1.0f);
      ASSERT_EQ(e.process(x, y, source, expected), 1);
      const float* actual = shown.data() + (static_cast<std::size_t>(y) * frame.width() + x) * 4;
      bool same = true;
      for (int c = 0; c < 4; ++c) same = same && std::abs(actual[c] - expected[c]) <= 1e-5f;
      if (!same && mismatches++ == 0) {
        first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): shows " + std::to_string(actual[1]) +
                " " + std::to_string(actual[2]) + " " + std::to_string(actual[3]) + ", expected " +
                std::to_string(expected[1]) + " " + std::to_string(expected[2]) + " " +
                std::to_string(expected[3]);
      }
      changed_by_table += std::abs(expected[1] - source[1]) > 0.02f;
    }
  }
  EXPECT_EQ(mismatches, 0) << "first at " << first;
  EXPECT_GT(changed_by_table, frame.width() * frame.height() / 4) << "the table changed too little to tell";
  EXPECT_TRUE(frame.padding_untouched());
}

// The frame the host hands over for the preview may be 8-bit, 16-bit or float, with tight,
// padded or bottom-up rows (negative row bytes). Whatever it is, the preview shows it.
TEST_P(EditorSession, ThePreviewShowsTheFrameAtEveryDepthAndRowLayout) {
  struct layout_case {
    const char* name;
    A_long padding;
    bool negative;
  };
  const layout_case layouts[] = {
      {"tight", 0, false}, {"padded", 12, false}, {"bottom-up", 0, true}, {"bottom-up padded", 20, true}};
  const std::pair<aex_sim::depth, const char*> depths[] = {{aex_sim::depth::bits8, "8-bit"},
                                                           {aex_sim::depth::bits16, "16-bit"},
                                                           {aex_sim::depth::bits32, "float"}};
  for (const auto& [d, depth_name] : depths) {
    for (const layout_case& l : layouts) {
      SCOPED_TRACE(std::string(depth_name) + " " + l.name);
      session s{AEX_EDITOR_BUNDLE, GetParam()};
      s.h.keep_frame_layout(true);
      editor e(s.h);
      const int i = s.h.new_instance();
      world frame(37, 23, d, l.padding, l.negative);
      frame.fill_pattern(5);
      s.h.set_current_frame(i, &frame);
      expect_preview_shows(s.h, e, i, frame);
      expect_context_released(s.h);
    }
  }
}

// A host without the PF World Suite hands over 8-bit and 16-bit frames only, told apart by
// the deep flag; the preview shows them as well.
TEST_P(EditorSession, WithoutThePFWorldSuiteThePreviewShows8And16BitFrames) {
  for (const aex_sim::depth d : {aex_sim::depth::bits8, aex_sim::depth::bits16}) {
    session s{AEX_EDITOR_BUNDLE, GetParam()};
    s.h.keep_frame_layout(true);
    s.h.withhold_suite(kPFWorldSuite, kPFWorldSuiteVersion2);
    editor e(s.h);
    const int i = s.h.new_instance();
    world frame(29, 31, d, 8, true);
    frame.fill_pattern(6);
    s.h.set_current_frame(i, &frame);
    expect_preview_shows(s.h, e, i, frame);
    expect_context_released(s.h);
  }
}

// A frame the preview cannot read gives no preview at all: neither the input nor the output
// preview reaches the editor (an output world's full size in black is no preview of it).
TEST_P(EditorSession, AFrameThePreviewCannotReadGivesNoPreview) {
  struct unreadable_case {
    const char* name;
    aex_sim::depth d;
    A_long padding;  // negative: rows shorter than the frame's width
    bool negative;
    PF_PixelFormat reported;  // the PF World Suite's answer for the frame; 0: its own
    bool premiere_only;
  };
  const unreadable_case cases[] = {
      {"rows too short", aex_sim::depth::bits8, -4, false, 0, false},
      {"bottom-up rows too short", aex_sim::depth::bits16, -8, true, 0, false},
      {"unknown pixel format", aex_sim::depth::bits8, 0, false, 0x79757661 /* 'yuva' */, true},
  };
  for (const unreadable_case& c : cases) {
    if (c.premiere_only && GetParam() != host_mode::premiere) continue;
    SCOPED_TRACE(c.name);
    session s{AEX_EDITOR_BUNDLE, GetParam()};
    s.h.keep_frame_layout(true);
    s.h.report_frame_format(c.reported);
    editor e(s.h);
    const int i = s.h.new_instance();
    // Rows that cannot hold the width cannot take the filling pattern either: left as made.
    world frame(37, 23, c.d, c.padding, c.negative);
    if (c.padding >= 0) frame.fill_pattern(7);
    s.h.set_current_frame(i, &frame);
    bool was_open = false;
    e.script = [&](int pump) {
      was_open = was_open || e.is_open() != 0;
      // A change after the first pass asks for another preview.
      if (pump == 2) e.set_value("LUT 2 Intensity", 40.0);
      if (pump == 5) e.close();
    };
    EXPECT_EQ(s.h.do_dialog(i), PF_Err_NONE);
    EXPECT_TRUE(was_open);
    EXPECT_EQ(e.previews(), 0) << "a preview reached the editor";
    long long w = 0, h = 0;
    EXPECT_EQ(e.preview_size(&w, &h), 0) << "a preview of " << w << " x " << h;
    expect_context_released(s.h);
  }
}

INSTANTIATE_TEST_SUITE_P(BothHosts, EditorSession, aex_sim::testing::both_hosts(),
                         aex_sim::testing::host_param_name());

}  // namespace
