// The application's key window on X11, the editor's parent: the top-level window that the
// window manager reports active on the root window (_NET_ACTIVE_WINDOW). Asked anew at every
// call, over a connection of its own that lives for the one query.
#pragma once

#include <cstdint>

namespace kv1 {

struct ofx_key_window {
  enum class status {
    no_display,  // no window system to ask (no DISPLAY, or it cannot be reached)
    none,        // no active window: no window manager, or the active one is gone or hidden
    found,
  };
  status state = status::no_display;
  std::uintptr_t id = 0;  // the X11 window id when found
};

ofx_key_window active_top_level_window();

}  // namespace kv1
