// The editor session of the shipped adapter and product in a real X11 window on a private
// Xvfb server, in both host modes. A thread acting as the host's main thread sends the dialog
// command and runs the editor with its own connection to the server; the test plays the user
// and the window manager from its own thread with a connection of its own: the pointer and
// its button through the XTEST extension, the active window and the close button with plain
// requests. What the editor's thread sees of the slider comes from the editor bundle's
// sample, taken on every pass of the dialog's loop.
#include <gtest/gtest.h>

#include <kv1_test_bytes.h>
#include <kv1_test_env.h>
#include <kv1_close_rounds.h>
#include <kv1_x_client.h>
#include <kv1_xvfb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "editor_driver.h"
#include "editor_support.h"
#include "support.h"

namespace {

using aex_sim::host_mode;
using aex_sim::world;
using kv1::test::eventually;
using kv1::test::screen_point;
using kv1::test::x_client;
using namespace aex_sim::testing;

const std::string editor_title = "Korvane - Tavrin";
const std::string dragged = "LUT 1 Intensity";

// A parameter's identifier in the component's state: the 32-bit FNV-1a hash of its name.
std::uint32_t name_hash(std::string_view name) {
  std::uint32_t h = 0x811C9DC5u;
  for (const char c : name) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 0x01000193u;
  }
  return h;
}

// The value of the named continuous parameter in the component state that sequence data
// holds; nothing when the state has no record of it.
std::optional<float> state_value(const std::vector<std::uint8_t>& bytes, std::string_view name) {
  const std::uint32_t count = kv1::test::u32_at(bytes, sequence::state + state_block::count);
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::size_t record = sequence::state + state_block::record(k);
    if (kv1::test::u32_at(bytes, record + param_record::uid) == name_hash(name))
      return kv1::test::field<float>(bytes, record + param_record::value);
  }
  return std::nullopt;
}

// What the editor's thread last saw of the dragged slider.
struct slider_sample {
  bool shown = false;
  screen_point grip;  // in window coordinates
  bool editing = false;
  float value = 0;
};

class EditorSessionOnX11 : public ::testing::TestWithParam<host_mode> {
 protected:
  void SetUp() override {
    server.emplace("1920x1080x24");
    ASSERT_TRUE(server->running()) << "Xvfb did not start";
    display_env.emplace("DISPLAY", server->display());
    s.emplace(AEX_EDITOR_BUNDLE, GetParam());
    use_display = reinterpret_cast<aex_editor_use_display_fn>(s->h.bundle_symbol(AEX_EDITOR_USE_DISPLAY));
    sample_fn = reinterpret_cast<aex_editor_slider_sample_fn>(s->h.bundle_symbol(AEX_EDITOR_SLIDER_SAMPLE));
    ASSERT_NE(use_display, nullptr);
    ASSERT_NE(sample_fn, nullptr);
    use_display();
    x.emplace(server->display());
    ASSERT_TRUE(x->ok());
    instance = s->h.new_instance();
    frame.fill_pattern(3);
    s->h.set_current_frame(instance, &frame);
  }
  void TearDown() override {
    // Whatever happened, the dialog's thread ends before the host goes.
    finish_dialog();
    x.reset();
    s.reset();
    server.reset();
    display_env.reset();
  }

  // The host's main thread sends the dialog command.
  void open_dialog() {
    host_thread = std::thread([this] {
      result = s->h.do_dialog(instance);
      returned = true;
    });
  }
  // Closes the editor as a window manager's close button does and waits for the command to
  // return; false when it did not. As a last resort (a failing test) the server goes away,
  // which ends any editor loop, so the thread is always joined.
  bool finish_dialog() {
    if (!host_thread.joinable()) return true;
    // Closed again while the command runs: a window that showed late is closed too.
    const bool ended = eventually([&] {
      if (returned.load()) return true;
      if (x) {
        if (const std::optional<xcb_window_t> editor = x->find(editor_title)) x->close_window(*editor);
      }
      return returned.load();
    });
    if (!ended) {
      x.reset();
      server.reset();
    }
    host_thread.join();
    return ended;
  }
  int play_close_rounds(const std::vector<std::pair<kv1::test::close_variant, int>>& plan,
                        kv1::test::window_end end);
  slider_sample sample() {
    slider_sample seen;
    int editing = 0;
    seen.shown = sample_fn(dragged.c_str(), &seen.grip.x, &seen.grip.y, &editing, &seen.value) == 1;
    seen.editing = editing != 0;
    return seen;
  }
  // The editor's window once it shows with the dragged slider; nothing when it did not
  // within the time limit.
  std::optional<xcb_window_t> wait_for_editor() {
    std::optional<xcb_window_t> editor;
    if (eventually([&] { return (editor = x->find(editor_title)).has_value(); }) &&
        eventually([&] { return sample().shown; }))
      return editor;
    return std::nullopt;
  }

  std::optional<kv1::test::xvfb_server> server;
  std::optional<kv1::test::scoped_env> display_env;
  std::optional<session> s;
  std::optional<x_client> x;
  aex_editor_use_display_fn use_display = nullptr;
  aex_editor_slider_sample_fn sample_fn = nullptr;
  world frame{96, 54, false};
  int instance = 0;
  std::thread host_thread;
  std::atomic<bool> returned{false};
  PF_Err result = PF_Err_INTERNAL_STRUCT_DAMAGED;
};

TEST_P(EditorSessionOnX11, TheUserDragsASliderWithTheRealPointerAndClosesTheWindow) {
  ASSERT_TRUE(x->has_xtest());
  const int index = param_index(s->h, dragged);
  ASSERT_GT(index, 0);
  const float before = s->h.param(instance, index).u.fs_d.value;
  // Spoil the stored state: the dialog's flatten must write it again.
  const auto spoiled = aex_sim::testing::spoil_sequence(s->h, instance);
  const xcb_window_t host_window = x->make_active_window();

  open_dialog();
  const std::optional<xcb_window_t> editor = wait_for_editor();
  ASSERT_TRUE(editor.has_value()) << "no editor window with its sliders";
  EXPECT_EQ(x->transient_for(*editor), host_window);

  const screen_point window = x->origin(*editor);
  const slider_sample at_start = sample();
  EXPECT_FLOAT_EQ(at_start.value, before);
  const screen_point grip{window.x + at_start.grip.x, window.y + at_start.grip.y};
  x->move(grip);
  x->button(1, true);
  EXPECT_TRUE(eventually([&] { return sample().editing; })) << "the press did not take the slider's handle";
  float last = at_start.value;
  for (int step = 1; step <= 3; ++step) {
    x->move(grip.x - 40.0 * step, grip.y);
    EXPECT_TRUE(eventually([&] { return sample().value < last; })) << "move " << step;
    last = sample().value;
  }
  x->button(1, false);
  EXPECT_TRUE(eventually([&] { return !sample().editing; }));
  const float shown = sample().value;

  ASSERT_TRUE(finish_dialog()) << "closing the window did not end the session";
  EXPECT_EQ(result, PF_Err_NONE);
  // The editor's connection unmapped the window; the server handles that request and this
  // client's queries in no fixed order.
  EXPECT_TRUE(eventually([&] { return !x->find(editor_title).has_value(); }))
      << "the editor's window stayed on the screen";

  // The value the editor showed went to the host, flagged as changed, and into the state.
  const float written = s->h.param(instance, index).u.fs_d.value;
  EXPECT_LT(written, before);
  EXPECT_FLOAT_EQ(written, shown);
  std::vector<int> expected{index};
  if (GetParam() == host_mode::premiere) expected.push_back(param_index(s->h, "ComponentStateHash"));
  EXPECT_EQ(changed_params(s->h, instance), expected);
  if (GetParam() == host_mode::after_effects) {
    const auto writes = s->h.stream_writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].index, index);
    EXPECT_FLOAT_EQ(static_cast<float>(writes[0].value.one_d), written);
  }
  const auto stored = s->h.sequence_bytes(instance);
  EXPECT_NE(stored, spoiled) << "the state was not flattened";
  EXPECT_EQ(state_value(stored, dragged), std::optional<float>(written));
  expect_context_released(s->h);
  ASSERT_EQ(s->h.flatten(instance), PF_Err_NONE);
  EXPECT_EQ(s->h.sequence_bytes(instance), stored);
}

TEST_P(EditorSessionOnX11, WithoutAnActiveWindowTheEditorIsTopLevelCentredOnThePrimaryScreen) {
  open_dialog();
  const std::optional<xcb_window_t> editor = wait_for_editor();
  ASSERT_TRUE(editor.has_value()) << "no editor window with its sliders";
  EXPECT_EQ(x->transient_for(*editor), static_cast<xcb_window_t>(XCB_WINDOW_NONE));
  const auto size = x->geometry(*editor);
  ASSERT_GT(size.width, 0);
  ASSERT_GT(size.height, 0);
  ASSERT_LE(size.width, 1920);
  ASSERT_LE(size.height, 1080);
  EXPECT_EQ(x->origin(*editor),
            (screen_point{std::ceil((1920 - size.width) / 2.0), std::ceil((1080 - size.height) / 2.0)}));

  ASSERT_TRUE(finish_dialog()) << "closing the window did not end the session";
  EXPECT_EQ(result, PF_Err_NONE);
  // Nothing changed in the editor: nothing goes back but Premiere Pro's state hash, which a
  // fresh instance still holds at its default.
  std::vector<int> expected;
  if (GetParam() == host_mode::premiere) expected.push_back(param_index(s->h, "ComponentStateHash"));
  EXPECT_EQ(changed_params(s->h, instance), expected);
  expect_context_released(s->h);
}

// The host window found by the first session stays the parent of later ones, as the host's
// key window does; a later session still opens and ends normally after that window is gone.
TEST_P(EditorSessionOnX11, AHostWindowThatClosedSinceTheFirstSessionDoesNotStopTheNext) {
  const xcb_window_t host_window = x->make_active_window();
  open_dialog();
  std::optional<xcb_window_t> editor = wait_for_editor();
  ASSERT_TRUE(editor.has_value()) << "no editor window in the first session";
  EXPECT_EQ(x->transient_for(*editor), host_window);
  ASSERT_TRUE(finish_dialog());
  EXPECT_EQ(result, PF_Err_NONE);
  ASSERT_TRUE(eventually([&] { return !x->find(editor_title).has_value(); }));

  xcb_destroy_window(x->connection(), host_window);
  x->sync();
  returned = false;
  result = PF_Err_INTERNAL_STRUCT_DAMAGED;
  open_dialog();
  editor = wait_for_editor();
  ASSERT_TRUE(editor.has_value()) << "no editor window once the host window had closed";
  // On the screen, whatever became of its parent.
  const auto size = x->geometry(*editor);
  const screen_point at = x->origin(*editor);
  EXPECT_GT(size.width, 0);
  EXPECT_GT(size.height, 0);
  EXPECT_GE(at.x, 0);
  EXPECT_GE(at.y, 0);
  EXPECT_LE(at.x + size.width, 1920);
  EXPECT_LE(at.y + size.height, 1080);
  ASSERT_TRUE(finish_dialog()) << "closing the window did not end the session";
  EXPECT_EQ(result, PF_Err_NONE);
  expect_context_released(s->h);
}

// The host's values of every parameter but those in `skip`, in index order (a colour as its
// four channels).
std::vector<double> host_values(aex_sim::host& h, int instance, const std::vector<int>& skip) {
  std::vector<double> values;
  for (int index = 1; index < h.param_count(); ++index) {
    if (std::find(skip.begin(), skip.end(), index) != skip.end()) continue;
    const PF_ParamDef& p = h.param(instance, index);
    switch (p.param_type) {
      case PF_Param_FLOAT_SLIDER:
        values.push_back(p.u.fs_d.value);
        break;
      case PF_Param_SLIDER:
        values.push_back(p.u.sd.value);
        break;
      case PF_Param_CHECKBOX:
        values.push_back(p.u.bd.value);
        break;
      case PF_Param_POPUP:
        values.push_back(p.u.pd.value);
        break;
      case PF_Param_COLOR:
        values.insert(values.end(), {static_cast<double>(p.u.cd.value.alpha), static_cast<double>(p.u.cd.value.red),
                                     static_cast<double>(p.u.cd.value.green), static_cast<double>(p.u.cd.value.blue)});
        break;
      default:
        break;
    }
  }
  return values;
}

// The dialog command of the fixture as the close rounds play it.
class dialog_under_test : public kv1::test::editor_under_test {
 public:
  using opener = std::function<void()>;
  dialog_under_test(const aex_sim::host& h, opener open, const std::atomic<bool>& returned)
      : open_(std::move(open)), returned_(returned) {
    view_sample_ = reinterpret_cast<aex_editor_view_sample_fn>(h.bundle_symbol(AEX_EDITOR_VIEW_SAMPLE));
    forget_ = reinterpret_cast<aex_editor_forget_view_fn>(h.bundle_symbol(AEX_EDITOR_FORGET_VIEW));
    ask_ = reinterpret_cast<aex_editor_ask_fn>(h.bundle_symbol(AEX_EDITOR_ASK));
    answer_ = reinterpret_cast<aex_editor_answer_fn>(h.bundle_symbol(AEX_EDITOR_ANSWER));
    advance_ = reinterpret_cast<aex_editor_advance_clock_fn>(h.bundle_symbol(AEX_EDITOR_ADVANCE_CLOCK));
  }
  bool ok() const { return view_sample_ && forget_ && ask_ && answer_ && advance_; }

  void open_session() override { open_(); }
  bool session_returned() override { return returned_.load(); }
  void forget_sample() override { forget_(); }
  kv1::test::editor_sample sample() override {
    aex_editor_view_sample seen{};
    view_sample_(&seen);
    kv1::test::editor_sample s;
    s.open = seen.open != 0;
    s.grip = {seen.grip_x, seen.grip_y};
    s.enable_button = {seen.enable_x, seen.enable_y};
    s.load_button = {seen.load_x, seen.load_y};
    s.menu = {seen.menu_x, seen.menu_y};
    s.editing = seen.editing != 0;
    s.intensity = seen.intensity;
    s.tooltip = seen.tooltip != 0;
    s.popup = seen.popup != 0;
    return s;
  }
  void ask_question() override { ask_(); }
  int answer() override { return answer_(); }
  void advance_clock(std::chrono::milliseconds by) override { advance_(by.count()); }

 private:
  opener open_;
  const std::atomic<bool>& returned_;
  aex_editor_view_sample_fn view_sample_ = nullptr;
  aex_editor_forget_view_fn forget_ = nullptr;
  aex_editor_ask_fn ask_ = nullptr;
  aex_editor_answer_fn answer_ = nullptr;
  aex_editor_advance_clock_fn advance_ = nullptr;
};

// Rounds of the close rounds' variants, `times` of each, the window of each ended as `end`
// says: every end ends its session, what was under way is cancelled (the slider's value before
// the press goes back to the host, the question is not confirmed, no LUT is loaded) and every
// other parameter keeps its value, in the host and in the flattened state. The rounds played.
int EditorSessionOnX11::play_close_rounds(const std::vector<std::pair<kv1::test::close_variant, int>>& plan,
                                          kv1::test::window_end end) {
  int rounds = 0;
  const int index = param_index(s->h, dragged);
  EXPECT_GT(index, 0);
  if (index <= 0) return rounds;
  // Premiere Pro's state hash follows the state, which the first session flattens.
  std::vector<int> not_compared{index};
  if (GetParam() == host_mode::premiere) not_compared.push_back(param_index(s->h, "ComponentStateHash"));
  auto show_panels = reinterpret_cast<aex_editor_show_panels_fn>(s->h.bundle_symbol(AEX_EDITOR_SHOW_PANELS));
  EXPECT_NE(show_panels, nullptr);
  if (show_panels == nullptr) return rounds;
  show_panels(1);
  dialog_under_test dialog(
      s->h,
      [this] {
        returned = false;
        result = PF_Err_INTERNAL_STRUCT_DAMAGED;
        open_dialog();
      },
      returned);
  EXPECT_TRUE(dialog.ok());
  if (!dialog.ok()) return rounds;
  const float before = s->h.param(instance, index).u.fs_d.value;
  const std::vector<double> others = host_values(s->h, instance, not_compared);
  EXPECT_EQ(s->h.flatten(instance), PF_Err_NONE);
  const std::vector<std::uint8_t> state = s->h.sequence_bytes(instance);
  EXPECT_EQ(state_value(state, dragged), std::optional<float>(before));
  const kv1::test::round_titles titles{editor_title, "Tavrin", "Load LUT"};
  for (const auto& [v, times] : plan) {
    for (int i = 0; i < times; ++i, ++rounds) {
      const std::string failure = kv1::test::close_round(*x, dialog, v, titles, end);
      const bool ended = returned.load() ? (host_thread.join(), true) : finish_dialog();
      const auto which = [&, v = v] { return std::string(name_of(v)) + " round " + std::to_string(i); };
      EXPECT_TRUE(failure.empty()) << which() << ": " << failure;
      EXPECT_TRUE(ended) << which();
      EXPECT_EQ(result, PF_Err_NONE) << which();
      EXPECT_FLOAT_EQ(s->h.param(instance, index).u.fs_d.value, before) << which();
      // The state flattened at the end is the one before the session: no value, no LUT.
      EXPECT_EQ(s->h.sequence_bytes(instance), state) << which() << ": the state changed";
      EXPECT_EQ(host_values(s->h, instance, not_compared), others) << which() << ": another parameter changed";
      if (::testing::Test::HasFailure()) return rounds;
    }
  }
  return rounds;
}

// Sessions in one process, each closed as a window manager does while the user holds the
// slider mid-drag (fifty of them, the button let go after the close; then press, drag and
// close so quick that one pass handles them all, and a press and drag right behind the
// close), holds a button, looks at a tooltip, has the preset menu open, or has a question or
// the file selector open: every close ends its session and cancels what was under way.
TEST_P(EditorSessionOnX11, EveryCloseEndsTheSessionAndCancelsWhatWasUnderWay) {
  using kv1::test::close_variant;
  ASSERT_TRUE(x->has_xtest());
  const int rounds = play_close_rounds({{close_variant::drag, 50},
                                        {close_variant::quick_drag, 10},
                                        {close_variant::behind_close, 10},
                                        {close_variant::press, 3},
                                        {close_variant::tooltip, 3},
                                        {close_variant::menu, 3},
                                        {close_variant::alert, 3},
                                        {close_variant::file_selector, 3}},
                                       kv1::test::window_end::close_button);
  EXPECT_EQ(rounds, 85);
  expect_context_released(s->h);
}

// A window destroyed by another client (`xdotool windowclose`, a window manager that kills
// it) ends the session as the close button does: the dialog command returns, the drag or
// press is cancelled, a question above the editor ends unanswered, and every other parameter
// keeps its value.
TEST_P(EditorSessionOnX11, AWindowDestroyedByAnotherClientEndsTheSessionAsTheCloseDoes) {
  using kv1::test::close_variant;
  ASSERT_TRUE(x->has_xtest());
  const int rounds = play_close_rounds(
      {{close_variant::drag, 1}, {close_variant::press, 1}, {close_variant::alert, 1}, {close_variant::file_selector, 1}},
      kv1::test::window_end::destroyed);
  EXPECT_EQ(rounds, 4);
  expect_context_released(s->h);
}

// A display nobody serves: the dialog still writes back and flattens, and the host shows
// the user why there is no editor.
TEST_P(EditorSessionOnX11, ADisplayThatCannotBeReachedIsReportedThroughTheHostsErrorMessage) {
  const std::optional<int> unused = kv1::test::reserve_display_number();
  ASSERT_TRUE(unused.has_value());
  const std::string nowhere = ":" + std::to_string(*unused);
  display_env.emplace("DISPLAY", nowhere);
  const auto spoiled = aex_sim::testing::spoil_sequence(s->h, instance);
  EXPECT_EQ(s->h.do_dialog(instance), PF_Err_NONE);
  const PF_OutData& out = s->h.last_out();
  EXPECT_NE(out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
  EXPECT_EQ(std::string(out.return_msg, strnlen(out.return_msg, sizeof out.return_msg)),
            "The editor window could not be opened: the X display \"" + nowhere +
                "\" cannot be reached or refused the connection.");
  EXPECT_NE(s->h.sequence_bytes(instance), spoiled) << "the state was not flattened";
  expect_context_released(s->h);
}

// A display whose server refuses the connection (its access control lets in only holders of
// a cookie this process does not have) is told as one that cannot be reached: xcb reports both
// alike. The dialog still writes back and flattens.
TEST_P(EditorSessionOnX11, ADisplayThatRefusesTheConnectionIsReportedThroughTheHostsErrorMessage) {
  kv1::test::xvfb_server guarded("320x240x24", kv1::test::xvfb_access::cookie_holders);
  ASSERT_TRUE(guarded.running());
  kv1::test::temp_folder home;
  const kv1::test::scoped_env no_cookie("XAUTHORITY", home / "no-such-authority");
  {
    // The server is there, and lets in a client that shows its cookie.
    const kv1::test::scoped_env cookie("XAUTHORITY", guarded.authority());
    ASSERT_TRUE(x_client(guarded.display()).ok());
  }
  // Without it a client is refused (an editor that opened would wait for a close forever).
  ASSERT_FALSE(x_client(guarded.display()).ok());
  display_env.emplace("DISPLAY", guarded.display());
  const auto spoiled = aex_sim::testing::spoil_sequence(s->h, instance);
  EXPECT_EQ(s->h.do_dialog(instance), PF_Err_NONE);
  const PF_OutData& out = s->h.last_out();
  EXPECT_NE(out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
  EXPECT_EQ(std::string(out.return_msg, strnlen(out.return_msg, sizeof out.return_msg)),
            "The editor window could not be opened: the X display \"" + guarded.display() +
                "\" cannot be reached or refused the connection.");
  EXPECT_NE(s->h.sequence_bytes(instance), spoiled) << "the state was not flattened";
  expect_context_released(s->h);
}

INSTANTIATE_TEST_SUITE_P(BothHosts, EditorSessionOnX11, aex_sim::testing::both_hosts(),
                         aex_sim::testing::host_param_name());

}  // namespace
