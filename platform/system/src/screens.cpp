/*
 * Picks the screen a window mostly lies on, using a screen_source, and holds a replaceable
 * process-wide source behind a mutex.
 */
#include <kv1/sys/screens.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace kv1::sys {

namespace {
std::mutex override_mutex;
std::shared_ptr<screen_source> override_source;
}  // namespace

screen_rect intersect(const screen_rect& a, const screen_rect& b) {
  const double left = std::max(a.x, b.x);
  const double top = std::max(a.y, b.y);
  const double right = std::min(a.x + a.width, b.x + b.width);
  const double bottom = std::min(a.y + a.height, b.y + b.height);
  // Touching or disjoint rectangles give an empty rect; the negated comparisons also treat NaN
  // edges as no overlap.
  if (!(right > left) || !(bottom > top)) return {};
  return {left, top, right - left, bottom - top};
}

screen_rect screen_of_window(screen_source& source, void* window) {
  screen_rect chosen = source.main_screen().value_or(screen_rect{});
  // With no window or no known frame, the main screen is the answer, or an empty rect if there is
  // none.
  if (window == nullptr) return chosen;
  const auto frame = source.window_frame(window);
  if (!frame) return chosen;
  double best_area = 0;
  for (const screen_rect& screen : source.screens()) {
    const screen_rect overlap = intersect(screen, *frame);
    if (overlap.empty()) continue;
    const double area = overlap.width * overlap.height;
    // The strict comparison keeps the earlier-listed screen on a tie.
    if (area > best_area) {
      chosen = screen;
      best_area = std::trunc(area);
    }
  }
  return chosen;
}

std::optional<screen_rect> fake_screen_source::window_frame(void* window) {
  const auto it = windows_.find(window);
  if (window == nullptr || it == windows_.end()) return std::nullopt;
  return it->second;
}

std::shared_ptr<screen_source> set_screen_source(std::shared_ptr<screen_source> source) {
  std::lock_guard lock(override_mutex);
  // Returns the previous override so callers can restore it; passing null clears it.
  std::swap(source, override_source);
  return source;
}

std::shared_ptr<screen_source> screen_source_override() {
  std::lock_guard lock(override_mutex);
  return override_source;
}

}  // namespace kv1::sys
