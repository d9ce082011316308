// The process-wide component registry: ids, lookups and its use from several threads.
#include <kv1_test_component.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "aex_state.h"

namespace {

using kv1::aex::component_registry;

// Each call gives a new test component owned by a shared pointer, which is what the registry
// stores.
std::shared_ptr<kv1::icomponent_v1> make() { return std::make_shared<kv1::test::test_component>(); }

// Two hundred fresh ids must all differ and none may be 0, which is why find(0) is expected to
// give null below.
TEST(ComponentRegistry, NewIdsAreDistinctNonZeroAndFindTheirComponent) {
  component_registry r;
  std::set<std::uint64_t> ids;
  std::vector<std::pair<std::uint64_t, std::shared_ptr<kv1::icomponent_v1>>> entries;
  for (int n = 0; n < 200; ++n) {
    auto c = make();
    const std::uint64_t id = r.assign_new_id(c);
    EXPECT_NE(id, 0u);
    ids.insert(id);
    entries.emplace_back(id, c);
  }
  EXPECT_EQ(ids.size(), 200u);
  EXPECT_EQ(r.size(), 200u);
  // Each lookup must return the very shared pointer that was registered, so EXPECT_EQ compares
  // pointer identity.
  for (const auto& [id, c] : entries) EXPECT_EQ(r.find(id), c);
  EXPECT_EQ(r.find(0), nullptr);
}

// find_or_assign returns whatever now sits under the id and reports through the flag whether the
// given component was stored.
TEST(ComponentRegistry, FindOrAssignKeepsTheRegisteredComponent) {
  component_registry r;
  auto first = make(), second = make();
  bool assigned = false;
  EXPECT_EQ(r.find_or_assign(42, first, &assigned), first);
  EXPECT_TRUE(assigned);
  EXPECT_EQ(r.find_or_assign(42, second, &assigned), first);
  EXPECT_FALSE(assigned);
  r.assign(42, nullptr);  // an empty entry counts as none
  EXPECT_EQ(r.find_or_assign(42, second, &assigned), second);
  EXPECT_TRUE(assigned);
}

// Ids inserted as 30, 10, 20 come back as 10, 20, 30, and each take removes its entry. On an empty
// registry take_first returns false.
TEST(ComponentRegistry, TakeFirstEmptiesInAscendingIdOrder) {
  component_registry r;
  for (std::uint64_t id : {30u, 10u, 20u}) r.assign(id, make());
  std::vector<std::shared_ptr<kv1::icomponent_v1>> order = {r.find(10), r.find(20), r.find(30)};
  std::shared_ptr<kv1::icomponent_v1> c;
  for (const auto& expected : order) {
    ASSERT_TRUE(r.take_first(c));
    EXPECT_EQ(c, expected);
  }
  EXPECT_FALSE(r.take_first(c));
  EXPECT_EQ(r.size(), 0u);
}

// Render threads look components up while the main thread registers new instances.
TEST(ComponentRegistry, LookupsWhileInstancesAreAdded) {
  component_registry r;
  std::vector<std::uint64_t> known;
  for (int n = 0; n < 8; ++n) known.push_back(r.assign_new_id(make()));
  std::atomic<bool> done{false};
  std::atomic<int> missing{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      std::size_t k = t;
      while (!done.load(std::memory_order_relaxed)) {
        // Each reader starts at its own offset t and cycles through the eight known ids. A null
        // result would mean a lookup missed an entry while the map grew.
        if (r.find(known[k++ % known.size()]) == nullptr) ++missing;
      }
    });
  }
  for (int n = 0; n < 500; ++n) r.assign_new_id(make());
  done = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(missing.load(), 0);
  // Eight ids were registered before the readers started, plus five hundred while they ran.
  EXPECT_EQ(r.size(), 508u);
}

}  // namespace
