// The size of the screen that shows most of a window.
#include <kv1/sys/desktop.h>
#include <kv1/utils.h>

#include <cmath>
#include <limits>

namespace kv1 {

namespace {

int to_int(double value) {
  if (!(value > 0)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  return static_cast<int>(value);
}

}  // namespace

void cutils_mac::get_screen_dimensions(void* window, int& width, int& height) {
  width = 0;
  height = 0;
  try {
    const auto screens = sys::system_screens();
    sys::screen_rect chosen = screens->main_screen().value_or(sys::screen_rect{});
    if (window != nullptr) {
      if (const auto frame = screens->window_frame(window)) {
        // The largest overlap wins; on equal overlaps the earlier screen stays.
        double best_area = 0;
        for (const sys::screen_rect& screen : screens->screens()) {
          const sys::screen_rect overlap = sys::intersect(screen, *frame);
          if (overlap.empty()) continue;
          const double area = overlap.width * overlap.height;
          if (area > best_area) {
            chosen = screen;
            best_area = std::trunc(area);
          }
        }
      }
    }
    width = to_int(chosen.width);
    height = to_int(chosen.height);
  } catch (...) {
    width = 0;
    height = 0;
  }
}

}  // namespace kv1
