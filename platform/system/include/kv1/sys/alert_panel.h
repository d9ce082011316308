// The alert's panel without a window of its own: its size, its drawing and the input that
// answers it. show_x11_alert shows it on a connection of its own; a window system that runs
// alerts in its own windows (the editor toolkit's, on the editor's connection) shows it
// there. Coordinates are the panel's pixels, (0, 0) at its top left.
#pragma once

#include <kv1/sys/alert.h>

#include <memory>
#include <optional>
#include <string>

typedef struct _cairo cairo_t;

namespace kv1::sys {

class alert_panel {
 public:
  explicit alert_panel(const alert_request& request);
  ~alert_panel();
  alert_panel(const alert_panel&) = delete;
  alert_panel& operator=(const alert_panel&) = delete;

  int width() const;
  int height() const;
  // The title as it can be shown (invalid UTF-8 replaced), for the window's title.
  const std::string& title() const;
  // The centre of the default or the alternate button; nothing for a missing button.
  std::optional<std::pair<int, int>> button_centre(bool default_button) const;

  // Paints the whole panel with the button pressed now shown down.
  void draw(cairo_t* cr) const;

  // The primary button went down at (x, y): true when the panel looks different now.
  bool press(int x, int y);
  // It came up at (x, y): the answer when that finishes a click on a button (down and up
  // on the same one); the press ends either way.
  std::optional<bool> release(int x, int y);
  // A press ends without a release: true when the panel looks different now.
  bool cancel_press();

  // Enter answers true; Escape and closing the window answer this: dismiss_answer of the
  // request (alert.h), never a button that stores a choice.
  bool cancel_answer() const;

 private:
  struct layout;
  std::unique_ptr<layout> layout_;
  bool cancel_answer_ = true;
  int pressed_ = 0;  // 0 none, 1 the default button, 2 the alternate button
  int button_at(int x, int y) const;
};

}  // namespace kv1::sys
