// An xcb connection for the desktop back-ends, with the few queries they share: a connection
// of its own for the length of one use, or the editor toolkit's while it is lent
// (kv1/sys/x11_connection.h).
#pragma once

#include <kv1/sys/quiet_sigpipe.h>
#include <kv1/sys/screens.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <mutex>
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

xcb_atom_t atom(xcb_connection_t* c, const char* name);

// A connection as it is lent; null fields once withdrawn.
struct lent_connection {
  std::mutex mutex;
  std::string display;
  xcb_connection_t* connection = nullptr;
  xcb_screen_t* screen = nullptr;
};

class display {
 public:
  enum class source {
    own,             // always a connection of its own
    lent_when_open,  // the lent connection to the same display when there is one
  };

  // Connects to `name` ("" for DISPLAY), or borrows as `from` says; check ok() before
  // anything else.
  explicit display(const std::string& name, source from = source::own);
  ~display();
  display(const display&) = delete;
  display& operator=(const display&) = delete;

  // Connected, or borrowing a connection that is still lent.
  bool ok() const;
  // Runs f(connection, screen) with SIGPIPE kept quiet (quiet_sigpipe.h), on a borrowed
  // connection under the lend's lock; `otherwise` when the display cannot be asked. f must
  // not ask this display again.
  template <class R, class F>
  R ask(R otherwise, F&& f) {
    const quiet_sigpipe quiet;
    if (lent_) {
      const std::lock_guard lock(lent_->mutex);
      if (lent_->connection == nullptr || xcb_connection_has_error(lent_->connection) != 0) return otherwise;
      return f(lent_->connection, *lent_->screen);
    }
    if (screen_ == nullptr) return otherwise;
    return f(connection_, *screen_);
  }

  // The own connection and its screen; null when borrowing or not connected.
  xcb_connection_t* connection() const { return connection_; }
  xcb_screen_t* screen() const { return screen_; }

  xcb_atom_t atom(const char* name);
  // The monitors as read_x11_monitors (x11_monitors.h) reads them.
  std::vector<screen_rect> monitors();
  // The primary monitor, else the first one.
  std::optional<screen_rect> primary_monitor();
  std::optional<screen_rect> window_frame(xcb_window_t window);

 private:
  std::shared_ptr<lent_connection> lent_;
  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
};

}  // namespace kv1::sys::x11
