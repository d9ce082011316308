#include "ofx_preview.h"

#include "ofx_globals.h"

#include <kv1/guarded.h>
#include <kv1/log.h>

#include <dispatch/dispatch.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <system_error>

namespace kv1 {

namespace {

dispatch_queue_t high_queue() { return dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0); }

// A new owned argb32f image, bottom-up, whose rows the caller fills, in parallel: the page
// faults of a large fresh buffer are then spread over the pool's threads instead of falling
// on one (a 3840 × 2160 preview is 133 MB).
std::shared_ptr<image> unfilled_preview(preview_size size) {
  auto img = std::make_shared<image>();
  const std::uint64_t row = size.width * bytes_per_pixel(argb32f);
  img->pixels = new std::uint8_t[row * size.height];
  img->owns_pixels = true;
  img->width = size.width;
  img->height = size.height;
  img->row_bytes = row;
  img->format = argb32f;
  img->bottom_up = 1;
  return img;
}

std::atomic<preview_clock> render_clock{nullptr};

std::chrono::steady_clock::time_point clock_now() {
  const preview_clock c = render_clock.load();
  return c != nullptr ? c() : std::chrono::steady_clock::now();
}

}  // namespace

void set_preview_clock(preview_clock clock) { render_clock.store(clock); }

std::uint64_t editing_limit(std::uint64_t full_width, std::uint64_t full_height, std::uint64_t ms) {
  const double ratio = static_cast<double>(ms) / static_cast<double>(preview_budget_ms);
  if (ratio <= 1.0) return 0;
  const std::uint64_t side = std::max(full_width, full_height);
  const double ideal =
      std::max(static_cast<double>(full_width) / ratio, static_cast<double>(full_height) / ratio);
  // At least one pixel: a render that took very long must still leave a preview to show.
  const std::uint64_t target = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(ideal));
  std::uint64_t limit = side;
  while (limit > target) limit >>= 1;
  if (limit < target) limit <<= 1;
  return std::max<std::uint64_t>(limit, 1);
}

void CreatePreviewImages(const image& frame, preview_set& set, std::uint64_t limit) {
  const preview_size size = preview_size_for(frame.width, frame.height, limit);
  set.source = unfilled_preview(size);
  set.result = unfilled_preview(size);
  set.handover = unfilled_preview(size);
  const float sx = size.width ? static_cast<float>(frame.width) / static_cast<float>(size.width) : 1.0f;
  const float sy = size.height ? static_cast<float>(frame.height) / static_cast<float>(size.height) : 1.0f;
  const float fx = std::isnan(sx) ? 1.0f : std::max(1.0f, sx);
  const float fy = std::isnan(sy) ? 1.0f : std::max(1.0f, sy);
  image& source = *set.source;
  image& result = *set.result;
  image& handover = *set.handover;
  const std::size_t row = source.row_bytes;
  // Each row zero-filled, area-averaged from the frame (where it has pixels), and copied into
  // the result and the hand-over image, as the image copy would.
  dispatch_apply(size.height, high_queue(), [&](std::size_t y) {
    std::memset(source.row(y), 0, row);
    downscale_row(source, frame, fx, fy, y);
    std::memcpy(result.row(y), source.row(y), row);
    std::memcpy(handover.row(y), source.row(y), row);
  });
  set.free_handovers = {set.handover};
}

void render_preview(ihost_v1& host, icomponent_v1& component, const std::shared_ptr<image>& source,
                    image& result) {
  host.notify(event{event_render_setup, invalid_uid, source, {}});
  const std::uint64_t width = source->width;
  if (width == 0 || result.width != width || result.height != source->height) return;
  const image& in = *source;
  std::atomic<bool> failed{false};
  // RenderPreviewRow: row i of the source through the component into row i of the result.
  dispatch_apply(in.height, high_queue(), [&](std::size_t i) {
    try {
      const auto* from = reinterpret_cast<const argb_float*>(in.row(i));
      auto* to = reinterpret_cast<argb_float*>(result.row(i));
      if (process_product_preview_row(component, from, to, width)) return;
      for (std::uint64_t x = 0; x < width; ++x)
        component.process_pixel(static_cast<std::int64_t>(x), static_cast<std::int64_t>(i), from[x], to[x]);
    } catch (...) {
      failed.store(true);
    }
  });
  if (failed.load()) throw std::runtime_error("a row of the preview could not be processed");
}

preview_worker::preview_worker(const image& frame, std::shared_ptr<icomponent_v1> component,
                               std::shared_ptr<ihost_v1> host)
    : component_(std::move(component)), host_(std::move(host)) {
  // A description only: the frame's pixels stay the host's.
  image& f = frame_;
  f.pixels = frame.pixels;
  f.width = frame.width;
  f.height = frame.height;
  f.row_bytes = frame.row_bytes;
  f.format = frame.format;
  f.bottom_up = frame.bottom_up;
  f.owns_pixels = false;
}

preview_worker::~preview_worker() { stop(); }

void preview_worker::start() {
  if (thread_.joinable()) return;
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error& e) {
    throw std::system_error(e.code(), "thread constructor failed");
  }
}

void preview_worker::request(bool final, bool editing) {
  {
    std::lock_guard lock(wake_mutex_);
    final_.store(final);
    editing_.store(editing);
    render_requested_.store(true);
  }
  wake_condition_.notify_one();
}

std::size_t preview_worker::run_tasks() {
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(exchange_mutex_);
    tasks.swap(task_queue_);
  }
  for (auto& task : tasks) task();
  return tasks.size();
}

void preview_worker::stop() {
  {
    std::lock_guard lock(wake_mutex_);
    quit_.store(true);
  }
  wake_condition_.notify_one();
  if (thread_.joinable()) thread_.join();
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(exchange_mutex_);
    dropped.swap(task_queue_);
  }
}

void preview_worker::run() {
  // PreviewWorker. Nothing may leave the thread: an escaping exception would end the process.
  // What leaves work() (its own handlers failing to log, a wait that fails) is logged here;
  // the worker renders no more, the editor goes on without new previews and stop() joins.
  guarded("The preview worker", [this] { work(); });
}

void preview_worker::work() {
  try {
    build_set(full_, preview_full_limit);
  } catch (const std::exception& e) {
    log("Preview images could not be made: {0}", e.what());
    unusable_ = true;
  } catch (...) {
    log("Preview images could not be made.");
    unusable_ = true;
  }
  for (;;) {
    bool final = false;
    bool editing = false;
    {
      std::unique_lock lock(wake_mutex_);
      wake_condition_.wait(lock, [this] { return render_requested_.load() || quit_.load(); });
      if (quit_.load()) return;
      final = final_.load();
      editing = editing_.load();
    }
    try {
      if (!unusable_) pass(final, editing);
    } catch (const std::exception& e) {
      log("Preview render failed: {0}", e.what());
    } catch (...) {
      log("Preview render failed.");
    }
    std::lock_guard lock(wake_mutex_);
    render_requested_.store(false);
  }
}

void preview_worker::pass(bool final, bool editing) {
  preview_set* set = nullptr;
  if (editing && editing_set_ != nullptr && editing_set_->complete())
    set = editing_set_;
  else if (final && full_.complete())
    set = &full_;
  if (set == nullptr) return;
  // The set's images stay alive through the posted task even if the set is rebuilt.
  const std::shared_ptr<image> source = set->source;
  const std::shared_ptr<image> result = set->result;

  const clock::time_point started = clock_now();
  render_preview(*host_, *component_, source, *result);
  const clock::duration took = clock_now() - started;

  hand_over(*set, source, *result);
  if (set == &full_ && editing_set_ == nullptr) adapt_editing_size(took);
}

void preview_worker::hand_over(preview_set& set, const std::shared_ptr<image>& source, const image& result) {
  std::shared_ptr<image> out;
  {
    std::lock_guard lock(exchange_mutex_);
    if (!set.free_handovers.empty()) {
      out = std::move(set.free_handovers.back());
      set.free_handovers.pop_back();
    }
  }
  // The image is the worker's alone here: no task holds it.
  if (!out) out = std::make_shared<image>();
  *out = result;
  auto task = [this, &set, source, out] {
    // NotifyPreviewRendered, on the editor's thread.
    try {
      log("even render.");
      host_->notify(event{event_render, invalid_uid, source, out});
      host_->notify(event{event_render_setdown, invalid_uid, {}, {}});
    } catch (const std::exception& e) {
      log("Preview could not be shown: {0}", e.what());
    } catch (...) {
      log("Preview could not be shown.");
    }
    try {
      std::lock_guard lock(exchange_mutex_);
      set.free_handovers.push_back(out);
    } catch (...) {
      // Not given back: the worker takes a new image next time.
    }
  };
  std::lock_guard lock(exchange_mutex_);
  task_queue_.emplace_back(std::move(task));
}

void preview_worker::build_set(preview_set& set, std::uint64_t limit) {
  preview_set made;
  CreatePreviewImages(frame_, made, limit);
  // The hand-over list is guarded by exchange_mutex: a task gives its image back to its set
  // under it. No task refers to a set before its first render, so none races this today, but
  // the assignment holds the lock anyway rather than rely on that order.
  std::lock_guard lock(exchange_mutex_);
  set = std::move(made);
}

void preview_worker::adapt_editing_size(clock::duration took) {
  const auto ms = static_cast<std::uint64_t>(std::max<std::chrono::milliseconds::rep>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  const std::uint64_t limit = editing_limit(full_.source->width, full_.source->height, ms);
  if (limit == 0) {
    editing_set_ = &full_;
    return;
  }
  try {
    build_set(editing_own_, limit);
    editing_set_ = &editing_own_;
  } catch (const std::exception& e) {
    // Dragging then renders at full size, slower but still correct.
    log("Preview images could not be made: {0}", e.what());
    editing_set_ = &full_;
  }
}

}  // namespace kv1
