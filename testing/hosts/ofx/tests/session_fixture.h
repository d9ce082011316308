// Shared set-up of the editor session tests: the adapter in this process with the product
// behind it (session_product.h), loaded and described through the simulated host, and
// helpers for instances, their components and what was written back.
#pragma once

#include "ofx_globals.h"
#include "ofx_registry.h"
#include "session_product.h"

#include <kv1/sys/alert.h>
#include <kv1/tavrin_ui.h>

#include <ofxtest/bundle.h>
#include <ofxtest/host.h>

#include <vstgui/lib/cbitmap.h>

#include <gtest/gtest.h>

#include <kv1_test_env.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" OfxPlugin* OfxGetPlugin(int nth);

namespace kv1::session {

// A float RGBA frame of w × h with a little of everything in it.
inline std::shared_ptr<ofxtest::image_spec> float_frame(int w, int h) {
  auto img = ofxtest::make_image(32, {0, 0, w, h});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      img->set_channel(x, y, 0, (x % 100) / 100.0);
      img->set_channel(x, y, 1, 0.5);
      img->set_channel(x, y, 2, (y % 10) / 10.0);
      img->set_channel(x, y, 3, 1.0);
    }
  return img;
}

// A step of a ui_script (or a wait of the test) that is done once `d` has passed since its
// first call.
inline std::function<bool()> wait_for(std::chrono::milliseconds d) {
  auto since = std::make_shared<std::chrono::steady_clock::time_point>();
  return [d, since] {
    const auto now = std::chrono::steady_clock::now();
    if (*since == std::chrono::steady_clock::time_point()) *since = now;
    return now - *since >= d;
  };
}

class session_base : public ::testing::Test {
 public:
  static std::shared_ptr<tavrin> component_of(ofxtest::effect& inst) {
    auto entry = gTokenMap.find(inst.props.get_pointer(kOfxPropInstanceData));
    return entry ? std::dynamic_pointer_cast<tavrin>(entry->component) : nullptr;
  }
  // Editor's thread only.
  static std::shared_ptr<tavrin_ui> view_of(ofxtest::effect& inst) {
    auto c = component_of(inst);
    return c ? std::dynamic_pointer_cast<tavrin_ui>(c->get_view()) : nullptr;
  }

 protected:
  // DISPLAY for the test ("" unsets it); the previous value comes back at the end.
  void use_display(const std::string& display) {
    display_env.emplace("DISPLAY", display.empty() ? std::nullopt : std::optional<std::string>(display));
  }
  // Loads and describes the plug-in of this process.
  void start_plugin() {
    VSTGUI::setResourceFolder(TAVRIN_ARTWORK_DIR);
    sys::set_alert_responder([this](const sys::alert_request& r) {
      alerts.push_back(r);
      return true;
    });
    probe().reset();
    OfxPlugin* plugin = OfxGetPlugin(0);
    ASSERT_NE(plugin, nullptr);
    s = std::make_unique<ofxtest::plugin_driver>(h, plugin);
    descriptor = h.make_descriptor();
    ASSERT_EQ(s->load_and_describe(*descriptor), kOfxStatOK);
    ofxtest::clear_log();
  }
  void TearDown() override {
    probe().reset();
    sys::set_alert_responder({});
    display_env.reset();
  }

  std::unique_ptr<ofxtest::effect> instance(int w, int height) {
    auto inst = h.make_instance(*descriptor);
    EXPECT_EQ(s->create(*inst), kOfxStatOK);
    inst->find_clip("Source")->pixels = float_frame(w, height);
    inst->find_clip("Output")->pixels = float_frame(w, height);
    return inst;
  }
  // "Open GUI", then the render of the source's bounds that runs the editor.
  OfxStatus open_editor(ofxtest::effect& inst) {
    EXPECT_EQ(s->instance_changed(inst, "Open GUI"), kOfxStatOK);
    const OfxRectI bounds = inst.find_clip("Source")->pixels->bounds;
    return s->render(inst, 0.0, bounds);
  }
  std::vector<ofxtest::param_write> writes_of(const std::string& name) {
    std::vector<ofxtest::param_write> found;
    for (auto& w : h.writes())
      if (w.name == name) found.push_back(w);
    return found;
  }

  ofxtest::host h;
  std::unique_ptr<ofxtest::plugin_driver> s;
  std::unique_ptr<ofxtest::effect> descriptor;
  std::vector<sys::alert_request> alerts;

 private:
  std::optional<kv1::test::scoped_env> display_env;
};

}  // namespace kv1::session
