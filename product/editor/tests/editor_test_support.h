// The editor view with a real product component, opened in a window of a window system
// without a display: each window's content is a headless view that draws into an image and
// takes synthetic events. Alerts, file dialogs and the settings store are scripted or kept in
// a temporary folder.
#pragma once

#include <kv1/host.h>
#include <kv1/sys/alert.h>
#include <kv1/sys/screens.h>
#include <kv1/tavrin.h>
#include <kv1/tavrin_ui.h>
#include <kv1/toolbar.h>
#include <kv1/window.h>

#include <vstgui/lib/cfileselector.h>
#include <vstgui/lib/cframe.h>
#include <vstgui/lib/platform/headless.h>
#include <vstgui/lib/platform/nativewindow.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kv1::test {

// A visible window whose content view draws into an image of scale pixels per point (2 for a
// high-resolution display).
class headless_window : public VSTGUI::NativeWindow {
 public:
  explicit headless_window(const VSTGUI::CRect& content, double scale = 1.0)
      : content(content),
        view(static_cast<int>(content.getWidth()), static_cast<int>(content.getHeight()), scale) {}
  bool isVisible() const override { return visible; }
  void orderOut() override { visible = false; }
  void close() override { visible = false; }
  void center() override {}
  void setTitle(const std::string& t) override { title = t; }
  void makeKeyAndOrderFront() override { visible = true; }
  VSTGUI::NativeView* contentView() override { return &view; }
  VSTGUI::CRect frame() const override { return content; }

  VSTGUI::CRect content;
  VSTGUI::HeadlessView view;
  std::string title;
  bool visible = false;
};

class headless_window_system : public VSTGUI::WindowSystem {
 public:
  std::vector<VSTGUI::CRect> screens() override { return {VSTGUI::CRect(0, 0, 1920, 1080)}; }
  std::size_t mainScreen() override { return 0; }
  bool parentFrame(void*, VSTGUI::CRect&) override { return false; }
  VSTGUI::SharedPointer<VSTGUI::NativeWindow> createWindow(const VSTGUI::CRect& content) override {
    last = new headless_window(content, scale);
    return VSTGUI::SharedPointer<VSTGUI::NativeWindow>(last, false);
  }
  void addChildWindow(void*, VSTGUI::NativeWindow*) override {}
  void processPendingEvents() override { ++passes; }
  void sleepFor(double) override {}

  headless_window* last = nullptr;
  int passes = 0;
  double scale = 1.0;  // pixels per point of the windows made from now on
};

// A host of a chosen type and language that counts render requests.
class editor_host : public chost_v1 {
 public:
  using chost_v1::chost_v1;
  host_type get_type() override { return type; }
  language_id get_language() override { return language; }
  bool schedule_render() override {
    ++render_requests;
    return chost_v1::schedule_render();
  }
  void notify(event e) override {
    if (e.type == event_param_changed) changed.push_back(e.id);
    chost_v1::notify(e);
  }
  host_type type = 1;
  language_id language = language_english;
  int render_requests = 0;
  std::vector<uid> changed;  // parameters changed inside the plug-in, in order
};

// The settings store and the home folder (with the preset folder that every opened editor
// lists) live in a temporary folder for the whole test program: the first use of the
// utilities reads both from the environment.
struct settings_folder {
  settings_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kv1-editor-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
      path = pattern;
      ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
      ::setenv("HOME", path.c_str(), 1);
    }
  }
  ~settings_folder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

// One screen of sw x sh points, all of it free for windows.
inline void use_one_screen(double sw, double sh) {
  sys::set_screen_source(std::make_shared<sys::fake_screen_source>(
      sys::screen_rect{0, 0, sw, sh}, std::vector<sys::screen_rect>{{0, 0, sw, sh}}));
}

// Opens the component's editor view in a window of the current window system, made as the
// adapters make it (the product's icon and title); says which step failed.
inline ::testing::AssertionResult open_editor(tavrin& component, std::shared_ptr<tavrin_ui>& view,
                                              std::shared_ptr<window>& w) {
  view = std::dynamic_pointer_cast<tavrin_ui>(component.create_view());
  if (!view) return ::testing::AssertionFailure() << "the component made no editor view";
  w = window_factory::get_instance("kv_icon").create_window(view->get_rect(), "Korvane - Tavrin", nullptr);
  if (!w || !w->content_view()) return ::testing::AssertionFailure() << "the window has no content view";
  if (!view->open(w)) return ::testing::AssertionFailure() << "the view did not open in the window";
  if (!view->frame) return ::testing::AssertionFailure() << "the view opened without a frame";
  return ::testing::AssertionSuccess();
}

// Closes the editor view, if any, and lets it and its window go.
inline void close_editor(std::shared_ptr<tavrin_ui>& view, std::shared_ptr<window>& w) {
  if (view) view->close();
  view.reset();
  w.reset();
}

// What an editor test puts around the editor: a headless window system, the editor's
// artwork, a scripted file chooser and one screen of sw x sh points. remove_desktop() takes them away
// again, and any alert responder the test set.
struct headless_desktop {
  headless_window_system system;
  VSTGUI::ScriptedFileSelector files;

  void install_desktop(double sw, double sh) {
    VSTGUI::setWindowSystem(&system);
    VSTGUI::setResourceFolder(TAVRIN_ARTWORK_DIR);
    VSTGUI::setFileSelectorBackend(&files);
    use_one_screen(sw, sh);
  }
  void remove_desktop() {
    sys::set_alert_responder({});
    VSTGUI::setFileSelectorBackend(nullptr);
    sys::set_screen_source(nullptr);
    VSTGUI::setWindowSystem(nullptr);
  }
};

// The product component and its host for a test fixture, and the component's editor view
// and window while open.
template <class Component = tavrin>
struct hosted_editor {
  std::shared_ptr<Component> component = std::make_shared<Component>();
  std::shared_ptr<editor_host> host = std::make_shared<editor_host>(component);
  std::shared_ptr<tavrin_ui> view;
  std::shared_ptr<window> w;

  // Hosts the component and registers the product's editor view.
  void start_component() {
    component->initialize(host);
    register_tavrin_ui();
  }
  // Closes the editor, if open, and ends the component.
  void stop_component() {
    close_editor(view, w);
    if (component) component->terminate();
  }
};

// The editor's toolbar among the frame's views; null when there is none.
inline CKVPluginToolbar* toolbar_of(VSTGUI::CFrame* frame) {
  for (uint32_t i = 0; i < frame->getNbViews(); ++i)
    if (auto* t = dynamic_cast<CKVPluginToolbar*>(frame->getView(i))) return t;
  return nullptr;
}

inline std::string lut_fixture(const std::string& name) {
  return std::string(TAVRIN_SOURCE_DIR) + "/testing/data/luts/" + name;
}

}  // namespace kv1::test
