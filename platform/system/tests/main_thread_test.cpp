/*
 * is_ui_thread answers true on the process main thread until a ui_thread_scope marks another
 * thread. The mark lasts as long as the scope object does.
 */
#include <gtest/gtest.h>
#include <kv1/sys/main_thread.h>

#include <thread>

namespace {

// answer starts true, so a false result can only come from the call made on the new thread.
bool on_other_thread() {
  bool answer = true;
  std::thread([&] { answer = kv1::sys::is_ui_thread(); }).join();
  return answer;
}

TEST(MainThread, WithoutMarkTheProcessMainThreadIsTheUiThread) {
  EXPECT_TRUE(kv1::sys::is_ui_thread());
  EXPECT_FALSE(on_other_thread());
}

TEST(MainThread, MarkedThreadIsTheUiThreadForTheScope) {
  std::thread editor([] {
    EXPECT_FALSE(kv1::sys::is_ui_thread());
    {
      kv1::sys::ui_thread_scope session;
      EXPECT_TRUE(kv1::sys::is_ui_thread());
      bool main_answer = true;
      // A third thread answers false too: only the marked thread counts.
      std::thread([&] { main_answer = kv1::sys::is_ui_thread(); }).join();
      EXPECT_FALSE(main_answer);
    }
    // Once the scope ends, the editor thread is no longer the UI thread, and the main thread is
    // again.
    EXPECT_FALSE(kv1::sys::is_ui_thread());
  });
  editor.join();
  EXPECT_TRUE(kv1::sys::is_ui_thread());
}

// The outer mark is on the main thread and the inner one on a thread that ends. Once the inner
// scope is gone, the main thread is the UI thread again.
TEST(MainThread, NestedScopesRestoreTheOuterMark) {
  kv1::sys::ui_thread_scope outer;
  std::thread inner_thread([] {
    kv1::sys::ui_thread_scope inner;
    EXPECT_TRUE(kv1::sys::is_ui_thread());
  });
  inner_thread.join();
  EXPECT_TRUE(kv1::sys::is_ui_thread());
  EXPECT_FALSE(on_other_thread());
}

}  // namespace
