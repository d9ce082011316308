/*
 * Records, in one process-wide probe, the sizes of previews whose render began and of those that
 * reached the editor, each list behind a single mutex, and keeps a millisecond clock that moves
 * only by the chosen delay. session_tavrin's notify records a size on the render-setup and render
 * events, applies the delay, then passes the event to the real component. Its idle runs the
 * product's idle before the test hook. make_product_component registers the editor and returns
 * this subclass.
 */
#include "session_product.h"

#include "ofx_globals.h"

#include <kv1/tavrin_ui.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace kv1 {

namespace session {

namespace {
// The settings store of the test program lives in a temporary folder: the utilities read
// the folder from the environment at their first use.
struct settings_folder {
  // mkdtemp rewrites the Xs in place. If it fails, XDG_CONFIG_HOME is left as it was and the empty
  // path makes the destructor remove nothing.
  settings_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ofx-session-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
      path = pattern;
      ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
    }
  }
  ~settings_folder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};
settings_folder settings;

// The clock starts at steady_clock's epoch and moves only by render delays.
std::atomic<std::int64_t> clock_ms{0};
}  // namespace

std::chrono::steady_clock::time_point probe_state::now() {
  return std::chrono::steady_clock::time_point(std::chrono::milliseconds(clock_ms.load()));
}

std::vector<preview_size> probe_state::rendered() const {
  std::lock_guard lock(mutex_);
  return rendered_;
}

std::vector<preview_size> probe_state::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

void probe_state::reset() {
  std::lock_guard lock(mutex_);
  rendered_.clear();
  shown_.clear();
  delay_ms = 0;
  on_idle = nullptr;
  // Reset puts the probe's clock back into the preview worker each time.
  set_preview_clock(&probe_state::now);
}

void probe_state::note_render(preview_size s) {
  std::lock_guard lock(mutex_);
  rendered_.push_back(s);
}

void probe_state::note_shown(preview_size s) {
  std::lock_guard lock(mutex_);
  shown_.push_back(s);
}

probe_state& probe() {
  static probe_state p;
  return p;
}

void session_tavrin::notify(event e) {
  if (e.type == event_render_setup) {
    if (const auto input = e.input.lock()) {
      probe().note_render({input->width, input->height});
      const int delay = probe().delay_ms.load();
      // The clock moves by exactly the delay, however long the sleep really takes.
      clock_ms.fetch_add(delay);
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
  }
  if (e.type == event_render) {
    if (const auto output = e.output.lock()) probe().note_shown({output->width, output->height});
  }
  tavrin::notify(std::move(e));
}

void session_tavrin::idle() {
  tavrin::idle();
  if (probe().on_idle) probe().on_idle(*this);
}

}  // namespace session

std::shared_ptr<icomponent_v1> make_product_component() {
  register_tavrin_ui();
  return std::make_shared<session::session_tavrin>();
}

}  // namespace kv1
