#include "ofx_registry.h"

#include <kv1/sys/random_seed.h>

#include <cstdint>

namespace kv1 {

ofx_token_map gTokenMap;

// Tokens are checked against the live ones, so a weak seed (no entropy call) does no harm.
ofx_token_map::ofx_token_map() : engine(sys::random_seed()) {}

// The adapter's own generator: srand and rand would reseed and advance the host's random
// numbers, which live in the same process.
std::uint64_t ofx_token_map::draw_token() { return engine(); }

std::uint64_t ofx_token_map::insert(std::shared_ptr<ofx_instance_data> record,
                                    std::shared_ptr<icomponent_v1> component) {
  std::lock_guard lock(mutex);
  std::uint64_t token = draw_token();
  while (entries.count(token) != 0) token = draw_token();
  record->token = token;
  by_address[record.get()] = token;
  entries[token] = {std::move(record), std::move(component)};
  return token;
}

std::optional<ofx_registry_entry> ofx_token_map::find(const void* record_address) {
  std::lock_guard lock(mutex);
  auto a = by_address.find(record_address);
  if (a == by_address.end()) return std::nullopt;
  return entries.at(a->second);
}

std::optional<ofx_registry_entry> ofx_token_map::erase(const void* record_address) {
  std::lock_guard lock(mutex);
  auto a = by_address.find(record_address);
  if (a == by_address.end()) return std::nullopt;
  auto e = entries.find(a->second);
  ofx_registry_entry out = std::move(e->second);
  entries.erase(e);
  by_address.erase(a);
  return out;
}

std::size_t ofx_token_map::size() {
  std::lock_guard lock(mutex);
  return entries.size();
}

void ofx_token_map::clear() {
  std::map<std::uint64_t, ofx_registry_entry> dropped;
  {
    std::lock_guard lock(mutex);
    dropped.swap(entries);
    by_address.clear();
  }
}

}  // namespace kv1
