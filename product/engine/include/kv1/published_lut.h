// A 17^3 table shared between one writer and many readers: a rebuild builds a new table
// aside and publishes it whole; readers never see a half-built table and no table is freed
// while a reader uses it.
//
// Readers on the pixel path call acquire(): the table is protected by the calling thread's
// hazard slot (one per thread, shared by all published_lut objects), so it stays valid
// until the same thread's next acquire. While the table has not changed this costs two
// atomic loads; no lock, and no allocation after a thread's first call. A published table and
// the row kernels' copy of it are complete before any reader can see them, and neither
// changes afterwards. A replaced table is freed by a later publish once no thread's hazard
// slot names it.
#pragma once

#include <kv1/lut.h>
#include <kv1/lut_apply.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kv1 {

struct published_grid {
  lut_grid grid;
  lut_kernel_grid kernel_grid;   // the row kernels' copy of grid, made before publication
  std::uint64_t generation = 0;  // unique in the process, grows with every publish
};

class published_lut {
 public:
  // Starts with the identity.
  published_lut();
  ~published_lut();
  published_lut(const published_lut&) = delete;
  published_lut& operator=(const published_lut&) = delete;

  // Makes a copy of `table` the current table.
  void publish(const lut_grid& table);
  // The current table, kept alive for as long as the caller holds it.
  std::shared_ptr<const published_grid> snapshot() const;
  // The current table, valid until this thread's next acquire on any published_lut.
  const published_grid* acquire() const;

 private:
  void reclaim();

  std::atomic<const published_grid*> current_{nullptr};
  mutable std::mutex owner_mutex_;  // guards owner_ and retired_; never taken by acquire
  std::shared_ptr<const published_grid> owner_;
  std::vector<std::shared_ptr<const published_grid>> retired_;
};

}  // namespace kv1
