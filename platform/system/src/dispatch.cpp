#include <dispatch/dispatch.h>
#include <kv1/sys/main_thread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <utility>
#include <mutex>
#include <thread>
#include <vector>

struct dispatch_queue_s {
  long priority;
};

namespace {

// The first exception that left an index of one dispatch_apply call; later ones are dropped.
class first_error {
 public:
  void keep(std::exception_ptr e) {
    if (taken_.exchange(true, std::memory_order_acq_rel)) return;
    error_ = std::move(e);
  }
  // Only after every index has returned.
  void rethrow() {
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  }

 private:
  std::atomic<bool> taken_{false};
  std::exception_ptr error_;
};

// One dispatch_apply call. Indexes are handed out by an atomic counter; `finished`
// counts indexes whose work has returned (the release of its increment publishes `error`).
struct apply_job {
  size_t iterations = 0;
  void* context = nullptr;
  void (*work)(void*, size_t) = nullptr;
  std::atomic<size_t> next{0};
  std::atomic<size_t> finished{0};
  first_error error;
};

thread_local bool in_apply_task = false;

class thread_pool {
 public:
  thread_pool() {
    unsigned n = std::thread::hardware_concurrency();
    if (n == 0) n = 2;
    // The caller of dispatch_apply works too, so n - 1 workers use every hardware thread.
    for (unsigned i = 1; i < n; ++i) workers_.emplace_back([this] { run(); });
  }

  ~thread_pool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& w : workers_) w.join();
  }

  size_t concurrency() const { return workers_.size() + 1; }

  void apply(size_t iterations, void* context, void (*work)(void*, size_t)) {
    if (iterations == 0) return;
    if (in_apply_task || workers_.empty() || iterations == 1) {
      run_inline(iterations, context, work);
      return;
    }
    auto job = std::make_shared<apply_job>();
    job->iterations = iterations;
    job->context = context;
    job->work = work;
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(job);
    }
    wake_.notify_all();
    work_on(*job);
    // Wait for indexes that workers are still running.
    size_t done = job->finished.load(std::memory_order_acquire);
    while (done != iterations) {
      job->finished.wait(done, std::memory_order_acquire);
      done = job->finished.load(std::memory_order_acquire);
    }
    {
      std::lock_guard lock(mutex_);
      auto it = std::find(jobs_.begin(), jobs_.end(), job);
      if (it != jobs_.end()) jobs_.erase(it);
    }
    job->error.rethrow();
  }

 private:
  static void run_inline(size_t iterations, void* context, void (*work)(void*, size_t)) {
    const bool outer = in_apply_task;
    in_apply_task = true;
    first_error error;
    for (size_t i = 0; i < iterations; ++i) {
      try {
        work(context, i);
      } catch (...) {
        error.keep(std::current_exception());
      }
    }
    in_apply_task = outer;
    error.rethrow();
  }

  static void work_on(apply_job& job) {
    const bool outer = in_apply_task;
    in_apply_task = true;
    for (;;) {
      const size_t i = job.next.fetch_add(1, std::memory_order_relaxed);
      if (i >= job.iterations) break;
      try {
        job.work(job.context, i);
      } catch (...) {
        // Kept for the caller, who rethrows it once every index has returned.
        job.error.keep(std::current_exception());
      }
      if (job.finished.fetch_add(1, std::memory_order_acq_rel) + 1 == job.iterations)
        job.finished.notify_all();
    }
    in_apply_task = outer;
  }

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      std::shared_ptr<apply_job> job = jobs_.front();
      if (job->next.load(std::memory_order_relaxed) >= job->iterations) {
        // Every index is taken; the job leaves the queue, its caller waits for the rest.
        jobs_.pop_front();
        continue;
      }
      lock.unlock();
      work_on(*job);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<apply_job>> jobs_;
  std::vector<std::thread> workers_;
  bool stopping_ = false;
};

thread_pool& pool() {
  // Never destroyed: hosts may unload us while a render thread still returns from a call,
  // and joining threads from a static destructor inside dlclose is not safe.
  static thread_pool* p = new thread_pool();
  return *p;
}

dispatch_queue_s queues[] = {{DISPATCH_QUEUE_PRIORITY_HIGH},
                             {DISPATCH_QUEUE_PRIORITY_DEFAULT},
                             {DISPATCH_QUEUE_PRIORITY_LOW},
                             {DISPATCH_QUEUE_PRIORITY_BACKGROUND}};

// The main queue: its priority value is never asked for.
dispatch_queue_s main_queue{DISPATCH_QUEUE_PRIORITY_DEFAULT};

// The process-wide UI lock of the main queue, and how deep the calling thread is inside
// main-queue blocks (it holds the lock while that is above 0).
std::mutex& ui_lock() {
  static std::mutex* m = new std::mutex();  // never destroyed, as the pool
  return *m;
}
thread_local int main_queue_depth = 0;

void run_on_main_queue(void* context, void (*work)(void*)) {
  if (main_queue_depth > 0) {
    work(context);
    return;
  }
  std::lock_guard lock(ui_lock());
  kv1::sys::ui_thread_scope mark;
  struct depth_guard {
    depth_guard() { ++main_queue_depth; }
    ~depth_guard() { --main_queue_depth; }
  } depth;
  work(context);
}

}  // namespace

dispatch_queue_global_t dispatch_get_global_queue(long identifier, unsigned long) {
  for (auto& q : queues)
    if (q.priority == identifier) return &q;
  return &queues[1];
}

void dispatch_apply_f(size_t iterations, dispatch_queue_t, void* context, void (*work)(void*, size_t)) {
  pool().apply(iterations, context, work);
}

dispatch_queue_main_t dispatch_get_main_queue() { return &main_queue; }

void dispatch_sync_f(dispatch_queue_t queue, void* context, void (*work)(void*)) {
  if (queue == &main_queue)
    run_on_main_queue(context, work);
  else
    work(context);
}

namespace kv1::sys {
size_t dispatch_concurrency() { return pool().concurrency(); }
}  // namespace kv1::sys
