/*
 * Answers whether the caller is the UI thread: a ui_thread_scope marks its constructing thread and
 * restores the earlier mark when destroyed, so scopes must nest; unmarked, the main thread counts.
 */
#include <kv1/sys/main_thread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace kv1::sys {

namespace {
// A default-constructed id means "no thread marked".
std::atomic<std::thread::id> ui_thread{};

// The main thread's kernel thread id equals the process id.
bool is_process_main_thread() { return ::syscall(SYS_gettid) == ::getpid(); }
}  // namespace

bool is_ui_thread() {
  const std::thread::id marked = ui_thread.load(std::memory_order_acquire);
  if (marked == std::thread::id()) return is_process_main_thread();
  return marked == std::this_thread::get_id();
}

ui_thread_scope::ui_thread_scope()
    : previous_(ui_thread.exchange(std::this_thread::get_id(), std::memory_order_acq_rel)) {}

ui_thread_scope::~ui_thread_scope() { ui_thread.store(previous_, std::memory_order_release); }

}  // namespace kv1::sys
