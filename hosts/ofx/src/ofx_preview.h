// The live preview of the OFX editor: a worker thread renders a down-scaled copy of the
// frame through the component and hands each result to the editor's thread as a task.
//
// Threads. The editor's thread (the UI thread of RunGUILoop) calls request, run_tasks and
// stop; everything else runs on the one worker thread, which fans rows out over the
// high-priority global queue. The flags are atomic and are set under wake_mutex, so a
// request or quit is never missed by a worker about to wait. exchange_mutex guards the
// task queue and the hand-over images that are free; no thread holds both mutexes, and no
// lock is held while a task runs.
//
// Hand-over. Each render copies its result into a hand-over image that belongs to the
// worker alone until the posted task has shown it; the task then gives it back. The worker
// never copies into an image that a task still has to show: when none is free (the task of
// the previous render has not run yet), it takes a new one.
#pragma once

#include <kv1/icomponent.h>
#include <kv1/ihost.h>
#include <kv1/image.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kv1 {

// Longest side of the full-size preview.
inline constexpr std::uint64_t preview_full_limit = 3840;
// A render that takes longer than this makes the worker render smaller while a control is
// being dragged.
inline constexpr std::uint64_t preview_budget_ms = 60;

// The limit of the editing-size previews after a first full render of `ms` whole
// milliseconds whose preview is full_width × full_height: 0 when the render kept to the
// budget (the editing previews are the full ones), else the longer side halved once per
// doubling of the time, never below the ideal side / (ms / 60) and never below 1.
std::uint64_t editing_limit(std::uint64_t full_width, std::uint64_t full_height, std::uint64_t ms);

// The clock that times preview renders for the size rule: std::chrono::steady_clock unless
// a test has put its own in place, so that it decides how long a render took (null puts
// steady_clock back). Read by each render.
using preview_clock = std::chrono::steady_clock::time_point (*)();
void set_preview_clock(preview_clock clock);

// One set of preview images: all argb32f, bottom-up, owning zero-filled pixels.
struct preview_set {
  std::shared_ptr<image> source;    // the frame down-scaled
  std::shared_ptr<image> result;    // source through the component
  std::shared_ptr<image> handover;  // the copy of result given to the editor's thread
  // Hand-over images that no task is showing; guarded by the worker's exchange_mutex.
  std::vector<std::shared_ptr<image>> free_handovers;

  bool complete() const { return source && result && handover; }
};

// CreatePreviewImages: replaces the set's images by new ones of the size preview_size_for
// gives and fills the source preview from `frame` by area averaging, rows in parallel.
void CreatePreviewImages(const image& frame, preview_set& set, std::uint64_t limit);

// One preview render: event 5 through the host with the source preview as input (the host
// clears the component's dirty flag, the product mixes its tables when a parameter
// changed), then every row of source through the component into result (RenderPreviewRow),
// rows in parallel. Every row runs even when one fails; then std::runtime_error says that
// the result is incomplete and must not be shown.
void render_preview(ihost_v1& host, icomponent_v1& component, const std::shared_ptr<image>& source,
                    image& result);

class preview_worker {
 public:
  using clock = std::chrono::steady_clock;

  // `frame` describes the source frame (not owned); its pixels must stay valid until stop
  // has returned. The worker holds the component and its host until it is destroyed.
  preview_worker(const image& frame, std::shared_ptr<icomponent_v1> component,
                 std::shared_ptr<ihost_v1> host);
  ~preview_worker();
  preview_worker(const preview_worker&) = delete;
  preview_worker& operator=(const preview_worker&) = delete;

  // Starts the worker thread; std::system_error when it cannot be started.
  void start();
  // Editor thread: asks for a render, full size (final) or editing size (editing).
  void request(bool final, bool editing);
  bool render_requested() const { return render_requested_.load(); }
  bool editing() const { return editing_.load(); }
  // Editor thread: takes every posted task out under the lock and runs them in order.
  // Returns how many ran.
  std::size_t run_tasks();
  // Sets quit, wakes the worker and waits for it; tasks still queued are dropped unrun.
  // The worker finishes a render it is in first.
  void stop();

 private:
  void run();
  void work();
  void pass(bool final, bool editing);
  void hand_over(preview_set& set, const std::shared_ptr<image>& source, const image& result);
  void adapt_editing_size(clock::duration took);
  // CreatePreviewImages into a new set, which then replaces `set` under exchange_mutex.
  void build_set(preview_set& set, std::uint64_t limit);

  image frame_;  // a description; the pixels are the host's
  const std::shared_ptr<icomponent_v1> component_;
  const std::shared_ptr<ihost_v1> host_;

  // Worker side.
  preview_set full_;
  preview_set editing_own_;
  preview_set* editing_set_ = nullptr;  // &full_ or &editing_own_ once decided
  bool unusable_ = false;               // the full set could not be made

  std::atomic<bool> quit_{false};
  std::atomic<bool> render_requested_{false};
  std::atomic<bool> final_{false};
  std::atomic<bool> editing_{false};
  std::mutex wake_mutex_;
  std::condition_variable wake_condition_;
  std::mutex exchange_mutex_;
  std::deque<std::function<void()>> task_queue_;
  std::thread thread_;
};

}  // namespace kv1
