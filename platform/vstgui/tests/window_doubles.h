// Stand-ins for a window system's parts in tests that need no windows of their own: a window
// that only remembers whether it is shown, and a window system without screens or windows
// whose passes do nothing. Tests derive from them to record what they look at.
#pragma once

#include <vstgui/lib/platform/nativewindow.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VSTGUI {

class ShownOnlyWindow : public NativeWindow {
 public:
  explicit ShownOnlyWindow(uintptr_t handle = 0) : handle(handle) {}
  bool isVisible() const override { return visible; }
  void orderOut() override { visible = false; }
  void close() override { visible = false; }
  void center() override {}
  void setTitle(const std::string&) override {}
  void makeKeyAndOrderFront() override { visible = true; }
  NativeView* contentView() override { return nullptr; }
  CRect frame() const override { return {}; }
  uintptr_t nativeHandle() const override { return handle; }

  uintptr_t handle;
  bool visible = true;
};

class NoWindowSystem : public WindowSystem {
 public:
  std::vector<CRect> screens() override { return {}; }
  std::size_t mainScreen() override { return 0; }
  bool parentFrame(void*, CRect&) override { return false; }
  SharedPointer<NativeWindow> createWindow(const CRect&) override { return {}; }
  void addChildWindow(void*, NativeWindow*) override {}
  void processPendingEvents() override {}
  void sleepFor(double) override {}
};

}  // namespace VSTGUI
