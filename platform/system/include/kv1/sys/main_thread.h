// NSThread isMainThread. A plug-in on Linux has no main queue of its own: the editor's UI
// runs on the thread that opens it (a host's dialog or render thread). That thread marks
// itself with a ui_thread_scope for the length of the editor session; while none is marked,
// the UI thread is the process's main thread.
#pragma once

#include <thread>

namespace kv1::sys {

// True on the marked UI thread, or on the process's main thread while none is marked.
bool is_ui_thread();

// Marks the calling thread as the UI thread until the scope ends; the previous mark comes
// back then. Scopes nest on one thread; create and destroy them on the same thread.
class ui_thread_scope {
 public:
  ui_thread_scope();
  ~ui_thread_scope();
  ui_thread_scope(const ui_thread_scope&) = delete;
  ui_thread_scope& operator=(const ui_thread_scope&) = delete;

 private:
  std::thread::id previous_;
};

}  // namespace kv1::sys
