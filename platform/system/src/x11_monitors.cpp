/*
 * Lists the monitors of an X11 screen as rectangles and marks which one is primary. The RandR
 * monitor list is used only when the server has RandR at version 1.5 or later. Otherwise, or when
 * that list yields nothing usable, the whole screen counts as a single primary monitor.
 */
#include <kv1/sys/x11_monitors.h>
#include <xcb/randr.h>

#include "x11_display.h"

namespace kv1::sys {

namespace {

using x11::take;

// RandR 1.5 brought the monitor list (GetMonitors), which names the monitors as the desktop
// arranges them, including monitors made of several outputs.
bool has_monitor_list(xcb_connection_t* c) {
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_randr_id);
  if (ext == nullptr || ext->present == 0) return false;
  // Both the presence check and the version query are needed: asking for 1.5 returns the server's
  // own version, which may be older.
  auto version = take(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
  return version &&
         (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 5));
}

}  // namespace

x11_monitors read_x11_monitors(xcb_connection_t* c, const xcb_screen_t& screen) {
  x11_monitors result;
  if (has_monitor_list(c)) {
    auto reply = take(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, screen.root, /*get_active=*/1), nullptr));
    if (reply) {
      bool primary_found = false;
      for (auto m = xcb_randr_get_monitors_monitors_iterator(reply.get()); m.rem > 0;
           xcb_randr_monitor_info_next(&m)) {
        // Zero-sized entries are skipped so that no empty rectangle can become the primary or be
        // used for centring.
        if (m.data->width == 0 || m.data->height == 0) continue;
        // Only the first monitor flagged as primary counts, and its index is taken before the push
        // so it matches its own position in screens.
        if (m.data->primary != 0 && !primary_found) {
          result.primary = result.screens.size();
          primary_found = true;
        }
        result.screens.push_back(
            {double(m.data->x), double(m.data->y), double(m.data->width), double(m.data->height)});
      }
    }
  }
  // The fallback covers three cases: no monitor list, a failed reply, or every entry skipped. For
  // a 1920x1080 screen it yields one rectangle at 0,0 of 1920x1080 with primary 0.
  if (result.screens.empty()) {
    result.screens.push_back({0, 0, double(screen.width_in_pixels), double(screen.height_in_pixels)});
    result.primary = 0;
  }
  return result;
}

}  // namespace kv1::sys
