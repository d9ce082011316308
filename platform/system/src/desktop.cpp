/*
 * Supplies screen geometry and alerts on an X11 desktop. x11_screens wraps a display name in a
 * screen_source that connects on its first query. system_screens prefers an override source when
 * one is set. show_alert asks a chain of answerers in turn and returns the first answer given.
 */
#include <kv1/sys/desktop.h>
#include <kv1/sys/main_thread.h>

#include <cstdint>
#include <limits>

#include "x11_display.h"

namespace kv1::sys {

namespace {

class x11_screen_source : public screen_source {
 public:
  explicit x11_screen_source(std::string name) : name_(std::move(name)) {}

  std::optional<screen_rect> main_screen() override {
    return connected() ? display_->primary_monitor() : std::nullopt;
  }
  std::vector<screen_rect> screens() override {
    return connected() ? display_->monitors() : std::vector<screen_rect>{};
  }
  std::optional<screen_rect> window_frame(void* window) override {
    const auto id = reinterpret_cast<std::uintptr_t>(window);
    // The handle carries an X window id in its pointer value. Zero, or an id too wide for
    // xcb_window_t, is rejected before any connection is made.
    if (id == 0 || id > std::numeric_limits<xcb_window_t>::max() || !connected()) {
      return std::nullopt;
    }
    return display_->window_frame(static_cast<xcb_window_t>(id));
  }

 private:
  bool connected() {
    // The display object is built on the first query and kept, even when ok() reports it unusable,
    // so it is never constructed again.
    if (!display_) display_ = std::make_unique<x11::display>(name_, x11::display::source::lent_when_open);
    return display_->ok();
  }

  std::string name_;
  std::unique_ptr<x11::display> display_;
};

}  // namespace

std::shared_ptr<screen_source> x11_screens(const std::string& display_name) {
  return std::make_shared<x11_screen_source>(display_name);
}

std::shared_ptr<screen_source> system_screens() {
  if (auto source = screen_source_override()) return source;
  return x11_screens({});
}

bool show_alert(const alert_request& request) {
  if (const auto answer = answer_from_responder(request)) return *answer;
  // The window system of the application's own windows runs on the UI thread only.
  if (is_ui_thread())
    if (const auto answer = answer_from_presenter(request)) return *answer;
  // An empty display name is passed, as system_screens does.
  if (const auto answer = show_x11_alert(request, {})) return *answer;
  return headless_answer(request);
}

}  // namespace kv1::sys
