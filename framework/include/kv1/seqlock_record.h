// A small record that several threads share: readers take a consistent copy without a lock
// and never see a half-written record; writers replace it one at a time.
//
// The record's bytes live in atomic 64-bit words, guarded by a sequence count that is odd
// while a write is under way. A reader copies the words between two reads of the count and
// tries again when the count was odd or changed. A writer claims the count (even to odd) by
// compare-and-swap, which also keeps other writers out, stores the words and releases the
// count (odd to the next even). Word stores are releases and word loads acquires, so a reader
// that sees any word of a write also sees the count that write made odd. On x86 all of this
// is plain loads and stores, except the one compare-and-swap per write.
//
// Readers only wait while a write is under way; a write copies a few words and calls nothing,
// so neither side ever waits long.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>

namespace kv1 {

template <class T>
class seqlock_record {
  static_assert(std::is_trivially_copyable_v<T>);
  static constexpr std::size_t word_count = (sizeof(T) + 7) / 8;
  using words = std::array<std::uint64_t, word_count>;

 public:
  explicit seqlock_record(const T& initial) { store_words(to_words(initial)); }
  seqlock_record(const seqlock_record&) = delete;
  seqlock_record& operator=(const seqlock_record&) = delete;

  // A copy of the record as the last finished write left it.
  T load() const {
    for (unsigned attempt = 0;; ++attempt) {
      const std::uint32_t before = count_.load(std::memory_order_acquire);
      if ((before & 1u) == 0) {
        words w;
        for (std::size_t i = 0; i < word_count; ++i) w[i] = words_[i].load(std::memory_order_acquire);
        if (count_.load(std::memory_order_relaxed) == before) return from_words(w);
      }
      pause(attempt);
    }
  }

  // Calls change(record) on a copy of the record while no other writer can run, then
  // publishes the changed copy whole. Returns what change returns. change must not touch
  // this record (no load, no update): it would wait for itself.
  template <class F>
  auto update(F&& change) {
    const std::uint32_t claimed = claim();
    T record = from_words(load_words());
    struct release_on_exit {
      std::atomic<std::uint32_t>& count;
      std::uint32_t value;
      ~release_on_exit() { count.store(value, std::memory_order_release); }
    } release{count_, claimed + 1};
    if constexpr (std::is_void_v<decltype(change(record))>) {
      change(record);
      store_words(to_words(record));
    } else {
      auto result = change(record);
      store_words(to_words(record));
      return result;
    }
  }

  // Replaces the record.
  void store(const T& value) {
    update([&](T& record) { record = value; });
  }

 private:
  static words to_words(const T& value) {
    words w{};
    std::memcpy(w.data(), &value, sizeof(T));
    return w;
  }
  static T from_words(const words& w) {
    T value;
    std::memcpy(&value, w.data(), sizeof(T));
    return value;
  }
  words load_words() const {
    words w;
    for (std::size_t i = 0; i < word_count; ++i) w[i] = words_[i].load(std::memory_order_relaxed);
    return w;
  }
  void store_words(const words& w) {
    for (std::size_t i = 0; i < word_count; ++i) words_[i].store(w[i], std::memory_order_release);
  }
  // Makes the count odd for this writer; returns the odd value.
  std::uint32_t claim() {
    std::uint32_t seen = count_.load(std::memory_order_relaxed);
    for (unsigned attempt = 0;; ++attempt) {
      if ((seen & 1u) == 0 &&
          count_.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire,
                                       std::memory_order_relaxed))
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
  std::array<std::atomic<std::uint64_t>, word_count> words_;
};

}  // namespace kv1
