/*
 * Tests dispatch_apply and dispatch_sync as the platform code uses them. dispatch_apply must run
 * each index once before it returns, run nested calls inline on the calling thread, spread work
 * across threads and pass a task's exception to the caller only after every index has run.
 * dispatch_sync on the main queue runs the block on the sending thread, marks that thread as the
 * UI thread while the block runs, lets one block in at a time and runs a nested send inline. A
 * global queue runs the block unmarked.
 */
#include <dispatch/dispatch.h>
#include <gtest/gtest.h>
#include <kv1/sys/main_thread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

dispatch_queue_t high() { return dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0); }

TEST(DispatchApply, RunsEveryIndexExactlyOnceBeforeReturning) {
  // The sizes include zero and counts that do not divide evenly among threads; atomic counters
  // show both a missed index and a repeated one.
  for (size_t n : {0u, 1u, 2u, 7u, 1000u, 4321u}) {
    std::vector<std::atomic<int>> hits(n);
    dispatch_apply(n, high(), [&](size_t i) { hits[i].fetch_add(1); });
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(hits[i].load(), 1) << "n=" << n << " i=" << i;
  }
}

TEST(DispatchApply, NestedCallRunsInlineWithoutDeadlock) {
  std::atomic<int> total{0};
  dispatch_apply(16, high(), [&](size_t) {
    const auto outer_thread = std::this_thread::get_id();
    dispatch_apply(8, high(), [&](size_t) {
      // An inner call made from a task runs on that task's own thread, so it cannot wait on pool
      // threads the outer call already holds.
      EXPECT_EQ(std::this_thread::get_id(), outer_thread);
      total.fetch_add(1);
    });
  });
  EXPECT_EQ(total.load(), 16 * 8);
}

TEST(DispatchApply, ConcurrentCallersFromManyThreadsAllComplete) {
  constexpr int callers = 6;
  std::vector<std::thread> threads;
  std::vector<long> sums(callers, 0);
  for (int c = 0; c < callers; ++c) {
    threads.emplace_back([&, c] {
      for (int round = 0; round < 20; ++round) {
        std::vector<long> row(500, 0);
        dispatch_apply(row.size(), high(), [&](size_t i) { row[i] = static_cast<long>(i) + c; });
        long s = 0;
        for (long v : row) s += v;
        sums[c] += s;
      }
    });
  }
  for (auto& t : threads) t.join();
  // Each round adds the indexes 0 to 499, which sum to 124750, plus c for each of 500 entries; for
  // c = 1 that is 20 × (124750 + 500) = 2505000.
  for (int c = 0; c < callers; ++c) EXPECT_EQ(sums[c], 20L * (499L * 500 / 2 + 500L * c));
}

TEST(DispatchApply, UsesMoreThanOneThreadWhenTheMachineHasThem) {
  if (kv1::sys::dispatch_concurrency() < 2) GTEST_SKIP() << "single hardware thread";
  std::mutex m;
  std::set<std::thread::id> ids;
  std::atomic<int> started{0};
  dispatch_apply(64, high(), [&](size_t) {
    started.fetch_add(1);
    // The first task holds its thread until a second task has started elsewhere (bounded,
    // so a starved machine fails the check instead of hanging).
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (started.load() < 2 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
    std::lock_guard lock(m);
    ids.insert(std::this_thread::get_id());
  });
  EXPECT_GE(ids.size(), 2u);
}

// Ten indexes throw (3, 13, …, 93), yet all 100 must run, and one exception reaches the caller.
TEST(DispatchApply, AThrowingTaskDoesNotHangTheCaller) {
  std::atomic<int> ran{0};
  EXPECT_THROW(dispatch_apply(100, high(),
                              [&](size_t i) {
                                ran.fetch_add(1);
                                if (i % 10 == 3) throw std::runtime_error("task failure");
                              }),
               std::runtime_error);
  EXPECT_EQ(ran.load(), 100);
}

// One rule wherever the indexes run: every index runs, then the caller gets the exception.
TEST(DispatchApply, AThrowingIndexRunsTheRestThenReachesTheCallerInlineAndOnThePool) {
  const struct {
    const char* name;
    size_t n;
    bool nested;  // called from inside a dispatch_apply task, so inline
  } cases[] = {{"one index", 1, false}, {"pool", 200, false}, {"nested", 50, true}};
  for (const auto& c : cases) {
    std::vector<std::atomic<int>> hits(c.n);
    std::atomic<int> caught{0};
    auto call = [&] {
      try {
        dispatch_apply(c.n, high(), [&](size_t i) {
          hits[i].fetch_add(1);
          if (i == 0) throw std::runtime_error("index failure");
        });
      } catch (const std::runtime_error& e) {
        // Matching the message counts only the task's own exception, exactly once per call.
        if (std::string(e.what()) == "index failure") caught.fetch_add(1);
      }
    };
    if (c.nested)
      dispatch_apply(1, high(), [&](size_t) { call(); });
    else
      call();
    EXPECT_EQ(caught.load(), 1) << c.name;
    for (size_t i = 0; i < c.n; ++i) ASSERT_EQ(hits[i].load(), 1) << c.name << " i=" << i;
  }
}

// The block runs on the sending thread, which counts as the UI thread only while the block runs.
TEST(DispatchSync, MainQueueBlockRunsOnTheSenderMarkedAsUiThread) {
  std::thread sender([] {
    const auto self = std::this_thread::get_id();
    EXPECT_FALSE(kv1::sys::is_ui_thread());
    std::thread::id ran_on;
    bool marked = false;
    dispatch_sync(dispatch_get_main_queue(), [&] {
      ran_on = std::this_thread::get_id();
      marked = kv1::sys::is_ui_thread();
    });
    EXPECT_EQ(ran_on, self);
    EXPECT_TRUE(marked);
    EXPECT_FALSE(kv1::sys::is_ui_thread());
  });
  sender.join();
  // Without a mark the process's main thread is the UI thread again.
  EXPECT_TRUE(kv1::sys::is_ui_thread());
}

TEST(DispatchSync, MainQueueBlocksOfTwoSendersNeverOverlap) {
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::atomic<int> runs{0};
  std::atomic<bool> first_inside{false};
  auto block = [&] {
    const int now = inside.fetch_add(1) + 1;
    int seen = most.load();
    // Raises most to the highest number of blocks seen inside at once; the loop retries while
    // another thread changed it.
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    first_inside.store(true);
    // The sleep keeps each block inside long enough that an overlap from the other sender would be
    // seen.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    runs.fetch_add(1);
    inside.fetch_sub(1);
  };
  std::thread a([&] {
    for (int i = 0; i < 3; ++i) dispatch_sync(dispatch_get_main_queue(), block);
  });
  // The second sender starts once the first is inside a block, so it must wait.
  while (!first_inside.load()) std::this_thread::yield();
  std::thread b([&] {
    for (int i = 0; i < 3; ++i) dispatch_sync(dispatch_get_main_queue(), block);
  });
  a.join();
  b.join();
  EXPECT_EQ(runs.load(), 6);
  // A peak of one means the six blocks ran strictly one after another.
  EXPECT_EQ(most.load(), 1);
}

// A block that sends to the main queue while already on it would wait on itself if the inner block
// were queued rather than run inline.
TEST(DispatchSync, MainQueueBlockSendingToTheMainQueueRunsInline) {
  int depth = 0;
  std::thread::id outer, inner;
  std::thread sender([&] {
    dispatch_sync(dispatch_get_main_queue(), [&] {
      outer = std::this_thread::get_id();
      dispatch_sync(dispatch_get_main_queue(), [&] {
        inner = std::this_thread::get_id();
        depth = 2;
        EXPECT_TRUE(kv1::sys::is_ui_thread());
      });
      // The inner block gave nothing back early: this thread is still the UI thread.
      EXPECT_TRUE(kv1::sys::is_ui_thread());
    });
  });
  sender.join();
  EXPECT_EQ(depth, 2);
  EXPECT_EQ(outer, inner);
}

// The thrown exception must pass through dispatch_sync, clear the UI mark and free the main queue
// for the next sender.
TEST(DispatchSync, ExceptionLeavesTheBlockAndReleasesTheLock) {
  std::thread sender([] {
    EXPECT_THROW(dispatch_sync(dispatch_get_main_queue(), [] { throw std::runtime_error("editor failed"); }),
                 std::runtime_error);
    EXPECT_FALSE(kv1::sys::is_ui_thread());
  });
  sender.join();
  // Another thread gets the main queue at once.
  bool ran = false;
  std::thread other([&] { dispatch_sync(dispatch_get_main_queue(), [&] { ran = true; }); });
  other.join();
  EXPECT_TRUE(ran);
}

// A global queue gives the block no UI mark, though it still runs on the calling thread.
TEST(DispatchSync, GlobalQueueBlockRunsOnTheCallerUnmarked) {
  std::thread sender([] {
    const auto self = std::this_thread::get_id();
    std::thread::id ran_on;
    bool marked = true;
    dispatch_sync(high(), [&] {
      ran_on = std::this_thread::get_id();
      marked = kv1::sys::is_ui_thread();
    });
    EXPECT_EQ(ran_on, self);
    EXPECT_FALSE(marked);
  });
  sender.join();
}

}  // namespace
