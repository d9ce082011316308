// NSScreen and NSWindow frame, the part we use: the monitors and where a window lies, as
// rectangles in one global coordinate space. The desktop back-end reads them from X11
// (desktop.h); tests install a fixed list instead.
//
// A native window handle (`void*`) on Linux carries an X11 window id, as Linux hosts and
// plug-in standards hand it over: reinterpret_cast<void*>(std::uintptr_t{xid}).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kv1::sys {

struct screen_rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  bool empty() const { return !(width > 0) || !(height > 0); }
  friend bool operator==(const screen_rect&, const screen_rect&) = default;
};

// The overlap of two rectangles; an empty rectangle when they do not overlap.
screen_rect intersect(const screen_rect& a, const screen_rect& b);

class screen_source {
 public:
  virtual ~screen_source() = default;
  // The screen that holds the desktop's primary monitor; nothing when there is no screen.
  virtual std::optional<screen_rect> main_screen() = 0;
  // Every screen, in the platform's order.
  virtual std::vector<screen_rect> screens() = 0;
  // The frame of a native window; nothing for null or unknown windows.
  virtual std::optional<screen_rect> window_frame(void* window) = 0;
};

// The screen a window belongs to: the one with the largest overlap with the window's frame
// (the earlier screen on equal overlaps), else the main screen, else an empty rectangle.
// Sizing and placing the editor both use this rule, so a window is never sized for one
// screen and placed on another.
screen_rect screen_of_window(screen_source& source, void* window);

// A fixed list for tests and machines without a display.
class fake_screen_source : public screen_source {
 public:
  fake_screen_source() = default;
  fake_screen_source(std::optional<screen_rect> main, std::vector<screen_rect> screens)
      : main_(main), screens_(std::move(screens)) {}

  void set_window_frame(void* window, screen_rect frame) { windows_[window] = frame; }

  std::optional<screen_rect> main_screen() override { return main_; }
  std::vector<screen_rect> screens() override { return screens_; }
  std::optional<screen_rect> window_frame(void* window) override;

 private:
  std::optional<screen_rect> main_;
  std::vector<screen_rect> screens_;
  std::map<void*, screen_rect> windows_;
};

// Test hook: while set, system_screens() (desktop.h) answers with this source. Pass null to
// go back to the desktop. Returns the source that was set before.
std::shared_ptr<screen_source> set_screen_source(std::shared_ptr<screen_source> source);
std::shared_ptr<screen_source> screen_source_override();

}  // namespace kv1::sys
