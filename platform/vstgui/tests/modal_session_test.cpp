// Modal sessions of a window system nest: the innermost session's window takes the input
// and is the key window, whatever order the sessions end in.
#include <vstgui/lib/platform/nativewindow.h>

#include "window_doubles.h"

#include <gtest/gtest.h>

#include <vector>

namespace VSTGUI {
namespace {

using Window = ShownOnlyWindow;

// Records which window the sessions make modal.
class System : public NoWindowSystem {
 public:
  void setModalWindow(NativeWindow* window) override { modal.push_back(window); }
  std::vector<NativeWindow*> modal;
};

TEST(ModalSession, SessionsNestAndEndInAnyOrder) {
  System system;
  auto editor = makeOwned<Window>(), alert = makeOwned<Window>(), chooser = makeOwned<Window>();
  EXPECT_EQ(system.keyWindow(), nullptr);
  ModalSession* outer = system.beginModalSessionForWindow(editor);
  EXPECT_EQ(system.keyWindow(), editor.get());
  ModalSession* middle = system.beginModalSessionForWindow(alert);
  ModalSession* inner = system.beginModalSessionForWindow(chooser);
  EXPECT_EQ(system.keyWindow(), chooser.get());
  // The alert's session ends first: the chooser keeps the input.
  system.endModalSession(middle);
  EXPECT_EQ(system.keyWindow(), chooser.get());
  system.endModalSession(inner);
  EXPECT_EQ(system.keyWindow(), editor.get());
  // A hidden window is no key window, yet its session still holds the input.
  editor->orderOut();
  EXPECT_EQ(system.keyWindow(), nullptr);
  system.endModalSession(outer);
  EXPECT_EQ(system.modal, (std::vector<NativeWindow*>{editor, alert, chooser, chooser, editor, nullptr}));
}

TEST(ModalSession, EachSystemHasItsOwnNesting) {
  System one, two;
  auto a = makeOwned<Window>(), b = makeOwned<Window>();
  ModalSession* first = one.beginModalSessionForWindow(a);
  ModalSession* second = two.beginModalSessionForWindow(b);
  EXPECT_EQ(one.keyWindow(), a.get());
  EXPECT_EQ(two.keyWindow(), b.get());
  // Deleting a session (as a window without its system does) leaves the nesting too.
  delete first;
  EXPECT_EQ(one.keyWindow(), nullptr);
  EXPECT_EQ(one.modal.back(), nullptr);
  two.endModalSession(second);
  EXPECT_EQ(two.keyWindow(), nullptr);
}

TEST(ModalSession, StopAndAbortEndTheRun) {
  System system;
  auto w = makeOwned<Window>();
  ModalSession* session = system.beginModalSessionForWindow(w);
  EXPECT_EQ(system.runModalSession(session), WindowSystem::kModalResponseContinue);
  system.stopModal(session);
  EXPECT_EQ(system.runModalSession(session), WindowSystem::kModalResponseStop);
  system.abortModal(session);
  EXPECT_EQ(system.runModalSession(session), WindowSystem::kModalResponseAbort);
  system.endModalSession(session);
  EXPECT_EQ(system.runModalSession(nullptr), WindowSystem::kModalResponseAbort);
}

}  // namespace
}  // namespace VSTGUI
