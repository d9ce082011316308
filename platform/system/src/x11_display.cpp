#include "x11_display.h"

#include <xcb/randr.h>

#include <cstring>

namespace kv1::sys::x11 {

display::display(const std::string& name) {
  int screen_number = 0;
  connection_ = xcb_connect(name.empty() ? nullptr : name.c_str(), &screen_number);
  if (connection_ == nullptr || xcb_connection_has_error(connection_) != 0) return;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
    if (i == screen_number) {
      screen_ = it.data;
      break;
    }
  }
}

display::~display() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

xcb_atom_t display::atom(const char* name) {
  auto r = take(xcb_intern_atom_reply(
      connection_,
      xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
      nullptr));
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

namespace {

struct randr_monitors {
  std::vector<screen_rect> rects;
  std::vector<xcb_randr_crtc_t> crtcs;
};

randr_monitors read_crtcs(xcb_connection_t* c, xcb_window_t root) {
  randr_monitors result;
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_randr_id);
  if (ext == nullptr || ext->present == 0) return result;
  auto version = take(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 3), nullptr));
  if (!version || (version->major_version == 1 && version->minor_version < 3)) return result;
  auto resources = take(xcb_randr_get_screen_resources_current_reply(
      c, xcb_randr_get_screen_resources_current(c, root), nullptr));
  if (!resources) return result;
  const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
  const int count = xcb_randr_get_screen_resources_current_crtcs_length(resources.get());
  for (int i = 0; i < count; ++i) {
    auto info = take(xcb_randr_get_crtc_info_reply(
        c, xcb_randr_get_crtc_info(c, crtcs[i], resources->config_timestamp), nullptr));
    if (!info || info->mode == XCB_NONE || info->width == 0 || info->height == 0) continue;
    result.rects.push_back({double(info->x), double(info->y), double(info->width),
                            double(info->height)});
    result.crtcs.push_back(crtcs[i]);
  }
  return result;
}

}  // namespace

std::vector<screen_rect> display::monitors() {
  if (!ok()) return {};
  randr_monitors m = read_crtcs(connection_, screen_->root);
  if (m.rects.empty()) {
    m.rects.push_back({0, 0, double(screen_->width_in_pixels), double(screen_->height_in_pixels)});
  }
  return m.rects;
}

std::optional<screen_rect> display::primary_monitor() {
  if (!ok()) return std::nullopt;
  const randr_monitors m = read_crtcs(connection_, screen_->root);
  if (m.rects.empty()) {
    return screen_rect{0, 0, double(screen_->width_in_pixels), double(screen_->height_in_pixels)};
  }
  auto primary = take(xcb_randr_get_output_primary_reply(
      connection_, xcb_randr_get_output_primary(connection_, screen_->root), nullptr));
  if (primary && primary->output != XCB_NONE) {
    auto output = take(xcb_randr_get_output_info_reply(
        connection_, xcb_randr_get_output_info(connection_, primary->output, XCB_CURRENT_TIME),
        nullptr));
    if (output && output->crtc != XCB_NONE) {
      for (std::size_t i = 0; i < m.crtcs.size(); ++i) {
        if (m.crtcs[i] == output->crtc) return m.rects[i];
      }
    }
  }
  return m.rects.front();
}

std::optional<screen_rect> display::window_frame(xcb_window_t window) {
  if (!ok() || window == XCB_NONE) return std::nullopt;
  auto geometry = take(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window),
                                              nullptr));
  if (!geometry) return std::nullopt;
  auto origin = take(xcb_translate_coordinates_reply(
      connection_, xcb_translate_coordinates(connection_, window, geometry->root, 0, 0), nullptr));
  if (!origin) return std::nullopt;
  return screen_rect{double(origin->dst_x), double(origin->dst_y), double(geometry->width),
                     double(geometry->height)};
}

}  // namespace kv1::sys::x11
