#include <dispatch/dispatch.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

dispatch_queue_t high() { return dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0); }

TEST(DispatchApply, RunsEveryIndexExactlyOnceBeforeReturning) {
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
    while (started.load() < 2 && std::chrono::steady_clock::now() < give_up)
      std::this_thread::yield();
    std::lock_guard lock(m);
    ids.insert(std::this_thread::get_id());
  });
  EXPECT_GE(ids.size(), 2u);
}

TEST(DispatchApply, AThrowingTaskDoesNotHangTheCaller) {
  std::atomic<int> ran{0};
  dispatch_apply(100, high(), [&](size_t i) {
    ran.fetch_add(1);
    if (i % 10 == 3) throw std::runtime_error("task failure");
  });
  EXPECT_EQ(ran.load(), 100);
}

}  // namespace
