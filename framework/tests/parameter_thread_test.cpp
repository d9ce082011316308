// Parameters written and read on several threads at once: a reader must always get a record
// that one write stored whole, and the enabled flag must change exactly once per event.
// Also run under ThreadSanitizer (label "threaded").
#include <kv1/component.h>
#include <kv1/host.h>
#include <kv1/iview.h>
#include <kv1/parameter.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace kv1 {
namespace {

// Counts events with atomics: it is notified from every writing thread.
class counting_host : public chost_v1 {
 public:
  using chost_v1::chost_v1;
  void notify(event e) override {
    if (e.type == event_param_enabled_changed) ++enabled_events;
    if (e.type == event_param_changed || e.type == event_param_changed_by_host) ++value_events;
    chost_v1::notify(e);
  }
  std::atomic<long> enabled_events{0};
  std::atomic<long> value_events{0};
};

class two_parameters : public ccomponent_v1 {
 public:
  void init_component() override {
    gain = std::make_shared<cparameter_continuous_v1>(weak_from_this(), "Gain", -1.0f, 1.0f, 0.0f);
    tint = std::make_shared<cparameter_color_v1>(weak_from_this(), "Tint", param_argb{0, 0, 0, 0});
    parameters.push_back(gain);
    parameters.push_back(tint);
  }
  void attach_view(std::shared_ptr<iview_v1> v) { set_view(std::move(v)); }
  std::shared_ptr<cparameter_continuous_v1> gain;
  std::shared_ptr<cparameter_color_v1> tint;
};

struct shared_fixture {
  std::shared_ptr<two_parameters> component = std::make_shared<two_parameters>();
  std::shared_ptr<counting_host> host = std::make_shared<counting_host>(component);
  shared_fixture() { component->initialize(host); }
  ~shared_fixture() { component->terminate(); }
};

// Write k of the continuous parameter: a record whose value, default and range all follow
// from k, so a record put together from two writes is recognised.
param_value gain_record(int k) {
  param_value pv = param_value::zero(continuous);
  pv.value.f = static_cast<float>(k % 1000);
  pv.default_value.f = pv.value.f;
  pv.min.f = pv.value.f - 1.0f;
  pv.max.f = pv.value.f + 1.0f;
  return pv;
}
bool whole_gain(const param_value& pv) {
  return pv.type == continuous && pv.default_value.f == pv.value.f && pv.min.f == pv.value.f - 1.0f &&
         pv.max.f == pv.value.f + 1.0f;
}
// Write k of the color parameter: all four channels equal.
param_argb tint_of(int k) {
  const float x = static_cast<float>(k % 256) / 255.0f;
  return {x, x, x, x};
}
bool whole_tint(const param_value& pv) {
  const param_argb& c = pv.value.c;
  return pv.type == color && c.a == c.r && c.r == c.g && c.g == c.b;
}

TEST(ParameterThreads, ReadersSeeWholeRecordsWhileWritersReplaceThem) {
  shared_fixture f;
  auto& gain = *f.component->gain;
  auto& tint = *f.component->tint;
  constexpr int writes = 20000;
  std::atomic<int> writers_left{2};
  std::atomic<long> reads{0}, torn{0};

  auto writer = [&](int first, bool from_host) {
    for (int k = first; k < first + writes; ++k) {
      gain.set_param_value(gain_record(k), from_host);
      tint.set_value(tint_of(k), from_host);
      if (k % 97 == 0) gain.reset_to_default();
    }
    --writers_left;
  };
  auto reader = [&] {
    while (writers_left.load() > 0 || reads.load() < 1000) {
      const bool whole = whole_gain(gain.get_param_value()) && whole_gain(gain.get_previous_param_value()) &&
                         whole_tint(tint.get_param_value()) && whole_tint(tint.get_previous_param_value());
      const param_argb c = tint.get_value();
      if (!whole || c.a != c.b) ++torn;
      ++reads;
    }
  };
  std::vector<std::thread> threads;
  threads.emplace_back(reader);
  threads.emplace_back(reader);
  threads.emplace_back(writer, 0, true);
  threads.emplace_back(writer, 500, false);
  for (auto& t : threads) t.join();

  EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
  EXPECT_TRUE(whole_gain(gain.get_param_value()));
  // Every write was accepted and sent its event: two per step, one per reset.
  long resets = 0;
  for (int first : {0, 500})
    for (int k = first; k < first + writes; ++k) resets += k % 97 == 0;
  EXPECT_EQ(f.host->value_events.load(), 4L * writes + resets);
}

// A view that counts the views alive and the control updates it received.
class counted_view : public iview_v1 {
 public:
  explicit counted_view(std::atomic<int>& alive, std::atomic<long>& updates)
      : alive_(alive), updates_(updates) {
    ++alive_;
  }
  ~counted_view() override { --alive_; }
  bool query_interface(const std::string&, iobject**) override { return false; }
  rect get_rect() const override { return {1, 1}; }
  bool open(std::shared_ptr<window>) override { return true; }
  void close() override {}
  bool is_open() override { return true; }
  bool is_editing() override { return false; }
  bool idle() override { return true; }
  void init_view() override {}
  void set_control_from_parameter(std::shared_ptr<iparameter_v1>, bool) override { ++updates_; }
  void update_controls(bool) override {}
  void register_parameter_change_listener(iparameter_change_listener_v1*) override {}
  void unregister_parameter_change_listener(iparameter_change_listener_v1*) override {}

 private:
  std::atomic<int>& alive_;
  std::atomic<long>& updates_;
};

TEST(ParameterThreads, ViewReplacedWhileValuesChangeOnAnotherThread) {
  shared_fixture f;
  std::atomic<int> alive{0};
  std::atomic<long> updates{0};
  std::atomic<bool> done{false};
  constexpr int changes = 20000;
  f.component->attach_view(std::make_shared<counted_view>(alive, updates));
  std::thread editor([&] {
    while (!done.load()) f.component->attach_view(std::make_shared<counted_view>(alive, updates));
  });
  std::thread host([&] {
    for (int k = 0; k < changes; ++k) f.component->gain->set_value(k % 2 ? 0.5f : -0.5f, true);
    done = true;
  });
  host.join();
  editor.join();
  // Every value changed, and each change reached the view that was attached at the time.
  EXPECT_EQ(updates.load(), changes);
  EXPECT_EQ(alive.load(), 1);
  f.component->terminate();
  EXPECT_EQ(alive.load(), 0);
}

TEST(ParameterThreads, EnabledFlagChangesOncePerEvent) {
  shared_fixture f;
  auto& gain = *f.component->gain;
  // Each round: two threads switch the flag at random. Starting enabled, an even number of
  // events must leave it on; a lost change shows as a wrong parity in about half the rounds.
  constexpr int rounds = 16, calls = 20000;
  for (int round = 0; round < rounds; ++round) {
    std::atomic<int> started{0};
    auto toggler = [&](unsigned seed) {
      ++started;
      while (started.load() < 2) std::this_thread::yield();  // start together
      for (int i = 0; i < calls; ++i) {
        seed = seed * 1103515245u + 12345u;
        gain.set_enabled((seed >> 16) & 1u);
      }
    };
    std::thread a(toggler, 2u * round + 1u), b(toggler, 2u * round + 2u);
    a.join();
    b.join();
    const long events = f.host->enabled_events.load();
    ASSERT_EQ(gain.get_enabled(), events % 2 == 0) << events << " events, round " << round;
  }
  EXPECT_GT(f.host->enabled_events.load(), rounds);
}

}  // namespace
}  // namespace kv1
