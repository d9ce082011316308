/*
 * Keeps the adapter's process-wide state in function-local statics: a lock-guarded map from
 * instance id to component, the render mutex, the colour grid worlds, the key window pointer and
 * one shared random engine. Each accessor builds its object on its first call, and the language
 * makes that first construction thread-safe. Read-only registry calls take the shared lock and
 * every call that changes the map takes the exclusive one. assign_new_id and random_checkbox_value
 * draw from the same engine, so both also wait on the engine's own mutex.
 */
#include "aex_state.h"

#include <kv1/sys/random_seed.h>

#include <random>

namespace kv1::aex {
namespace {

// Seeded once from the system's entropy source; guarded, since ids are drawn on the main
// thread and checkbox values on whichever thread writes parameters back.
class random_source {
 public:
  // Every draw advances the single shared sequence, so ids and checkbox values interleave in
  // whatever order the threads arrive.
  std::uint64_t next() {
    std::lock_guard lock(mutex_);
    return engine_();
  }

 private:
  std::mutex mutex_;
  // Ids are checked against the live ones, so a weak seed (no entropy call) does no harm.
  std::mt19937_64 engine_{sys::random_seed()};
};

// Built on first use, so the entropy call runs only when the first id or checkbox value is needed.
random_source& randomness() {
  static random_source source;
  return source;
}

}  // namespace

std::shared_ptr<icomponent_v1> component_registry::find(std::uint64_t id) const {
  std::shared_lock lock(mutex_);
  const auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : it->second;
}

void component_registry::assign(std::uint64_t id, std::shared_ptr<icomponent_v1> component) {
  std::unique_lock lock(mutex_);
  entries_[id] = std::move(component);
}

// The caller's component is moved in only when assigned ends up true; otherwise the existing entry
// is returned and the argument is left untouched.
std::shared_ptr<icomponent_v1> component_registry::find_or_assign(std::uint64_t id,
                                                                  std::shared_ptr<icomponent_v1> component,
                                                                  bool* assigned) {
  std::unique_lock lock(mutex_);
  // operator[] inserts an empty pointer for an unseen id, so an absent id and an id mapped to an
  // empty pointer both count as free.
  std::shared_ptr<icomponent_v1>& entry = entries_[id];
  *assigned = entry == nullptr;
  if (*assigned) entry = std::move(component);
  return entry;
}

std::uint64_t component_registry::assign_new_id(std::shared_ptr<icomponent_v1> component) {
  std::unique_lock lock(mutex_);
  std::uint64_t id = 0;
  // The registry lock is held across the whole draw-and-insert, so no other caller can claim the
  // same id in between. Zero is redrawn, so a registered id is never 0. Locks are taken registry
  // first, then generator.
  do {
    id = randomness().next();
  } while (id == 0 || entries_.count(id) != 0);
  entries_[id] = std::move(component);
  return id;
}

bool component_registry::take_first(std::shared_ptr<icomponent_v1>& component) {
  std::unique_lock lock(mutex_);
  if (entries_.empty()) return false;
  // std::map is ordered, so begin is the smallest id; repeated calls drain the registry in
  // ascending id order.
  auto first = entries_.begin();
  component = std::move(first->second);
  entries_.erase(first);
  return true;
}

std::size_t component_registry::size() const {
  std::shared_lock lock(mutex_);
  return entries_.size();
}

component_registry& registry() {
  static component_registry instance;
  return instance;
}

std::mutex& render_mutex() {
  static std::mutex mutex;
  return mutex;
}

color_grid& color_grid_worlds() {
  static color_grid worlds;
  return worlds;
}

std::atomic<void*>& host_key_window() {
  static std::atomic<void*> window{nullptr};
  return window;
}

// Masking keeps the low 8 bits (0 to 255) and +1 shifts them to 1..256, so a checkbox that is on
// never gets 0.
int random_checkbox_value() { return static_cast<int>(randomness().next() & 0xFF) + 1; }

}  // namespace kv1::aex
