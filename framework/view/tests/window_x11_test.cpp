// The editor window on a real X server (a private Xvfb): a view opens in it, a click sent
// to the window reaches a control, and the close button ends the editor loop, even when a
// panel above the editor fails as it ends.
#include "view_test_support.h"

#include <kv1/sys/desktop.h>
#include <kv1/view.h>
#include <os/log.h>
#include <kv1_x_client.h>
#include <kv1_xvfb.h>
#include <vstgui_x11_test.h>
#include <kv1/strings.h>
#include <kv1_test_env.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

#include <vstgui/lib/cframe.h>
#include <vstgui/lib/controls/cbuttons.h>
#include <vstgui/lib/controls/ctextedit.h>

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv1 {
namespace {

// A view with an on/off button at (20, 20, 120, 50) and a text field at (20, 80, 220, 102)
// that records the value changes of its controls.
class button_view : public cview_v1 {
 public:
  using cview_v1::cview_v1;
  void init_view() override {
    frame = new VSTGUI::CFrame(VSTGUI::CRect(0, 0, 300, 200), nullptr);
    if (!frame->open(window->content_view())) {
      frame->forget();
      frame = nullptr;
      return;
    }
    frame->setBackgroundColor(VSTGUI::CColor(47, 47, 47, 255));
    button = new VSTGUI::CTextButton(VSTGUI::CRect(20, 20, 120, 50), this, 1, "Bypass",
                                     VSTGUI::CTextButton::kOnOffStyle);
    frame->addView(button);
    field = new VSTGUI::CTextEdit(VSTGUI::CRect(20, 80, 220, 102), this, 2, "");
    frame->addView(field);
  }
  void close() override {
    if (frame) std::exchange(frame, nullptr)->close();
    cview_v1::close();
  }
  void valueChanged(VSTGUI::CControl* control) override { values.push_back(control->getValue()); }
  VSTGUI::CFrame* frame = nullptr;
  VSTGUI::CTextButton* button = nullptr;
  VSTGUI::CTextEdit* field = nullptr;
  std::vector<float> values;
};

// RandR monitors made by a second client, as a user's desktop settings would make them.
struct randr_desk {
  explicit randr_desk(const std::string& display) : client(display), c(client.connection()) {}
  xcb_atom_t atom(const char* name) { return client.atom(name); }
  // Defines a RandR monitor (RandR 1.5 SetMonitor) over the given outputs; none makes a
  // monitor of its own. True when the server took it.
  bool set_monitor(const char* name, int16_t x, int16_t y, uint16_t width, uint16_t height, bool primary,
                   const std::vector<xcb_randr_output_t>& outputs) {
    // libxcb's generated sender for this request trips over its own padding, so the request
    // goes out as it is laid down in the protocol: header, window, MONITORINFO, outputs.
    xcb_randr_monitor_info_t info{};
    info.name = atom(name);
    info.primary = primary ? 1 : 0;
    info.nOutput = static_cast<uint16_t>(outputs.size());
    info.x = x;
    info.y = y;
    info.width = width;
    info.height = height;
    info.width_in_millimeters = width / 4u;
    info.height_in_millimeters = height / 4u;
    std::vector<uint32_t> request(2 + sizeof info / 4 + outputs.size());
    request[1] = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::memcpy(&request[2], &info, sizeof info);
    if (!outputs.empty()) std::memcpy(&request[2 + sizeof info / 4], outputs.data(), outputs.size() * 4);
    iovec parts[4] = {};
    parts[2].iov_base = request.data();
    parts[2].iov_len = request.size() * 4;
    static const xcb_protocol_request_t kind = {2, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
    const xcb_void_cookie_t cookie{xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &kind)};
    xcb_generic_error_t* error = xcb_request_check(c, cookie);
    free(error);
    return error == nullptr;
  }
  // The server's outputs (Xvfb has one).
  std::vector<xcb_randr_output_t> outputs() {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    free(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    auto* r = xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, root),
                                                           nullptr);
    if (!r) return {};
    const xcb_randr_output_t* first = xcb_randr_get_screen_resources_current_outputs(r);
    std::vector<xcb_randr_output_t> list(first,
                                         first + xcb_randr_get_screen_resources_current_outputs_length(r));
    free(r);
    return list;
  }
  test::x_client client;
  xcb_connection_t* c;
};

TEST(EditorWindowOnX11, ClicksAndKeysReachControlsAndCloseEndsTheLoop) {
  test::xvfb_server server("1280x800x24");
  ASSERT_TRUE(VSTGUI::useX11WindowSystemOn(server.display()));

  auto component = std::make_shared<test::recording_component>();
  auto view = std::make_shared<button_view>(component);
  auto w = window_factory::get_instance("kv_icon").create_window({300, 200}, "Korvane - Test", nullptr);
  ASSERT_NE(w->ns_window(), nullptr);
  ASSERT_TRUE(view->open(w));
  ASSERT_NE(view->frame, nullptr);
  w->begin_modal();
  const auto id = static_cast<xcb_window_t>(w->ns_window()->nativeHandle());

  test::x_client input(server.display());
  int passes = 0;
  int step = 0;
  uint32_t background = 0;
  while (view->is_open() && passes < 400) {
    view->idle();
    ++passes;
    if (step == 0 && passes == 3) {
      input.click(id, 40, 30);
      step = 1;
    } else if (step == 1 && !view->values.empty()) {
      background = input.pixel(id, 280, 180);
      input.click(id, 50, 90);
      step = 2;
    } else if (step == 2 && view->field->isEditing()) {
      input.key(id, 'o');
      input.key(id, 'k');
      input.key(id, 0xff0d);  // Return
      step = 3;
    } else if (step == 3 && view->field->getText() == "ok") {
      input.close_window(id);
      step = 4;
    }
  }
  EXPECT_EQ(step, 4);
  EXPECT_EQ(view->values, (std::vector<float>{1.f, 0.f}));  // the button, then the field's commit
  EXPECT_EQ(view->field->getText(), "ok");
  EXPECT_EQ(background, 0x2F2F2Fu);  // the frame's background reached the window
  EXPECT_FALSE(view->is_open());
  EXPECT_LT(passes, 400);
  w->end_modal();
  view->close();
  view.reset();
  w.reset();
  VSTGUI::getWindowSystem()->processPendingEvents();
}

// A view that takes presses and fails when a held press is cancelled.
class failing_cancel_view : public VSTGUI::CView {
 public:
  using VSTGUI::CView::CView;
  VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint&, const VSTGUI::CButtonState&) override {
    ++presses;
    return VSTGUI::kMouseEventHandled;
  }
  VSTGUI::CMouseEventResult onMouseCancel() override { throw std::runtime_error("panel cancel failure"); }
  int presses = 0;
};

// A panel runs above the editor (as a question or the file selector does) and fails as it
// ends: the window manager's close of the editor still ends the editor loop, and the failure
// goes to the log instead of the host.
TEST(EditorWindowOnX11, TheCloseEndsTheLoopWhenEndingAPanelAboveTheEditorFails) {
  test::xvfb_server server("1024x768x24");
  ASSERT_TRUE(VSTGUI::useX11WindowSystemOn(server.display()));
  std::vector<std::string> logged;
  sys::set_log_sink([&](os_log_type_t, const std::string& line) { logged.push_back(line); });

  auto component = std::make_shared<test::recording_component>();
  auto view = std::make_shared<button_view>(component);
  auto w = window_factory::get_instance("kv_icon").create_window({300, 200}, "Korvane - Test", nullptr);
  ASSERT_TRUE(view->open(w));
  w->begin_modal();
  const auto id = static_cast<xcb_window_t>(w->ns_window()->nativeHandle());

  VSTGUI::WindowSystem* system = VSTGUI::getWindowSystem();
  VSTGUI::SharedPointer<VSTGUI::NativeWindow> panel = system->createWindow(VSTGUI::CRect(100, 100, 220, 160));
  ASSERT_TRUE(panel);
  auto* panel_frame = new VSTGUI::CFrame(VSTGUI::CRect(0, 0, 120, 60), nullptr);
  ASSERT_TRUE(panel_frame->open(panel->contentView()));
  auto* failing = new failing_cancel_view(VSTGUI::CRect(0, 0, 120, 60));
  panel_frame->addView(failing);
  panel->makeKeyAndOrderFront();
  VSTGUI::ModalSession* panel_session = system->beginModalSessionForWindow(panel);
  const auto panel_id = static_cast<xcb_window_t>(panel->nativeHandle());

  test::x_client input(server.display());
  int passes = 0;
  bool pressed = false, closed = false;
  while (view->is_open() && passes < 400) {
    view->idle();
    ++passes;
    if (!pressed && input.viewable(panel_id)) {
      input.button_press(panel_id, 20, 20);
      pressed = true;
    } else if (failing->presses == 1 && !closed) {
      input.close_window(id);
      closed = true;
    }
  }
  EXPECT_TRUE(closed);
  EXPECT_FALSE(view->is_open());
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(std::count(logged.begin(), logged.end(), "Editor event failed: panel cancel failure"), 1);
  sys::set_log_sink({});
  system->endModalSession(panel_session);
  panel_frame->close();
  panel->close();
  panel = nullptr;
  w->end_modal();
  view->close();
  view.reset();
  w.reset();
  VSTGUI::getWindowSystem()->processPendingEvents();
}

TEST(EditorWindowOnX11, LosingTheDisplayEndsTheLoop) {
  auto server = std::make_unique<test::xvfb_server>("1024x768x24");
  ASSERT_TRUE(VSTGUI::useX11WindowSystemOn(server->display()));

  auto component = std::make_shared<test::recording_component>();
  auto view = std::make_shared<button_view>(component);
  auto w = window_factory::get_instance("kv_icon").create_window({300, 200}, "Korvane - Test", nullptr);
  ASSERT_TRUE(view->open(w));
  w->begin_modal();
  view->idle();
  ASSERT_TRUE(view->is_open());
  server.reset();  // the X server goes away under the editor
  int passes = 0;
  while (view->is_open() && passes < 200) {
    view->idle();
    ++passes;
  }
  EXPECT_FALSE(view->is_open());
  w->end_modal();
  view->close();
  view.reset();
  w.reset();
  EXPECT_EQ(VSTGUI::getWindowSystem(), nullptr);  // no display now, no windows left
}

// An X server that is no more than its greeting, on a display of its own: every client is
// let in with a set-up whose one screen names a root visual that none of its depths lists.
class visual_less_server {
 public:
  visual_less_server() {
    const std::optional<int> number = test::reserve_display_number();
    if (!number) return;
    // Made as an X server makes it, whatever the umask, when no server has made it yet.
    if (::mkdir("/tmp/.X11-unix", 01777) == 0) ::chmod("/tmp/.X11-unix", 01777);
    path_ = "/tmp/.X11-unix/X" + std::to_string(*number);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0)
      return;
    display_ = ":" + std::to_string(*number);
    serving_ = std::thread([this] { serve(); });
  }
  ~visual_less_server() {
    stop_ = true;
    if (serving_.joinable()) serving_.join();
    if (listener_ >= 0) ::close(listener_);
    if (!display_.empty()) ::unlink(path_.c_str());
  }
  visual_less_server(const visual_less_server&) = delete;
  visual_less_server& operator=(const visual_less_server&) = delete;

  // ":<n>"; empty when the server could not start.
  const std::string& display() const { return display_; }
  int clients() const { return clients_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      if (greet(client)) ++clients_;
      // What was sent stays readable for the client after the close.
      ::close(client);
    }
  }

  static bool read_all(int fd, std::uint8_t* to, std::size_t n) {
    for (std::size_t done = 0; done < n;) {
      const ssize_t got = ::read(fd, to + done, n - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += static_cast<std::size_t>(got);
    }
    return true;
  }

  // Reads the client's set-up request and answers it in the client's byte order.
  static bool greet(int fd) {
    std::uint8_t request[12];
    if (!read_all(fd, request, sizeof request)) return false;
    const bool big = request[0] == 'B';
    const auto field = [&](int at) {
      return big ? (request[at] << 8 | request[at + 1]) : (request[at] | request[at + 1] << 8);
    };
    const auto padded = [](std::size_t n) { return (n + 3) & ~std::size_t{3}; };
    std::vector<std::uint8_t> authorisation(padded(static_cast<std::size_t>(field(6))) +
                                            padded(static_cast<std::size_t>(field(8))));
    if (!read_all(fd, authorisation.data(), authorisation.size())) return false;

    std::vector<std::uint8_t> reply;
    const auto put = [&](std::uint32_t value, int bytes) {
      for (int i = 0; i < bytes; ++i) {
        const int shift = big ? 8 * (bytes - 1 - i) : 8 * i;
        reply.push_back(static_cast<std::uint8_t>(value >> shift));
      }
    };
    put(1, 1), put(0, 1), put(11, 2), put(0, 2), put(27, 2);  // success, protocol 11.0, 27 words follow
    put(1, 4), put(0x00400000, 4), put(0x001fffff, 4), put(0, 4);  // release, resource ids, motion buffer
    put(4, 2), put(65535, 2), put(1, 1), put(0, 1);                  // vendor length, request length, 1 screen, 0 formats
    put(0, 1), put(0, 1), put(32, 1), put(32, 1), put(8, 1), put(255, 1), put(0, 4);
    for (const char c : std::string("fake")) reply.push_back(static_cast<std::uint8_t>(c));
    // The screen: root 0x100, root visual 0x22, one depth of 24 that lists only visual 0x21.
    put(0x100, 4), put(0x20, 4), put(0xffffff, 4), put(0, 4), put(0, 4);
    put(640, 2), put(480, 2), put(169, 2), put(127, 2), put(1, 2), put(1, 2);
    put(0x22, 4), put(0, 1), put(0, 1), put(24, 1), put(1, 1);
    put(24, 1), put(0, 1), put(1, 2), put(0, 4);
    put(0x21, 4), put(4, 1), put(8, 1), put(256, 2), put(0xff0000, 4), put(0xff00, 4), put(0xff, 4), put(0, 4);
    for (std::size_t done = 0; done < reply.size();) {
      const ssize_t sent = ::write(fd, reply.data() + done, reply.size() - done);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) return false;
      done += static_cast<std::size_t>(sent);
    }
    return true;
  }

  std::string path_;
  std::string display_;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> clients_{0};
  std::thread serving_;
};

// A server whose root window has no visual that the toolkit could draw with: the user is
// told so in their language.
TEST(EditorWindowOnX11, AServerWithoutAVisualForItsRootWindowIsExplainedInBothLanguages) {
  visual_less_server server;
  ASSERT_FALSE(server.display().empty()) << "the stand-in server did not start";
  const test::scoped_env display("DISPLAY", server.display());
  VSTGUI::setWindowSystem(nullptr);
  window_factory& factory = window_factory::get_instance("kv_icon");
  auto w = factory.create_window({300, 200}, "Korvane - Test", nullptr);
  EXPECT_EQ(w->ns_window(), nullptr);
  EXPECT_GE(server.clients(), 1) << "the window system never asked the server";
  EXPECT_EQ(localize(language_english, factory.failure()),
            "the X display \"" + server.display() + "\" has no visual for its root window");
  EXPECT_EQ(localize(language_german, factory.failure()),
            "das X-Display \"" + server.display() + "\" hat kein Visual f\xC3\xBCr sein Wurzelfenster");
}

// The editor window is placed by the desktop's screen list and centred by the toolkit's; both
// must read the same monitors, or a modal editor jumps to another screen when it starts.
TEST(EditorWindowOnX11, PlacingAndCentringSeeTheSameMonitors) {
  test::xvfb_server server("1600x900x24");
  ASSERT_TRUE(VSTGUI::useX11WindowSystemOn(server.display()));
  VSTGUI::WindowSystem* system = VSTGUI::getWindowSystem();

  // Two monitors side by side on one 1600 x 900 screen, the right one primary.
  randr_desk desk(server.display());
  const auto outputs = desk.outputs();
  ASSERT_FALSE(outputs.empty());
  ASSERT_TRUE(desk.set_monitor("LEFT", 0, 0, 800, 900, false, outputs));
  ASSERT_TRUE(desk.set_monitor("RIGHT", 800, 0, 800, 900, true, {}));

  using sys::screen_rect;
  auto desktop = sys::x11_screens(server.display());
  const std::vector<screen_rect> listed = desktop->screens();
  std::vector<screen_rect> toolkit;
  for (const VSTGUI::CRect& r : system->screens())
    toolkit.push_back({r.left, r.top, r.getWidth(), r.getHeight()});
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(toolkit, listed);
  const screen_rect right{800, 0, 800, 900};
  EXPECT_EQ(desktop->main_screen(), right);
  EXPECT_EQ(toolkit.at(system->mainScreen()), right);

  auto w = window_factory::get_instance("kv_icon").create_window({300, 200}, "Korvane - Test", nullptr);
  ASSERT_NE(w->ns_window(), nullptr);
  const VSTGUI::CRect placed = w->ns_window()->frame();
  EXPECT_EQ(placed, VSTGUI::CRect(1050, 350, 1350, 550));  // centred on the primary monitor
  w->begin_modal();  // centres the window again, on the toolkit's screens
  EXPECT_EQ(w->ns_window()->frame(), placed);
  w->end_modal();
  w->close();
  w.reset();
  system->processPendingEvents();
}

}  // namespace
}  // namespace kv1
