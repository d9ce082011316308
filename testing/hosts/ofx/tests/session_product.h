// The product behind the adapter in the editor session tests: the real product component
// and editor, with a probe that records the previews the worker renders and shows and that
// makes each preview render take a chosen time. The preview worker's clock is the probe's
// own while a test runs: it stands still except for that chosen time, so a render measures
// exactly what the test decided, on a quiet machine or a loaded one, and the test decides
// which side of the 60 ms budget it falls on.
#pragma once

#include "ofx_preview.h"
#include <kv1/tavrin.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace kv1::session {

struct probe_state {
  // Added to every preview render (event 5 with a preview image), in milliseconds: the
  // render waits that long and the worker's clock moves on by exactly that much.
  std::atomic<int> delay_ms{0};
  // Called on the editor's thread on every pass of its loop (the component's idle).
  std::function<void(tavrin&)> on_idle;

  // Sizes of the previews whose render began, and of those that reached the editor.
  std::vector<preview_size> rendered() const;
  std::vector<preview_size> shown() const;
  // Clears the records and the delay and puts the probe's clock in place.
  void reset();
  // The worker's clock: steady_clock's epoch plus the delays of every render so far.
  static std::chrono::steady_clock::time_point now();

  void note_render(preview_size s);
  void note_shown(preview_size s);

 private:
  mutable std::mutex mutex_;
  std::vector<preview_size> rendered_;
  std::vector<preview_size> shown_;
};

probe_state& probe();

class session_tavrin : public tavrin {
 public:
  void notify(event e) override;
  void idle() override;
};

}  // namespace kv1::session
