// A few small records that several threads share: readers take a consistent copy without a
// lock and never see a half-written record; writers replace them one at a time.
//
// The records' bytes live in atomic 64-bit words (each record starts on a word of its own),
// guarded by one sequence count that is odd while a write is under way. A reader copies the
// words between two reads of the count and tries again when the count was odd or changed. A
// writer claims the count (even to odd) by compare-and-swap, which also keeps other writers
// out, stores the words and releases the count (odd to the next even). Word stores are
// releases and word loads acquires, so a reader that sees any word of a write also sees the
// count that write made odd. On x86 all of this is plain loads and stores, except the one
// compare-and-swap per write.
//
// Readers only wait while a write is under way; a write copies a few words and calls nothing,
// so neither side waits long.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>

namespace kv1 {

template <class T, std::size_t N = 1>
class seqlock_record {
  static_assert(std::is_trivially_copyable_v<T> && std::is_default_constructible_v<T>);
  static_assert(N > 0);
  static constexpr std::size_t words_per_record = (sizeof(T) + 7) / 8;

 public:
  using records = std::array<T, N>;

  explicit seqlock_record(const records& initial) {
    for (std::size_t i = 0; i < N; ++i) store_record(initial[i], i);
  }
  seqlock_record(const seqlock_record&) = delete;
  seqlock_record& operator=(const seqlock_record&) = delete;

  // A copy of record i as the last finished write left it.
  T load(std::size_t i = 0) const {
    T out;
    read_consistent([&] { load_record(out, i, std::memory_order_acquire); });
    return out;
  }

  // A copy of all records, from one write.
  records load_all() const {
    records out;
    read_consistent([&] {
      for (std::size_t i = 0; i < N; ++i) load_record(out[i], i, std::memory_order_acquire);
    });
    return out;
  }

  // Replaces all records.
  void store_all(const records& value) {
    const std::uint32_t claimed = claim();
    for (std::size_t i = 0; i < N; ++i) store_record(value[i], i);
    count_.store(claimed + 1, std::memory_order_release);
  }

  // The records as a short history, newest first: moves each record one place back (the
  // last one falls off), makes value the first and returns the record that was first.
  T push(const T& value) {
    const std::uint32_t claimed = claim();
    T first;
    load_record(first, 0, std::memory_order_relaxed);
    for (std::size_t i = N - 1; i > 0; --i) {
      const std::atomic<std::uint64_t>* from = &words_[(i - 1) * words_per_record];
      std::atomic<std::uint64_t>* to = &words_[i * words_per_record];
      for (std::size_t k = 0; k < words_per_record; ++k)
        to[k].store(from[k].load(std::memory_order_relaxed), std::memory_order_release);
    }
    store_record(value, 0);
    count_.store(claimed + 1, std::memory_order_release);
    return first;
  }

 private:
  // Runs copy() between two reads of the count until no write ran meanwhile.
  template <class F>
  void read_consistent(F&& copy) const {
    for (unsigned attempt = 0;; ++attempt) {
      const std::uint32_t before = count_.load(std::memory_order_acquire);
      if ((before & 1u) == 0) {
        copy();
        if (count_.load(std::memory_order_relaxed) == before) return;
      }
      pause(attempt);
    }
  }
  // Word by word straight into the record's bytes (no staging buffer, which would make the
  // caller's wider loads of the record wait for narrower stores).
  void load_record(T& out, std::size_t i, std::memory_order order) const {
    auto* bytes = reinterpret_cast<unsigned char*>(&out);
    const std::atomic<std::uint64_t>* w = &words_[i * words_per_record];
    for (std::size_t k = 0; k < words_per_record; ++k) {
      const std::uint64_t word = w[k].load(order);
      std::memcpy(bytes + 8 * k, &word, k + 1 < words_per_record ? 8 : sizeof(T) - 8 * k);
    }
  }
  void store_record(const T& value, std::size_t i) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    std::atomic<std::uint64_t>* w = &words_[i * words_per_record];
    for (std::size_t k = 0; k < words_per_record; ++k) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes + 8 * k, k + 1 < words_per_record ? 8 : sizeof(T) - 8 * k);
      w[k].store(word, std::memory_order_release);
    }
  }
  // Makes the count odd for this writer; returns the odd value.
  std::uint32_t claim() {
    std::uint32_t seen = count_.load(std::memory_order_relaxed);
    for (unsigned attempt = 0;; ++attempt) {
      if ((seen & 1u) == 0 &&
          count_.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire, std::memory_order_relaxed))
        return seen + 1;
      pause(attempt);
      seen = count_.load(std::memory_order_relaxed);
    }
  }
  // A writer that was descheduled mid-write may take a while: stop spinning soon.
  static void pause(unsigned attempt) {
    if (attempt >= 16) std::this_thread::yield();
  }

  std::atomic<std::uint32_t> count_{0};
  std::array<std::atomic<std::uint64_t>, N * words_per_record> words_{};
};

}  // namespace kv1
