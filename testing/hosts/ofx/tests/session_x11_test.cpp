// The editor session in real X11 windows on a private Xvfb server. The render that runs the
// editor is the host's render thread; the test plays the user from its own thread with its
// own connection: the pointer and its button through the XTEST extension, the window
// manager's part (the active window, the close button) with plain requests.
#include "ofx_state_codec.h"
#include "session_fixture.h"

#include <kv1/parameter.h>
#include <kv1/widgets.h>
#include <kv1_xvfb.h>

#include <vstgui/lib/cframe.h>
#include <vstgui/lib/platform/nativewindow.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace kv1 {
namespace {

using namespace std::chrono_literals;
using session::probe;
using VSTGUI::CPoint;

// The test's own client of the X server: the user's pointer and the window manager.
class x_client {
 public:
  explicit x_client(const std::string& display) : c(xcb_connect(display.c_str(), nullptr)) {
    root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  }
  ~x_client() { xcb_disconnect(c); }
  x_client(const x_client&) = delete;
  x_client& operator=(const x_client&) = delete;

  bool has_xtest() {
    auto* r = xcb_test_get_version_reply(c, xcb_test_get_version(c, 2, 2), nullptr);
    const bool ok = r != nullptr;
    free(r);
    return ok;
  }
  xcb_atom_t atom(const char* name) {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                                    nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    free(r);
    return a;
  }
  void sync() { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

  // A mapped top-level window, named active on the root as a window manager does.
  xcb_window_t make_active_window() {
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 100, 100, 800, 600, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(c, w);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1, &w);
    sync();
    return w;
  }
  std::string name_of(xcb_window_t w) {
    auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 256), nullptr);
    std::string name;
    if (r) name.assign(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    free(r);
    return name;
  }
  bool viewable(xcb_window_t w) {
    auto* r = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool ok = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    free(r);
    return ok;
  }
  // The viewable top-level window with this name.
  std::optional<xcb_window_t> find(const std::string& name) {
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    std::optional<xcb_window_t> found;
    if (tree) {
      const xcb_window_t* kids = xcb_query_tree_children(tree);
      for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        if (name_of(kids[i]) == name && viewable(kids[i])) found = kids[i];
      free(tree);
    }
    return found;
  }
  xcb_window_t transient_for(xcb_window_t w) {
    auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
                                     nullptr);
    xcb_window_t parent = XCB_WINDOW_NONE;
    if (r && xcb_get_property_value_length(r) == 4) std::memcpy(&parent, xcb_get_property_value(r), 4);
    free(r);
    return parent;
  }
  CPoint origin(xcb_window_t w) {
    auto* r = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
    const CPoint p = r ? CPoint(r->dst_x, r->dst_y) : CPoint();
    free(r);
    return p;
  }
  void move(const CPoint& p) {
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<std::int16_t>(p.x),
                        static_cast<std::int16_t>(p.y), 0);
    sync();
  }
  void button(bool down) {
    xcb_test_fake_input(c, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
    sync();
  }
  // The title bar's close button, as a window manager passes it on.
  void close(xcb_window_t w) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = w;
    e.type = atom("WM_PROTOCOLS");
    e.data.data32[0] = atom("WM_DELETE_WINDOW");
    e.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    sync();
  }

  xcb_connection_t* c;
  xcb_window_t root = 0;
};

// Waits (up to a minute: a loaded machine is slow) until done() holds.
bool eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// What the test sees of the editor, sampled on the editor's thread on every pass.
struct editor_sample {
  std::mutex mutex;
  bool open = false;
  CPoint grip;  // the LUT 1 intensity handle's centre, in window coordinates
  bool editing = false;

  void take(tavrin& c) {
    auto v = std::dynamic_pointer_cast<tavrin_ui>(c.get_view());
    std::lock_guard lock(mutex);
    open = v && v->frame && v->intensity_sliders[0] != nullptr;
    if (!open) return;
    CPoint p = v->intensity_sliders[0]->getHandleRect().getCenter();
    v->intensity_sliders[0]->localToFrame(p);
    grip = p;
    editing = v->is_editing();
  }
  template <class F>
  auto read(F&& f) {
    std::lock_guard lock(mutex);
    return f(*this);
  }
};

struct EditorOnX11 : session::session_base {
  test::xvfb_server server{"1920x1080x24"};
  std::unique_ptr<x_client> x;
  editor_sample sample;

  void SetUp() override {
    ASSERT_TRUE(server.running()) << "Xvfb did not start";
    use_display(server.display());
    VSTGUI::setWindowSystem(nullptr);
    x = std::make_unique<x_client>(server.display());
    start_plugin();
    probe().on_idle = [this](tavrin& c) { sample.take(c); };
  }
  void TearDown() override {
    x.reset();
    session_base::TearDown();
  }
};

TEST_F(EditorOnX11, RealPointerDragsASliderAndTheCloseButtonEndsTheSession) {
  ASSERT_TRUE(x->has_xtest());
  probe().delay_ms = 150;  // editing previews half as long
  const xcb_window_t host_window = x->make_active_window();
  auto inst = instance(3840, 24);
  const preview_size full{3840, 24}, editing{1920, 12};

  OfxStatus status = kOfxStatErrUnknown;
  std::thread render([&] { status = open_editor(*inst); });
  std::optional<xcb_window_t> editor;
  const bool opened = eventually([&] { return (editor = x->find("Korvane - Tavrin")).has_value(); }) &&
                      eventually([&] { return !probe().shown().empty(); }) &&
                      eventually([&] { return sample.read([](auto& s) { return s.open; }); });
  if (!opened) {
    if (editor) x->close(*editor);
    render.join();
    FAIL() << "the editor did not open with a preview";
  }
  EXPECT_EQ(x->transient_for(*editor), host_window);

  const CPoint grip = x->origin(*editor) + sample.read([](auto& s) { return s.grip; });
  const std::size_t pressed_at = probe().rendered().size();
  x->move(grip);
  x->button(true);
  EXPECT_TRUE(eventually([&] { return sample.read([](auto& s) { return s.editing; }); }));
  for (int i = 1; i <= 3; ++i) {
    const std::size_t shown = probe().shown().size();
    x->move(grip + CPoint(-40.0 * i, 0));
    EXPECT_TRUE(eventually([&] { return probe().shown().size() > shown; })) << "move " << i;
  }
  const std::size_t released_at = probe().rendered().size();
  const std::size_t shown_at_release = probe().shown().size();
  x->button(false);
  EXPECT_TRUE(eventually([&] { return !sample.read([](auto& s) { return s.editing; }); }));
  EXPECT_TRUE(eventually([&] {
    const auto shown = probe().shown();
    return shown.size() > shown_at_release && shown.back() == full;
  }));
  x->close(*editor);
  render.join();
  ASSERT_EQ(status, kOfxStatOK);
  EXPECT_FALSE(x->find("Korvane - Tavrin").has_value());

  const auto rendered = probe().rendered();
  ASSERT_GE(released_at - pressed_at, 3u);
  for (std::size_t i = pressed_at; i < released_at; ++i) EXPECT_EQ(rendered[i], editing) << i;
  EXPECT_EQ(rendered.back(), full);

  auto component = session_base::component_of(*inst);
  const float intensity =
      std::dynamic_pointer_cast<cparameter_continuous_v1>(component->get_parameter("LUT 1 Intensity"))->get_value();
  EXPECT_LT(intensity, 100.0f);
  const auto written = writes_of("LUT 1 Intensity");
  ASSERT_EQ(written.size(), 1u);
  EXPECT_FLOAT_EQ(static_cast<float>(written[0].values.at(0)), intensity);
  const auto state = writes_of("binaryStateParam");
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(state[0].text, encode_state(component->get_state()));
  s->destroy(*inst);
}

TEST_F(EditorOnX11, WithoutAnActiveWindowTheEditorIsTopLevelOnThePrimaryScreen) {
  auto inst = instance(64, 32);
  OfxStatus status = kOfxStatErrUnknown;
  std::thread render([&] { status = open_editor(*inst); });
  std::optional<xcb_window_t> editor;
  const bool opened = eventually([&] { return (editor = x->find("Korvane - Tavrin")).has_value(); }) &&
                      eventually([&] { return !probe().shown().empty(); });
  if (editor) {
    EXPECT_EQ(x->transient_for(*editor), static_cast<xcb_window_t>(XCB_WINDOW_NONE));
    // 1728 × 923 centred on 1920 × 1080.
    EXPECT_EQ(x->origin(*editor), CPoint(96, 79));
    x->close(*editor);
  }
  render.join();
  ASSERT_TRUE(opened);
  EXPECT_EQ(status, kOfxStatOK);
  EXPECT_TRUE(ofxtest::log_contains("No parent window handle."));
  EXPECT_EQ(writes_of("binaryStateParam").size(), 1u);
  s->destroy(*inst);
}

}  // namespace
}  // namespace kv1
