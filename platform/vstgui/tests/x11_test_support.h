// The X11 window system under a private Xvfb, with a second client that plays the user
// through XTEST (real input, as the server delivers it) and changes the keyboard layout.
#pragma once

#include <vstgui/lib/cframe.h>
#include <vstgui/lib/platform/nativewindow.h>

#include <kv1_test_env.h>
#include <kv1_xvfb.h>

#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace VSTGUI::test {

// A client of the test's X server that plays the user.
class XUser {
 public:
  explicit XUser(const std::string& display) : c(xcb_connect(display.c_str(), nullptr)) {
    if (!xcb_connection_has_error(c)) root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  }
  ~XUser() { xcb_disconnect(c); }
  XUser(const XUser&) = delete;
  XUser& operator=(const XUser&) = delete;

  bool ok() const { return root != XCB_NONE; }
  // A round trip: everything sent before has been done by the server.
  void sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

  void key(xcb_keycode_t code, bool press) {
    xcb_test_fake_input(c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                        0);
  }
  void tap(xcb_keycode_t code) {
    key(code, true);
    key(code, false);
    sync();
  }
  void moveTo(int x, int y) {
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<int16_t>(x),
                        static_cast<int16_t>(y), 0);
    sync();
  }
  // A left click at a point of the screen.
  void click(int x, int y) {
    moveTo(x, y);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
  }

  // The keysyms of every keycode, keysymsPerKeycode a keycode.
  std::vector<xcb_keysym_t> keyboardMapping(int& perKeycode) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* r = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
    std::vector<xcb_keysym_t> syms;
    perKeycode = 0;
    if (r) {
      perKeycode = r->keysyms_per_keycode;
      const xcb_keysym_t* data = xcb_get_keyboard_mapping_keysyms(r);
      syms.assign(data, data + xcb_get_keyboard_mapping_keysyms_length(r));
      std::free(r);
    }
    return syms;
  }
  // The keycode whose first keysym is sym now; 0 when none.
  xcb_keycode_t keycode(xcb_keysym_t sym) {
    int per = 0;
    const auto syms = keyboardMapping(per);
    for (std::size_t i = 0; per > 0 && i * per < syms.size(); ++i)
      if (syms[i * per] == sym) return static_cast<xcb_keycode_t>(xcb_get_setup(c)->min_keycode + i);
    return 0;
  }
  // A keycode that gives no keysym at all now; 0 when none.
  xcb_keycode_t unusedKeycode() {
    int per = 0;
    const auto syms = keyboardMapping(per);
    for (std::size_t i = syms.size() / per; per > 0 && i-- > 1;) {
      bool empty = true;
      for (int k = 0; k < per; ++k) empty = empty && syms[i * per + k] == 0;
      if (empty) return static_cast<xcb_keycode_t>(xcb_get_setup(c)->min_keycode + i);
    }
    return 0;
  }
  // Gives a keycode new keysyms, as input tools do to type characters the layout lacks.
  void remap(xcb_keycode_t code, std::vector<xcb_keysym_t> syms) {
    xcb_change_keyboard_mapping(c, 1, code, static_cast<uint8_t>(syms.size()), syms.data());
    sync();
  }

  void focus(xcb_window_t w) {
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
    sync();
  }
  bool viewable(xcb_window_t w) {
    auto* r = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool v = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(r);
    return v;
  }
  xcb_atom_t atom(const char* name) {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name),
                                    nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
  }
  // The first 32-bit value of a window's property; 0 when it has none.
  uint32_t property32(xcb_window_t w, xcb_atom_t name) {
    auto* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
    uint32_t value = 0;
    if (r && r->format == 32 && xcb_get_property_value_length(r) >= 4)
      std::memcpy(&value, xcb_get_property_value(r), 4);
    std::free(r);
    return value;
  }
  // The top-level windows, bottom to top.
  std::vector<xcb_window_t> stacking() {
    std::vector<xcb_window_t> list;
    if (auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr)) {
      const xcb_window_t* children = xcb_query_tree_children(tree);
      list.assign(children, children + xcb_query_tree_children_length(tree));
      std::free(tree);
    }
    return list;
  }
  // The window's pixel at (x, y) as 0xRRGGBB.
  uint32_t pixel(xcb_window_t w, int x, int y) {
    auto* r = xcb_get_image_reply(c,
                                  xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, static_cast<int16_t>(x),
                                                static_cast<int16_t>(y), 1, 1, ~0u),
                                  nullptr);
    if (!r) return 0xFFFFFFFF;
    uint32_t value = 0;
    std::memcpy(&value, xcb_get_image_data(r), std::min<int>(4, xcb_get_image_data_length(r)));
    std::free(r);
    return value & 0xFFFFFF;
  }

  xcb_connection_t* c;
  xcb_window_t root = XCB_NONE;
};

// Runs a program to its end; its exit status, -1 when it could not run.
inline int runProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// One Xvfb for the test suite, named by DISPLAY while a test runs; the toolkit's X11 window
// system on it.
class X11Toolkit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new kv1::test::xvfb_server(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(server->running()) << "Xvfb could not be started";
    ASSERT_TRUE(user.ok());
    system = getWindowSystem();
    ASSERT_NE(system, nullptr);
  }
  void TearDown() override {
    if (frame) frame->close();
    if (window) window->close();
    window = nullptr;
    // Let the server see the window go before the next test.
    if (system) system->processPendingEvents();
    user.sync();
  }

  // Handles events until done() holds; false when it did not within ten seconds.
  template <class Done>
  bool pumpUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      system->processPendingEvents();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Handles events for a while (to see that something does not happen).
  void pumpFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      system->processPendingEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // A window at (x, y) with a frame of w × h, shown and mapped.
  void openWindow(int x, int y, int w, int h) {
    window = system->createWindow(CRect(x, y, x + w, y + h));
    ASSERT_TRUE(window);
    window->setTitle("Editor");
    frame = new CFrame(CRect(0, 0, w, h), nullptr);
    ASSERT_TRUE(frame->open(window->contentView()));
    frame->setBackgroundColor(CColor(40, 40, 40, 255));
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(pumpUntil([&] { return user.viewable(windowId()); }));
  }
  xcb_window_t windowId() const { return static_cast<xcb_window_t>(window->nativeHandle()); }

  static inline kv1::test::xvfb_server* server = nullptr;
  kv1::test::scoped_env display{"DISPLAY", server->display()};
  XUser user{server->display()};
  WindowSystem* system = nullptr;
  SharedPointer<NativeWindow> window;
  CFrame* frame = nullptr;
};

}  // namespace VSTGUI::test
