// Keys typed with real X input (XTEST) into a window of the X11 window system: the keymap
// follows layout changes, characters the layout lacks still arrive, dead keys compose, and
// modifiers alone type nothing.
#include <xkbcommon/xkbcommon-keysyms.h>

#include "x11_test_support.h"

namespace VSTGUI::test {
namespace {

// Records the characters and virtual keys of every key the frame gets.
struct Typed : IKeyboardHook {
  int32_t onKeyDown(const VstKeyCode& code, CFrame*) override {
    ++downs;
    if (code.character) text += static_cast<char32_t>(code.character);
    return 1;
  }
  int32_t onKeyUp(const VstKeyCode&, CFrame*) override { return 1; }
  std::u32string text;
  int downs = 0;
};

struct X11Keyboard : X11Toolkit {
  void SetUp() override {
    X11Toolkit::SetUp();
    ASSERT_EQ(layout("us"), 0);
    openWindow(40, 40, 300, 200);
    frame->registerKeyboardHook(&typed);
    user.move(100, 100);
    user.focus(windowId());
  }
  void TearDown() override {
    if (frame) frame->unregisterKeyboardHook(&typed);
    layout("us");
    X11Toolkit::TearDown();
  }
  int layout(const std::string& name) {
    return runProgram({"setxkbmap", "-display", server->display(), "-layout", name});
  }
  // Taps keys (a shifted key as {Shift, key}) and waits for the text to arrive.
  bool type(const std::vector<std::vector<xcb_keycode_t>>& keys, const std::u32string& expected) {
    for (const auto& chord : keys) {
      for (xcb_keycode_t k : chord) user.key_event(k, true);
      for (auto k = chord.rbegin(); k != chord.rend(); ++k) user.key_event(*k, false);
    }
    return pumpUntil([&] { return typed.text.size() >= expected.size(); });
  }
  Typed typed;
};

TEST_F(X11Keyboard, KeysFollowALayoutChangeWhileTheWindowIsOpen) {
  const xcb_keycode_t y = user.keycode(XKB_KEY_y), z = user.keycode(XKB_KEY_z);
  ASSERT_NE(y, 0);
  ASSERT_NE(z, 0);
  ASSERT_TRUE(type({{y}, {z}}, U"yz"));
  EXPECT_EQ(typed.text, U"yz");

  ASSERT_EQ(layout("de"), 0);
  typed.text.clear();
  // The same keys: on a German keyboard Y and Z trade places.
  ASSERT_TRUE(type({{y}, {z}}, U"zy"));
  EXPECT_EQ(typed.text, U"zy");

  ASSERT_EQ(layout("us"), 0);
  typed.text.clear();
  ASSERT_TRUE(type({{y}, {z}}, U"yz"));
  EXPECT_EQ(typed.text, U"yz");
}

// Input tools type a character the layout lacks by giving a spare keycode its keysym for
// a moment; legacy and Unicode keysyms alike become their characters.
TEST_F(X11Keyboard, CharactersOutsideTheLayoutArrive) {
  const xcb_keycode_t shift = user.keycode(XKB_KEY_Shift_L), g = user.keycode(XKB_KEY_g),
                      r = user.keycode(XKB_KEY_r), n = user.keycode(XKB_KEY_n);
  const xcb_keycode_t spare = user.unused_keycode();
  ASSERT_NE(spare, 0);
  struct Case {
    xcb_keysym_t sym;
    std::u32string text;
  };
  const Case cases[] = {{XKB_KEY_udiaeresis, U"Grün"},
                        {0x01000000 + 0x00FC, U"Grün"},  // the Unicode keysym of ü
                        {0x01000000 + 0x0142, U"Grłn"},
                        {0x01000000 + 0x263A, U"Gr\u263An"}};
  for (const Case& c : cases) {
    typed.text.clear();
    user.remap(spare, {c.sym, c.sym});
    EXPECT_TRUE(type({{shift, g}, {r}, {spare}, {n}}, c.text));
    EXPECT_EQ(typed.text, c.text) << std::hex << c.sym;
    user.remap(spare, {0, 0});
  }
}

TEST_F(X11Keyboard, DeadKeysCompose) {
  ASSERT_EQ(layout("de"), 0);
  const xcb_keycode_t acute = user.keycode(XKB_KEY_dead_acute), e = user.keycode(XKB_KEY_e),
                      shift = user.keycode(XKB_KEY_Shift_L);
  ASSERT_NE(acute, 0) << "the German layout has a dead acute";
  ASSERT_TRUE(type({{acute}, {e}}, U"é"));
  EXPECT_EQ(typed.text, U"é");
  EXPECT_EQ(typed.downs, 1) << "the dead key itself types nothing";
  ASSERT_TRUE(type({{acute}, {shift, e}}, U"éÉ"));
  EXPECT_EQ(typed.text, U"éÉ");
  EXPECT_EQ(typed.downs, 2);
  // Keys after a finished composition type as they are.
  ASSERT_TRUE(type({{e}}, U"éÉe"));
  EXPECT_EQ(typed.text, U"éÉe");
}

TEST_F(X11Keyboard, AModifierAloneTypesNothing) {
  const xcb_keycode_t shift = user.keycode(XKB_KEY_Shift_L), control = user.keycode(XKB_KEY_Control_L),
                      alt = user.keycode(XKB_KEY_Alt_L), a = user.keycode(XKB_KEY_a);
  for (xcb_keycode_t k : {shift, control, alt}) {
    user.key_event(k, true);
    user.key_event(k, false);
  }
  ASSERT_TRUE(type({{shift, a}}, U"A"));
  EXPECT_EQ(typed.text, U"A");
  EXPECT_EQ(typed.downs, 1);
}

}  // namespace
}  // namespace VSTGUI::test
