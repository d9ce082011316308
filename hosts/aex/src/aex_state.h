// Process-wide state of the adapter: the component registry, the render mutex, the colour
// grid worlds and the random source for instance ids.
#pragma once

#include <AE_GeneralPlug.h>
#include <kv1/icomponent.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace kv1::aex {

// One component per instance id. Render threads look components up while the sequence
// commands add entries on the main thread, so every access takes the registry's lock; the
// components themselves are handed out as shared references and used outside it.
class component_registry {
 public:
  // The registered component of an id; empty when there is none.
  std::shared_ptr<icomponent_v1> find(std::uint64_t id) const;
  // The entry for id := component (an existing entry is replaced).
  void assign(std::uint64_t id, std::shared_ptr<icomponent_v1> component);
  // The component registered for id when there is a non-empty one, else component is
  // registered under id and returned. One step, so two callers never both register.
  std::shared_ptr<icomponent_v1> find_or_assign(std::uint64_t id, std::shared_ptr<icomponent_v1> component,
                                                bool* assigned);
  // Registers component under a fresh random id that no live entry has, and returns it.
  std::uint64_t assign_new_id(std::shared_ptr<icomponent_v1> component);
  // Removes the entry with the smallest id and hands back its component; false when empty.
  bool take_first(std::shared_ptr<icomponent_v1>& component);
  std::size_t size() const;

 private:
  mutable std::shared_mutex mutex_;
  std::map<std::uint64_t, std::shared_ptr<icomponent_v1>> entries_;
};

component_registry& registry();

// Serialises render, the parameter copy of frame set-up and state restores.
std::mutex& render_mutex();

// The colour grid and its view-transformed copy (After Effects only).
struct color_grid {
  AEGP_WorldH grid = nullptr;
  AEGP_WorldH transformed = nullptr;
};
color_grid& color_grid_worlds();

// The host's key window, the editor's parent: remembered from the first editor session that
// found the application's active top-level window; null while none was found (the editor
// then opens as a top-level window of its own).
std::atomic<void*>& host_key_window();

// A value from 1 to 256 for a checkbox that is on, from the adapter's own generator (the
// host's rand() sequence is never touched).
int random_checkbox_value();

}  // namespace kv1::aex
