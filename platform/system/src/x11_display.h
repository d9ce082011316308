// A short-lived xcb connection with the few queries the desktop back-ends share.
#pragma once

#include <kv1/sys/screens.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv1::sys::x11 {

template <class T>
using reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
reply<T> take(T* p) {
  return reply<T>(p, &std::free);
}

class display {
 public:
  // Connects to `name` ("" for DISPLAY); check ok() before anything else.
  explicit display(const std::string& name);
  ~display();
  display(const display&) = delete;
  display& operator=(const display&) = delete;

  bool ok() const { return screen_ != nullptr; }
  xcb_connection_t* connection() const { return connection_; }
  xcb_screen_t* screen() const { return screen_; }

  xcb_atom_t atom(const char* name);
  // The monitors as read_x11_monitors (x11_monitors.h) reads them.
  std::vector<screen_rect> monitors();
  // The primary monitor, else the first one.
  std::optional<screen_rect> primary_monitor();
  std::optional<screen_rect> window_frame(xcb_window_t window);

 private:
  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
};

}  // namespace kv1::sys::x11
