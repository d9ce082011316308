// The size of the screen that shows most of a window.
#include <kv1/guarded.h>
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
  sys::screen_rect chosen;
  // A screen that cannot be read gives no size; the caller then sizes for no screen.
  if (!guarded("Screen size", [&] { chosen = sys::screen_of_window(*sys::system_screens(), window); }))
    return;
  width = to_int(chosen.width);
  height = to_int(chosen.height);
}

}  // namespace kv1
