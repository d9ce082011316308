// The built bundle's editor on a private X server: "Open GUI", a render on the host's render
// thread that shows the editor window with its live preview, the window's close button, and
// the change the editor made (the bypass switched off) written back with the state.
#include "fixture.h"
#include "x_connections.h"

#include <kv1/host.h>
#include <kv1/parameter.h>
#include <kv1/tavrin.h>
#include <kv1_test_env.h>
#include <kv1_x_client.h>
#include <kv1_xvfb.h>

#include <optional>
#include <thread>

namespace ofxtest {
namespace {

using kv1::test::eventually;
using kv1::test::x_client;

TEST_F(BundleTest, OpenGuiShowsTheEditorOnTheDisplayAndWritesItsChangesBack) {
  kv1::test::xvfb_server server("1920x1080x24");
  ASSERT_TRUE(server.running()) << "Xvfb did not start";
  // The test's server until the render has ended; the previous DISPLAY comes back then, or on
  // any early return.
  std::optional<kv1::test::scoped_env> display(std::in_place, "DISPLAY", server.display());
  x_client x(server.display());

  load_and_describe();
  auto inst = create_instance();
  inst->params.find("Global Bypass")->value = {1};
  inst->find_clip("Source")->pixels = make_image(32, {0, 0, 320, 180});
  inst->find_clip("Output")->pixels = make_image(32, {0, 0, 320, 180});
  ASSERT_EQ(s->instance_changed(*inst, "Open GUI"), kOfxStatOK);

  OfxStatus status = kOfxStatErrUnknown;
  std::thread render([&] { status = s->render(*inst, 3.0, {0, 0, 320, 180}); });
  std::optional<xcb_window_t> editor;
  const bool opened = eventually([&] { return (editor = x.find("Korvane - Tavrin")).has_value(); }) &&
                      eventually([&] { return log_contains("even render."); });
  if (editor) x.close_window(*editor);
  render.join();
  display.reset();
  ASSERT_TRUE(opened) << "no editor window with a preview";
  EXPECT_EQ(status, kOfxStatOK);
  EXPECT_TRUE(log_contains("GUI window: begin modal."));
  // Unmapped by the editor's own connection: the server may answer this client first.
  EXPECT_TRUE(eventually([&] { return !x.find("Korvane - Tavrin").has_value(); }));

  const auto writes = h.writes();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].name, "Global Bypass");
  EXPECT_EQ(writes[0].values, std::vector<double>{0});
  EXPECT_EQ(inst->params.find("Global Bypass")->value, std::vector<double>{0});
  EXPECT_EQ(writes[1].name, "binaryStateParam");
  auto restored = std::make_shared<kv1::tavrin>();
  restored->initialize(std::make_shared<kv1::chost_v1>(restored));
  auto bytes = unbase64(writes[1].text);
  ASSERT_TRUE(restored->set_state(bytes, true));
  EXPECT_FALSE(std::dynamic_pointer_cast<kv1::cparameter_boolean_v1>(restored->get_parameter("Global Bypass"))
                   ->get_value());
  EXPECT_EQ(h.images_fetched(), h.images_released());
  s->destroy(*inst);
}

// One editor session talks to the display over one connection: the look-up of the host's
// window, the screens and the editor's window all go over the session's own.
TEST_F(BundleTest, AnEditorSessionOpensOneConnectionToTheDisplay) {
  kv1::test::xvfb_server server("1920x1080x24");
  ASSERT_TRUE(server.running()) << "Xvfb did not start";
  std::optional<kv1::test::scoped_env> display(std::in_place, "DISPLAY", server.display());
  x_client x(server.display());

  load_and_describe();
  auto inst = create_instance();
  inst->find_clip("Source")->pixels = make_image(32, {0, 0, 64, 36});
  inst->find_clip("Output")->pixels = make_image(32, {0, 0, 64, 36});
  ASSERT_EQ(s->instance_changed(*inst, "Open GUI"), kOfxStatOK);

  const int before = x_connections_to(server.display());
  OfxStatus status = kOfxStatErrUnknown;
  std::thread render([&] { status = s->render(*inst, 3.0, {0, 0, 64, 36}); });
  std::optional<xcb_window_t> editor;
  const bool opened = eventually([&] { return (editor = x.find("Korvane - Tavrin")).has_value(); }) &&
                      eventually([&] { return log_contains("even render."); });
  if (editor) x.close_window(*editor);
  render.join();
  const int opened_connections = x_connections_to(server.display()) - before;
  display.reset();
  ASSERT_TRUE(opened) << "no editor window with a preview";
  EXPECT_EQ(status, kOfxStatOK);
  EXPECT_TRUE(log_contains("No parent window handle."));
  EXPECT_EQ(opened_connections, 1);
  s->destroy(*inst);
}

}  // namespace
}  // namespace ofxtest
