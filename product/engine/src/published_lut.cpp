/*
 * Publishes mixed LUT tables to lock-free readers with per-thread hazard slots. publish builds a
 * published_grid with its kernel grid and a generation number, then swaps current_ under
 * owner_mutex_ and moves the previous owner into retired_. reclaim then frees each retired table
 * that no hazard slot names. acquire records the current table in the calling thread's slot and
 * re-reads until the two agree. The table it returns therefore stays alive until that thread
 * acquires a different one or exits, while snapshot returns the owning pointer under the mutex.
 */
#include <kv1/published_lut.h>

#include <algorithm>

namespace kv1 {

namespace {

// Generations start at 1 and are unique across every published_lut.
std::atomic<std::uint64_t> next_generation{1};

// One hazard slot per live thread. Slots are linked once and never freed; a thread that
// ends gives its slot back for the next new thread.
struct hazard_slot {
  std::atomic<const void*> hazard{nullptr};
  std::atomic<bool> in_use{true};
  hazard_slot* next = nullptr;
};

std::atomic<hazard_slot*> hazard_slots{nullptr};

// Reuses a released slot, where the compare-exchange keeps two threads from claiming the same one.
// Otherwise it pushes a new slot onto the list head, retrying while other threads push.
hazard_slot* claim_slot() {
  for (hazard_slot* s = hazard_slots.load(); s != nullptr; s = s->next) {
    bool free = false;
    if (!s->in_use.load(std::memory_order_relaxed) && s->in_use.compare_exchange_strong(free, true)) return s;
  }
  auto* s = new hazard_slot;
  hazard_slot* head = hazard_slots.load();
  do {
    s->next = head;
  } while (!hazard_slots.compare_exchange_weak(head, s));
  return s;
}

struct thread_hazard {
  hazard_slot* slot = claim_slot();
  ~thread_hazard() {
    slot->hazard.store(nullptr);
    slot->in_use.store(false);
  }
};

// The first call on each thread claims a slot; at thread exit the destructor clears its hazard and
// releases it.
hazard_slot& my_slot() {
  thread_local thread_hazard mine;
  return *mine.slot;
}

bool in_use_by_a_reader(const void* table) {
  for (hazard_slot* s = hazard_slots.load(); s != nullptr; s = s->next)
    if (s->hazard.load() == table) return true;
  return false;
}

}  // namespace

published_lut::published_lut() {
  lut_grid identity;
  fill_identity_lut(identity);
  publish(identity);
}

published_lut::~published_lut() = default;

void published_lut::publish(const lut_grid& table) {
  auto p = std::make_shared<published_grid>();
  p->grid = table;
  make_kernel_grid(p->grid, p->kernel_grid);
  p->generation = next_generation.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(owner_mutex_);
  current_.store(p.get());
  // Only the owner moves to retired_; readers of the old table may still be using its raw pointer.
  if (owner_) retired_.push_back(std::move(owner_));
  owner_ = std::move(p);
  reclaim();
}

void published_lut::reclaim() {
  std::erase_if(retired_, [](const auto& t) { return !in_use_by_a_reader(t.get()); });
}

std::shared_ptr<const published_grid> published_lut::snapshot() const {
  std::lock_guard lock(owner_mutex_);
  return owner_;
}

const published_grid* published_lut::acquire() const {
  hazard_slot& slot = my_slot();
  const published_grid* p = current_.load(std::memory_order_acquire);
  // Still guarded from an earlier acquire: a table named by a hazard slot is never freed.
  if (slot.hazard.load(std::memory_order_relaxed) == p) return p;
  // A table can be retired between the first load and the hazard store, before any reclaim sees
  // the hazard. Re-reading current_ after the store catches that case, and the loop retries with
  // the newer table.
  for (;;) {
    slot.hazard.store(p);
    const published_grid* again = current_.load();
    if (again == p) return p;
    p = again;
  }
}

}  // namespace kv1
