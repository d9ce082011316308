// Mouse and keyboard state as the toolkit delivers it to views.
#pragma once

#include <cstdint>

namespace VSTGUI {

enum CButton : int32_t {
  kLButton = 1 << 1,
  kMButton = 1 << 2,
  kRButton = 1 << 3,
  kShift = 1 << 4,
  kControl = 1 << 5,  // the Command key on macOS, Ctrl here
  kAlt = 1 << 6,
  kApple = 1 << 7,  // the Control key on macOS, unused here
  kButton4 = 1 << 8,
  kButton5 = 1 << 9,
  kDoubleClick = 1 << 10,
};

// Mouse buttons and keyboard modifiers held during a mouse event.
class CButtonState {
 public:
  constexpr CButtonState(int32_t state = 0) : state(state) {}
  constexpr int32_t getButtonState() const {
    return state & (kLButton | kMButton | kRButton | kButton4 | kButton5);
  }
  constexpr int32_t getModifierState() const { return state & (kShift | kControl | kAlt | kApple); }
  constexpr bool isLeftButton() const { return state & kLButton; }
  constexpr bool isRightButton() const { return state & kRButton; }
  constexpr bool isDoubleClick() const { return state & kDoubleClick; }
  constexpr operator int32_t() const { return state; }
  constexpr bool operator==(const CButtonState& o) const { return state == o.state; }

 private:
  int32_t state;
};

enum CMouseEventResult {
  kMouseEventNotImplemented = 0,
  kMouseEventHandled,
  kMouseEventNotHandled,
  kMouseDownEventHandledButDontNeedMovedOrUpEvents,
  kMouseMoveEventHandledButDontNeedMoreEvents,
};

enum CMouseWheelAxis { kMouseWheelAxisX = 0, kMouseWheelAxisY };

enum CCursorType {
  kCursorDefault = 0,
  kCursorWait,
  kCursorHSize,
  kCursorVSize,
  kCursorSizeAll,
  kCursorNESWSize,
  kCursorNWSESize,
  kCursorCopy,
  kCursorNotAllowed,
  kCursorHand,
  kCursorIBeam,
};

// Modifier bits of a key event.
enum VstModifierKey : uint8_t {
  MODIFIER_SHIFT = 1 << 0,
  MODIFIER_ALTERNATE = 1 << 1,
  MODIFIER_COMMAND = 1 << 2,  // the Control key on macOS
  MODIFIER_CONTROL = 1 << 3,  // the Command key on macOS, Ctrl here
};

enum VstVirtualKey : uint8_t {
  VKEY_NONE = 0,
  VKEY_BACK = 1,
  VKEY_TAB = 2,
  VKEY_RETURN = 4,
  VKEY_ESCAPE = 10,
  VKEY_SPACE = 11,
  VKEY_END = 14,
  VKEY_HOME = 15,
  VKEY_LEFT = 16,
  VKEY_UP = 17,
  VKEY_RIGHT = 18,
  VKEY_DOWN = 19,
  VKEY_ENTER = 23,
  VKEY_DELETE = 25,
};

// One key: a Unicode character (0 for special keys), a virtual key and modifiers.
struct VstKeyCode {
  int32_t character = 0;
  uint8_t virt = VKEY_NONE;
  uint8_t modifier = 0;
};

}  // namespace VSTGUI
