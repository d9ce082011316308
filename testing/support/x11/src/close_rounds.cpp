#include <kv1_close_rounds.h>

#include <optional>

namespace kv1::test {

using namespace std::chrono_literals;

const char* name_of(close_variant v) {
  switch (v) {
    case close_variant::drag:
      return "drag";
    case close_variant::quick_drag:
      return "quick drag";
    case close_variant::behind_close:
      return "drag behind the close";
    case close_variant::press:
      return "press";
    case close_variant::tooltip:
      return "tooltip";
    case close_variant::menu:
      return "menu";
    case close_variant::alert:
      return "alert";
    case close_variant::file_selector:
      return "file selector";
  }
  return "?";
}

namespace {

screen_point operator+(screen_point a, screen_point b) { return {a.x + b.x, a.y + b.y}; }

// Does what the variant does in the open editor; the failure in words, empty when the editor
// took it. `held` tells whether button 1 stays down.
std::string play(x_client& x, editor_under_test& editor, close_variant v, const round_titles& titles,
                 xcb_window_t window, screen_point origin, bool& held) {
  const editor_sample at_start = editor.sample();
  switch (v) {
    case close_variant::drag: {
      const screen_point grip = origin + at_start.grip;
      x.move(grip);
      x.button(1, true);
      held = true;
      if (!eventually([&] { return editor.sample().editing; })) return "the press did not take the slider";
      // Each step to the left lowers the value the slider shows.
      for (int step = 1; step <= 3; ++step) {
        const float shown = editor.sample().intensity;
        x.move(grip + screen_point{-25.0 * step, 0});
        if (!eventually([&] { return editor.sample().intensity < shown; }))
          return "the drag did not move the slider at step " + std::to_string(step);
      }
      return {};
    }
    case close_variant::quick_drag: {
      const screen_point grip = origin + at_start.grip;
      x.move(grip);
      x.button(1, true);
      held = true;
      for (int step = 1; step <= 20; ++step) x.move(grip + screen_point{-3.0 * step, 0});
      return {};
    }
    case close_variant::behind_close: {
      // The close goes first here; the round sends another after it.
      const screen_point grip = origin + at_start.grip;
      x.move(grip);
      x.close_window(window);
      x.button(1, true);
      for (int step = 1; step <= 20; ++step) x.move(grip + screen_point{-3.0 * step, 0});
      x.button(1, false);
      return {};
    }
    case close_variant::press:
      x.move(origin + at_start.enable_button);
      x.button(1, true);
      held = true;
      if (!eventually([&] { return editor.sample().editing; })) return "the press did not take the button";
      return {};
    case close_variant::tooltip: {
      // A move onto the handle from beside it, then the tooltip's delay passes on the editor's
      // clock. The clock goes on while the test waits: the delay starts only when the editor
      // has handled the move, which a single step ahead could precede, leaving the whole delay
      // to pass in real time.
      const screen_point grip = origin + at_start.grip;
      x.move(grip + screen_point{0, 1});
      x.move(grip);
      if (!eventually([&] {
            if (editor.sample().tooltip) return true;
            editor.advance_clock(1s);
            return false;
          }))
        return "no tooltip showed";
      return {};
    }
    case close_variant::menu: {
      const screen_point menu = origin + at_start.menu;
      x.click_at(menu.x, menu.y);
      if (!eventually([&] { return editor.sample().popup; })) return "the preset menu did not open";
      return {};
    }
    case close_variant::alert:
      editor.ask_question();
      if (!eventually([&] { return x.find(titles.question).has_value(); })) return "no question showed";
      return {};
    case close_variant::file_selector: {
      const screen_point load = origin + at_start.load_button;
      x.click_at(load.x, load.y);
      if (!eventually([&] { return x.find(titles.file_selector).has_value(); })) return "no file selector showed";
      return {};
    }
  }
  return "an unknown variant";
}

}  // namespace

std::string close_round(x_client& x, editor_under_test& editor, close_variant v, const round_titles& titles,
                        window_end end) {
  editor.forget_sample();
  editor.open_session();
  std::optional<xcb_window_t> window;
  const bool opened =
      eventually([&] { return editor.session_returned() || (window = x.find(titles.editor)).has_value(); }) &&
      eventually([&] {
        if (editor.session_returned()) return true;
        const editor_sample seen = editor.sample();
        return seen.open && !seen.editing;
      });
  std::string failure;
  if (!opened || editor.session_returned()) failure = "no editor";

  bool held = false;
  const screen_point origin = window ? x.origin(*window) : screen_point{};
  if (failure.empty()) failure = play(x, editor, v, titles, *window, origin, held);
  // The window's end, while whatever the variant does still goes on; a held button is let go
  // after it, away from where it was pressed.
  if (window) {
    if (end == window_end::destroyed)
      x.destroy_window(*window);
    else
      x.close_window(*window);
  }
  if (held) {
    x.move(origin + editor.sample().grip + screen_point{-120, 0});
    x.button(1, false);
  }
  if (!eventually([&] { return editor.session_returned(); }, 30s))
    return failure.empty() ? (end == window_end::destroyed ? "destroying the window did not end the session"
                                                           : "the close did not end the session")
                           : failure;
  if (!failure.empty()) return failure;
  if (!eventually([&] {
        return !x.find(titles.editor) && !x.find(titles.question) && !x.find(titles.file_selector);
      }))
    return "a window stayed on the screen";
  if (v == close_variant::alert && editor.answer() != 0) return "the question was not cancelled by the close";
  return {};
}

}  // namespace kv1::test
