// Test doubles for the view base and window tests: a component that records the calls the
// view makes, a host with a chosen window, and a window system without a display.
#pragma once

#include <kv1/host.h>
#include <kv1/icomponent.h>
#include <kv1/parameter.h>
#include <kv1_test_inert_component.h>

#include <vstgui/lib/platform/nativewindow.h>

#include <functional>
#include <string>
#include <vector>

namespace kv1::test {

// The test sets `window`. get_host_window writes it out even when null and reports whether there
// is one.
class recording_host : public chost_v1 {
 public:
  using chost_v1::chost_v1;
  bool get_host_window(void** out) override {
    *out = window;
    return window != nullptr;
  }
  void* window = nullptr;
};

// Parameters are real continuous parameters; everything the view calls is recorded.
class recording_component : public inert_component {
 public:
  // Every undo-related call the view makes, in order, as strings the tests compare.
  std::vector<std::string> calls;
  std::vector<std::shared_ptr<iparameter_v1>> parameters;

  std::string get_name() override { return "Test"; }
  std::string get_vendor() override { return "Korvane"; }
  std::string get_com_identifier() override { return "com.korvane.test"; }
  version get_version() override { return {1, 0, 0, 0}; }
  std::shared_ptr<ihost_v1> get_host() override { return host; }
  void initialize(std::shared_ptr<ihost_v1> h) override { host = std::move(h); }
  bool set_state(std::vector<u8>&, bool) override { return true; }
  void save_cancel_state() override { calls.push_back("save_cancel_state"); }
  // Records which way `push` was given and always returns 0.
  int save_state(bool push) override {
    calls.push_back(push ? "save_state(true)" : "save_state(false)");
    return 0;
  }
  void flush_state_stack() override { calls.push_back("flush_state_stack"); }
  int get_parameter_count() override { return static_cast<int>(parameters.size()); }
  std::shared_ptr<iparameter_v1> get_parameter(int index) override {
    // An out-of-range index, negative included, gives null rather than indexing the vector.
    return index >= 0 && index < get_parameter_count() ? parameters[static_cast<std::size_t>(index)]
                                                       : nullptr;
  }
  std::shared_ptr<iparameter_v1> get_parameter(uid id) override {
    // Linear search by uid: the first match wins, and null comes back when none matches.
    for (auto& p : parameters)
      if (p->get_uid() == id) return p;
    return nullptr;
  }
  // Lookup by name goes through uid(name), so it finds the parameter whose uid equals that name's
  // uid.
  std::shared_ptr<iparameter_v1> get_parameter(std::string name) override { return get_parameter(uid(name)); }
  std::shared_ptr<iview_v1> get_view() override { return view; }
  void process_pixel(std::int64_t, std::int64_t, const argb_float& in, argb_float& out) override { out = in; }

  // Each parameter is continuous from 0 to 1 and starts at 0.5. It receives the component through
  // shared_from_this, so the component must already be owned by a shared_ptr when this is called.
  void add_parameter(const std::string& name) {
    parameters.push_back(std::make_shared<cparameter_continuous_v1>(
        std::static_pointer_cast<icomponent_v1>(shared_from_this()), name, 0.f, 1.f, 0.5f));
  }
};

// A window of the fake window system: visible while shown, records what it was asked.
class fake_window : public VSTGUI::NativeWindow, public VSTGUI::NativeView {
 public:
  // `log` points into the window system's log, which must outlive this window.
  explicit fake_window(const VSTGUI::CRect& initial_rect, std::vector<std::string>* event_log)
      : rect(initial_rect), log(event_log) {}
  // Recording "released" on destruction lets tests see when the last reference went away.
  ~fake_window() override { log->push_back("released"); }
  bool isVisible() const override { return visible; }
  // orderOut and close both hide the window and log their own name. userCloses hides it without
  // logging, so tests can tell a user-closed window from one the code put away.
  void orderOut() override {
    visible = false;
    log->push_back("orderOut");
  }
  void close() override {
    visible = false;
    log->push_back("close");
  }
  void center() override { log->push_back("center"); }
  void setTitle(const std::string& t) override { title = t; }
  void makeKeyAndOrderFront() override { visible = true; }
  // The window is its own content view, so content_view() can be compared with
  // fake_window_system::last.
  VSTGUI::NativeView* contentView() override { return this; }
  VSTGUI::CRect frame() const override { return rect; }
  VSTGUI::SharedPointer<VSTGUI::IPlatformFrame> createPlatformFrame(VSTGUI::IPlatformFrameCallback*,
                                                                    const VSTGUI::CRect&) override {
    // No platform frame is made.
    return {};
  }
  // What the user's close button does.
  void userCloses() { visible = false; }

  VSTGUI::CRect rect;
  std::string title;
  bool visible = false;
  std::vector<std::string>* log;
};

class fake_window_system : public VSTGUI::WindowSystem {
 public:
  std::vector<VSTGUI::CRect> screens() override { return {}; }
  std::size_t mainScreen() override { return 0; }
  bool parentFrame(void*, VSTGUI::CRect&) override { return false; }
  VSTGUI::SharedPointer<VSTGUI::NativeWindow> createWindow(const VSTGUI::CRect& content) override {
    // Every request is recorded with its content rect, refused or not. With `refuse` set, the
    // result is empty.
    created.push_back(content);
    if (refuse) return {};
    last = new fake_window(content, &log);
    // The false adopts the new object's initial reference instead of adding one. The SharedPointer
    // is the only owner, and `last` is a plain pointer that release does not clear.
    return VSTGUI::SharedPointer<VSTGUI::NativeWindow>(last, false);
  }
  void addChildWindow(void* parent, VSTGUI::NativeWindow*) override { child_of.push_back(parent); }
  void processPendingEvents() override {
    ++event_passes;
    // Counts each pass. on_events lets a test run code, or throw, inside a pass.
    if (on_events) on_events();
  }
  // Records requested sleeps instead of waiting, so pacing is checked without delay.
  void sleepFor(double seconds) override { sleeps.push_back(seconds); }

  std::vector<VSTGUI::CRect> created;
  std::vector<void*> child_of;
  std::vector<double> sleeps;
  std::vector<std::string> log;
  std::function<void()> on_events;
  fake_window* last = nullptr;
  int event_passes = 0;
  bool refuse = false;
};

}  // namespace kv1::test
