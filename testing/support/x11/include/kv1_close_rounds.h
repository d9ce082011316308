// Rounds of an editor session that the user ends with the window manager's close while
// something is still under way in the editor: a slider held mid-drag (or pressed and dragged
// just before or just after the close), a button held down, a tooltip showing, the preset
// menu open, a question (alert) or the file selector open. The
// round plays the user through a test's X client (real input through XTEST) and reaches the
// editor through the host's side of the test (editor_under_test), so that the same rounds run
// in every host.
#pragma once

#include <kv1_x_client.h>

#include <chrono>
#include <string>

namespace kv1::test {

enum class close_variant {
  drag,          // the slider held mid-drag, each step seen by the editor
  quick_drag,    // press, drag and close reach the editor together, before it draws the drag
  behind_close,  // press and drag right behind the close: delivered before the editor handles it
  press,         // a button held down
  tooltip,       // a tooltip showing
  menu,          // the preset menu open
  alert,         // a question open
  file_selector  // the file selector open
};

// How the round ends the editor's window.
enum class window_end {
  close_button,  // the window manager's close (WM_DELETE_WINDOW)
  destroyed      // destroyed by another client (DestroyWindow, as `xdotool windowclose` does)
};

// The variant in words, for failure messages.
const char* name_of(close_variant v);

// What the editor's thread last saw of the open editor. Positions are in window coordinates.
struct editor_sample {
  bool open = false;           // the editor shows its controls
  screen_point grip;           // the centre of LUT 1's intensity slider's handle
  screen_point enable_button;  // the centre of LUT 1's on/off button
  screen_point load_button;    // the centre of LUT 1's load button
  screen_point menu;           // where the preset menu opens (its arrow)
  bool editing = false;        // a control of the editor is pressed or dragged
  float intensity = 0;         // LUT 1's intensity as its slider shows it
  bool tooltip = false;        // a tooltip shows
  bool popup = false;          // a popup (the preset menu) is open
};

// The host's side of a round.
class editor_under_test {
 public:
  virtual ~editor_under_test() = default;
  // Starts, on a thread of the host's, the command that runs an editor session.
  virtual void open_session() = 0;
  // The command has returned.
  virtual bool session_returned() = 0;
  // Forgets what was seen of an earlier session's editor.
  virtual void forget_sample() = 0;
  virtual editor_sample sample() = 0;
  // Has the editor's thread ask the user a question with a confirming default button and a
  // cancelling one, as the editor's toolbar does.
  virtual void ask_question() = 0;
  // The last question's answer: 1 confirmed, 0 not confirmed, -1 not answered.
  virtual int answer() = 0;
  // Moves the editor toolkit's clock on, so that a tooltip's delay passes at once.
  virtual void advance_clock(std::chrono::milliseconds by) = 0;
};

// The titles of the windows a round looks for.
struct round_titles {
  std::string editor;
  std::string question;       // the title the question shows under
  std::string file_selector;  // the file selector of LUT 1's load button
};

// One round: opens the session, does what `v` does, ends the editor's window as `end` says
// while it goes on (then lets go of a held button, away from where it was pressed), and waits
// for the command to return. The failure in words, empty when the round went as it should:
// the editor opened and took what `v` did, the window's end ended the session, no window of
// the round stayed on the screen and a question was answered "not confirmed". When the command
// did not return, the failure says so and the caller ends the session its own way.
std::string close_round(x_client& x, editor_under_test& editor, close_variant v, const round_titles& titles,
                        window_end end = window_end::close_button);

}  // namespace kv1::test
