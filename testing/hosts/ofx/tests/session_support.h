// A window system without a display for the editor session tests: every window's content is
// a headless view that takes synthetic events, and the event pump, which the editor's loop
// runs on every pass, plays a script on the editor's thread, as a user's events would arrive.
#pragma once

#include <vstgui/lib/platform/headless.h>
#include <vstgui/lib/platform/nativewindow.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <stdexcept>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kv1::session {

class script_window : public VSTGUI::NativeWindow {
 public:
  explicit script_window(const VSTGUI::CRect& content)
      : content(content), view(static_cast<int>(content.getWidth()), static_cast<int>(content.getHeight())) {}
  bool isVisible() const override { return visible; }
  void orderOut() override { visible = false; }
  void close() override { visible = false; }
  void center() override { ++centred; }
  void setTitle(const std::string& t) override { title = t; }
  void makeKeyAndOrderFront() override { visible = true; }
  VSTGUI::NativeView* contentView() override { return &view; }
  VSTGUI::CRect frame() const override { return content; }
  // The title bar's close button.
  void user_closes() { visible = false; }

  VSTGUI::CRect content;
  VSTGUI::HeadlessView view;
  std::string title;
  bool visible = false;
  int centred = 0;
};

class script_window_system : public VSTGUI::WindowSystem {
 public:
  std::vector<VSTGUI::CRect> screens() override { return {VSTGUI::CRect(0, 0, 1920, 1080)}; }
  std::size_t mainScreen() override { return 0; }
  bool parentFrame(void*, VSTGUI::CRect&) override { return false; }
  VSTGUI::SharedPointer<VSTGUI::NativeWindow> createWindow(const VSTGUI::CRect& content) override {
    if (refuse) throw std::runtime_error("the window system is gone");
    auto* w = new script_window(content);
    windows.emplace_back(w, false);  // the reference of the creation
    return VSTGUI::SharedPointer<VSTGUI::NativeWindow>(w);
  }
  void addChildWindow(void* parent, VSTGUI::NativeWindow*) override { parents.push_back(parent); }
  void processPendingEvents() override {
    ++passes;
    if (on_pass) on_pass();
  }
  void sleepFor(double seconds) override {
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(seconds, 0.002)));
  }

  script_window* last() const {
    return windows.empty() ? nullptr : static_cast<script_window*>(windows.back().get());
  }

  std::vector<VSTGUI::SharedPointer<VSTGUI::NativeWindow>> windows;  // every window made
  std::vector<void*> parents;
  std::function<void()> on_pass;  // the editor's thread, on every pump of its events
  bool refuse = false;            // createWindow throws
  int passes = 0;
};

// Steps played one after the other, one call per pass of the editor's loop. A step returns
// true when it is done; the next one starts on a later pass. A step not done within the time
// limit fails the script, which then calls its `abort` (closing the editor) so that a broken
// editor never leaves a test waiting.
class ui_script {
 public:
  using clock = std::chrono::steady_clock;

  ui_script& then(std::string what, std::function<bool()> step) {
    steps.push_back({std::move(what), std::move(step)});
    return *this;
  }
  void pass() {
    if (steps.empty()) return;
    const auto now = clock::now();
    if (!started) {
      started = true;
      since = now;
    }
    if (steps.front().step()) {
      steps.pop_front();
      started = false;
    } else if (now - since > limit) {
      failure = "timed out: " + steps.front().what;
      steps.clear();
      if (abort) abort();
    }
  }
  bool done() const { return steps.empty(); }

  std::function<void()> abort;
  std::string failure;
  std::chrono::seconds limit{60};

 private:
  struct step_entry {
    std::string what;
    std::function<bool()> step;
  };
  std::deque<step_entry> steps;
  bool started = false;
  clock::time_point since;
};

}  // namespace kv1::session
