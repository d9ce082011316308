// The registry of live OFX instances. The host keeps only the address of an instance's
// record (in "OfxPropInstanceData"); that address is trusted only after the registry has
// found it among its live records. All operations lock, so hosts may create, render and
// destroy instances from different threads.
#pragma once

#include <kv1/icomponent.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>

namespace kv1 {

struct ofx_instance_data {
  std::uint64_t token = 0;
  // Set by the "Open GUI" button, consumed by the next render of the instance.
  std::atomic<bool> open_gui{false};
};

struct ofx_registry_entry {
  std::shared_ptr<ofx_instance_data> record;
  std::shared_ptr<icomponent_v1> component;
};

class ofx_token_map {
 public:
  ofx_token_map();
  // Draws a token that no live instance holds, stores it in the record and registers the
  // pair under it. Returns the token.
  std::uint64_t insert(std::shared_ptr<ofx_instance_data> record, std::shared_ptr<icomponent_v1> component);
  // The entry whose record lives at this address; none for any other address.
  std::optional<ofx_registry_entry> find(const void* record_address);
  // Removes the entry of this record and hands it back, so that the component is released
  // outside the lock.
  std::optional<ofx_registry_entry> erase(const void* record_address);
  std::size_t size();
  // Drops every entry (process exit).
  void clear();

 private:
  // Under the mutex.
  std::uint64_t draw_token();

  std::mutex mutex;
  std::map<std::uint64_t, ofx_registry_entry> entries;
  std::map<const void*, std::uint64_t> by_address;
  std::mt19937_64 engine;
};

extern ofx_token_map gTokenMap;

}  // namespace kv1
