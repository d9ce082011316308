// The keyboard: the keymap read from the server through XKB (read again when it changes),
// dead keys and compose sequences of the user's locale, and keys turned into what views get.
// UI thread only; see x11windowsystem.h.
#include "x11windowsystem.h"

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <cstdlib>

namespace VSTGUI::X11 {
namespace {

// The locale whose compose table (dead keys, compose sequences) applies, as the C library
// would find it.
const char* composeLocale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* value = std::getenv(name); value && *value) return value;
  return "C";
}

// The first code point of UTF-8 text (as xkbcommon writes it); 0 for none.
uint32_t firstCodePoint(const char* utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  if (p[0] < 0x80) return p[0];
  const int n = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC0 ? 2 : 0;
  if (n == 0) return 0;
  uint32_t cp = p[0] & (0x7F >> n);
  for (int i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  return cp;
}

}  // namespace

void X11System::setUpKeyboard() {
  xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!xkb || !xkb_x11_setup_xkb_extension(conn, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                           XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
                                           &xkbEventBase, nullptr))
    return;
  keyboardDevice = xkb_x11_get_core_keyboard_device_id(conn);
  if (keyboardDevice < 0) return;
  // Told of a new keyboard or a changed keymap (a layout switch, a client remapping keys),
  // the keymap is read again before the next key is translated.
  const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
  const uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                            XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                            XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                            XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
  xcb_xkb_select_events_details_t details{};
  details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
  details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
  xcb_generic_error_t* error = xcb_request_check(
      conn, xcb_xkb_select_events_aux_checked(conn, static_cast<xcb_xkb_device_spec_t>(keyboardDevice),
                                              events, 0, 0, mapParts, mapParts, &details));
  xkbEvents = error == nullptr;
  free(error);
  refreshKeymap();
  composeTable = xkb_compose_table_new_from_locale(xkb, composeLocale(), XKB_COMPOSE_COMPILE_NO_FLAGS);
  if (composeTable) compose = xkb_compose_state_new(composeTable, XKB_COMPOSE_STATE_NO_FLAGS);
}

void X11System::refreshKeymap() {
  if (!xkb || keyboardDevice < 0) return;
  xkb_keymap* map = xkb_x11_keymap_new_from_device(xkb, conn, keyboardDevice, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!map) return;  // keep the keymap there is
  xkb_state* fresh = xkb_x11_state_new_from_device(map, conn, keyboardDevice);
  if (!fresh) {
    xkb_keymap_unref(map);
    return;
  }
  if (keyState) xkb_state_unref(keyState);
  if (keymap) xkb_keymap_unref(keymap);
  keymap = map;
  keyState = fresh;
}

std::optional<VstKeyCode> X11System::translateKey(xcb_keycode_t code, uint16_t state, bool press) {
  VstKeyCode key;
  if (state & XCB_MOD_MASK_SHIFT) key.modifier |= MODIFIER_SHIFT;
  if (state & XCB_MOD_MASK_CONTROL) key.modifier |= MODIFIER_CONTROL;
  if (state & XCB_MOD_MASK_1) key.modifier |= MODIFIER_ALTERNATE;
  if (!keyState) return std::nullopt;
  // The modifiers and the layout group (bits 13 and 14) as the server saw them for this key.
  xkb_state_update_mask(keyState, state & 0xFF, 0, 0, 0, 0, (state >> 13) & 3);
  xkb_keysym_t sym = xkb_state_key_get_one_sym(keyState, code);
  if (press && compose && xkb_compose_state_feed(compose, sym) == XKB_COMPOSE_FEED_ACCEPTED) {
    switch (xkb_compose_state_get_status(compose)) {
      case XKB_COMPOSE_COMPOSING:
        return std::nullopt;  // a dead key or a step of a sequence: the character comes later
      case XKB_COMPOSE_COMPOSED: {
        const xkb_keysym_t composed = xkb_compose_state_get_one_sym(compose);
        char utf8[8] = {};
        const int n = xkb_compose_state_get_utf8(compose, utf8, sizeof utf8);
        xkb_compose_state_reset(compose);
        if (composed != XKB_KEY_NoSymbol) {
          sym = composed;
        } else if (n > 0) {
          // A sequence that yields text without a keysym of its own: its first character.
          const uint32_t first = firstCodePoint(utf8);
          if (first < 0x20 || first == 0x7F) return std::nullopt;
          key.character = static_cast<int32_t>(first);
          return key;
        } else {
          return std::nullopt;
        }
        break;
      }
      case XKB_COMPOSE_CANCELLED:
        xkb_compose_state_reset(compose);
        return std::nullopt;  // a sequence that leads nowhere types nothing
      case XKB_COMPOSE_NOTHING:
        break;
    }
  }
  switch (sym) {
    case XKB_KEY_BackSpace:
      key.virt = VKEY_BACK;
      break;
    case XKB_KEY_Tab:
      key.virt = VKEY_TAB;
      break;
    case XKB_KEY_Return:
      key.virt = VKEY_RETURN;
      break;
    case XKB_KEY_KP_Enter:
      key.virt = VKEY_ENTER;
      break;
    case XKB_KEY_Escape:
      key.virt = VKEY_ESCAPE;
      break;
    case XKB_KEY_space:
      key.virt = VKEY_SPACE;
      key.character = ' ';
      break;
    case XKB_KEY_End:
      key.virt = VKEY_END;
      break;
    case XKB_KEY_Home:
      key.virt = VKEY_HOME;
      break;
    case XKB_KEY_Left:
      key.virt = VKEY_LEFT;
      break;
    case XKB_KEY_Up:
      key.virt = VKEY_UP;
      break;
    case XKB_KEY_Right:
      key.virt = VKEY_RIGHT;
      break;
    case XKB_KEY_Down:
      key.virt = VKEY_DOWN;
      break;
    case XKB_KEY_Delete:
      key.virt = VKEY_DELETE;
      break;
    default: {
      // Unicode keysyms (0x01000000 and up) and the legacy ones alike.
      const uint32_t cp = xkb_keysym_to_utf32(sym);
      if (cp >= 0x20 && cp != 0x7F) key.character = static_cast<int32_t>(cp);
    }
  }
  if (key.character == 0 && key.virt == VKEY_NONE) return std::nullopt;
  return key;
}

}  // namespace VSTGUI::X11
