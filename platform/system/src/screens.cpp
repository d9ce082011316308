#include <kv1/sys/screens.h>

#include <algorithm>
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
  if (!(right > left) || !(bottom > top)) return {};
  return {left, top, right - left, bottom - top};
}

std::optional<screen_rect> fake_screen_source::window_frame(void* window) {
  const auto it = windows_.find(window);
  if (window == nullptr || it == windows_.end()) return std::nullopt;
  return it->second;
}

std::shared_ptr<screen_source> set_screen_source(std::shared_ptr<screen_source> source) {
  std::lock_guard lock(override_mutex);
  std::swap(source, override_source);
  return source;
}

std::shared_ptr<screen_source> screen_source_override() {
  std::lock_guard lock(override_mutex);
  return override_source;
}

}  // namespace kv1::sys
