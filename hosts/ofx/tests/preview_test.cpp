// The editor's preview: the editing size rule, the preview images, the description of a host's
// source image, and the worker thread with its hand-over to the editor's thread.
#include "ofx_editor.h"
#include "ofx_host_interface.h"
#include "ofx_preview.h"
#include "refusing_log.h"

#include <kv1/parameter.h>
#include <kv1_test_component.h>

#include <ofxtest/bundle.h>

#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kv1 {
namespace {

using namespace std::chrono_literals;

TEST(PreviewSize, EditingLimitHalvesPerDoublingOfTheFirstRenderTime) {
  const struct {
    std::uint64_t ms;
    std::uint64_t expected;  // 0: the editing previews are the full ones
  } cases[] = {
      {0, 0},      {50, 0},    {60, 0},    {61, 3840}, {90, 3840}, {119, 3840}, {120, 1920}, {180, 1920},
      {239, 1920}, {240, 960}, {300, 960}, {479, 960}, {480, 480}, {956, 480},  {960, 240},
  };
  for (const auto& c : cases) EXPECT_EQ(editing_limit(3840, 2160, c.ms), c.expected) << c.ms << " ms";
  // The longer side counts, also when it is the height.
  EXPECT_EQ(editing_limit(2025, 3840, 180), 1920u);
  // Never the ideal's floor: a limit below side / ratio is doubled back.
  EXPECT_EQ(editing_limit(1000, 500, 100), 1000u);
  EXPECT_EQ(editing_limit(1000, 500, 121), 500u);
  // A render that took for ever still leaves a preview of one pixel or more.
  EXPECT_GE(editing_limit(3840, 2160, 100000000), 1u);
}

// An 8-bit RGBA frame of w × h, the first row in memory the bottom one, whose pixel (x, y)
// (y counted from the top) has R = x * 10, G = y * 10, B = 255, A = 255.
struct byte_frame {
  byte_frame(int w, int h) : w(w), h(h), bytes(static_cast<std::size_t>(w) * h * 4) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = at(x, y);
        p[0] = static_cast<std::uint8_t>(x * 10);
        p[1] = static_cast<std::uint8_t>(y * 10);
        p[2] = 255;
        p[3] = 255;
      }
  }
  std::uint8_t* at(int x, int y) { return bytes.data() + (static_cast<std::size_t>(h - 1 - y) * w + x) * 4; }
  ofx_image_view view() {
    ofx_image_view v;
    v.data = bytes.data();
    v.bounds = {0, 0, w, h};
    v.row_bytes = static_cast<std::ptrdiff_t>(w) * 4;
    v.depth = 8;
    return v;
  }
  int w, h;
  std::vector<std::uint8_t> bytes;
};

// Channel c (0 A, 1 R, 2 G, 3 B) of preview pixel (x, y), y counted from the top.
float preview_channel(const image& img, std::uint64_t x, std::uint64_t y, int c) {
  float v[4];
  std::memcpy(v, img.row(y) + x * 16, sizeof v);
  return v[c];
}

TEST(PreviewImages, AreaAveragedBottomUpFloatCopies) {
  byte_frame frame(8, 4);
  image source;
  describe_preview_source(frame.view(), source);
  preview_set set;
  CreatePreviewImages(source, set, 4);
  ASSERT_TRUE(set.complete());
  for (const auto& img : {set.source, set.result, set.handover}) {
    EXPECT_EQ(img->width, 4u);
    EXPECT_EQ(img->height, 2u);
    EXPECT_EQ(img->format, argb32f);
    EXPECT_EQ(img->row_bytes, 4u * 16);
    EXPECT_EQ(img->bottom_up, 1u);
    EXPECT_TRUE(img->owns_pixels);
  }
  EXPECT_NE(set.source->pixels, set.result->pixels);
  EXPECT_NE(set.result->pixels, set.handover->pixels);
  // Preview pixel (1, 1) averages frame pixels x 2..3, y 2..3.
  EXPECT_FLOAT_EQ(preview_channel(*set.source, 1, 1, 1), (25.0f / 255.0f));
  EXPECT_FLOAT_EQ(preview_channel(*set.source, 1, 1, 2), (25.0f / 255.0f));
  EXPECT_FLOAT_EQ(preview_channel(*set.source, 0, 0, 2), (5.0f / 255.0f));
  EXPECT_FLOAT_EQ(preview_channel(*set.source, 3, 0, 3), 1.0f);
  EXPECT_FLOAT_EQ(preview_channel(*set.source, 3, 0, 0), 1.0f);
  EXPECT_EQ(std::memcmp(set.source->pixels, set.result->pixels, 4 * 2 * 16), 0);
  EXPECT_EQ(std::memcmp(set.source->pixels, set.handover->pixels, 4 * 2 * 16), 0);
  ASSERT_EQ(set.free_handovers.size(), 1u);
  EXPECT_EQ(set.free_handovers[0], set.handover);
}

TEST(PreviewImages, SourceDescriptionsOfEveryLayout) {
  byte_frame frame(3, 2);
  image packed;
  describe_preview_source(frame.view(), packed);
  EXPECT_EQ(packed.pixels, frame.bytes.data());
  EXPECT_EQ(packed.width, 3u);
  EXPECT_EQ(packed.height, 2u);
  EXPECT_EQ(packed.row_bytes, 12u);
  EXPECT_EQ(packed.format, rgba8);
  EXPECT_EQ(packed.bottom_up, 1u);
  EXPECT_FALSE(packed.owns_pixels);
  EXPECT_EQ(packed.row(0), frame.at(0, 0));  // the top row is stored last

  // The same frame stored top row first, with a negative stride from the bottom row.
  std::vector<std::uint8_t> flipped(frame.bytes.size());
  std::memcpy(flipped.data(), frame.at(0, 0), 12);
  std::memcpy(flipped.data() + 12, frame.at(0, 1), 12);
  ofx_image_view down = frame.view();
  down.data = flipped.data() + 12;
  down.row_bytes = -12;
  image negative;
  describe_preview_source(down, negative);
  EXPECT_EQ(negative.bottom_up, 0u);
  EXPECT_EQ(negative.row_bytes, 12u);
  for (std::uint64_t y = 0; y < 2; ++y) EXPECT_EQ(std::memcmp(negative.row(y), packed.row(y), 12), 0) << y;

  ofx_image_view padded = frame.view();
  padded.row_bytes = 16;
  image wide;
  describe_preview_source(padded, wide);
  EXPECT_EQ(wide.row_bytes, 16u);

  ofx_image_view no_data = frame.view();
  no_data.data = nullptr;
  no_data.depth = 16;
  image empty;
  describe_preview_source(no_data, empty);
  EXPECT_EQ(empty.pixels, nullptr);
  EXPECT_EQ(empty.width, 3u);
  EXPECT_EQ(empty.format, rgba16);

  ofx_image_view short_rows = frame.view();
  short_rows.row_bytes = 4;
  image refused;
  describe_preview_source(short_rows, refused);
  EXPECT_EQ(refused.pixels, nullptr);
  EXPECT_EQ(refused.width, 0u);
}

// The preview worker's clock in these tests: it stands still but for the delays of the
// component, so a render measures exactly the delay the test chose.
std::atomic<std::int64_t> clock_ms{0};
std::chrono::steady_clock::time_point test_clock() {
  return std::chrono::steady_clock::time_point(std::chrono::milliseconds(clock_ms.load()));
}

// The test component, recording what reaches it from the preview worker; event 5 with a
// preview can be made to take a chosen time or to wait for the test.
class preview_component : public test::test_component {
 public:
  struct shown {
    std::shared_ptr<image> output;  // kept alive: its address must not be reused in the test
    float red = 0;                  // R of its pixel (0, 0)
  };

  void notify(event e) override {
    if (e.type == event_render_setup) {
      if (const auto input = e.input.lock()) {
        {
          std::lock_guard lock(mutex);
          renders.push_back(input);
          entered = true;
        }
        changed.notify_all();
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !hold; });
        lock.unlock();
        clock_ms.fetch_add(delay_ms);
      }
    }
    if (e.type == event_render) {
      if (const auto output = e.output.lock()) {
        std::lock_guard lock(mutex);
        previews.push_back({output, preview_channel(*output, 0, 0, 1)});
      }
    }
    test_component::notify(std::move(e));
  }
  // out = in with R times Gain: cheap enough that a render's time is mostly the delay.
  void process_pixel(std::int64_t x, std::int64_t y, const argb_float& in, argb_float& out) override {
    if (x == 5 && y == failing_row.load()) throw std::runtime_error("pixel failure");
    out = in;
    out.r *= gain_param->get_value();
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      hold = false;
    }
    changed.notify_all();
  }
  bool wait_entered() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 20s, [&] { return entered; });
  }
  std::vector<std::shared_ptr<image>> rendered() {
    std::lock_guard lock(mutex);
    return renders;
  }
  std::vector<shown> shown_previews() {
    std::lock_guard lock(mutex);
    return previews;
  }

  int delay_ms = 0;  // how long event 5 takes on the worker's clock; set before the start
  std::atomic<std::int64_t> failing_row{-1};  // pixel 5 of this row throws
  bool hold = false;
  std::shared_ptr<cparameter_continuous_v1> gain_param;  // set after initialize

 private:
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  std::vector<std::shared_ptr<image>> renders;
  std::vector<shown> previews;
};

// A float frame of w × h whose every pixel is (R 0.8, G 0.4, B 0.2, A 1), without pixels when
// `pixels` is false.
struct float_frame {
  float_frame(std::uint64_t w, std::uint64_t h, bool pixels = true) {
    if (pixels) {
      data.resize(w * h * 4);
      for (std::size_t i = 0; i < data.size(); i += 4) {
        data[i] = 0.8f;
        data[i + 1] = 0.4f;
        data[i + 2] = 0.2f;
        data[i + 3] = 1.0f;
      }
      description.pixels = reinterpret_cast<std::uint8_t*>(data.data());
    }
    description.width = w;
    description.height = h;
    description.row_bytes = w * 16;
    description.format = rgba32f;
    description.bottom_up = 1;
  }
  std::vector<float> data;
  image description;
};

struct PreviewWorker : ::testing::Test {
  std::shared_ptr<preview_component> component = std::make_shared<preview_component>();
  std::shared_ptr<ofx_host_interface> host = std::make_shared<ofx_host_interface>(component);

  void SetUp() override {
    test::faults().clear();
    component->initialize(host);
    component->gain_param = std::dynamic_pointer_cast<cparameter_continuous_v1>(
        component->get_parameter(test::test_component::gain));
    ofxtest::clear_log();
    set_preview_clock(&test_clock);
  }
  void TearDown() override { set_preview_clock(nullptr); }
  // Waits until the worker has finished the last request.
  static bool finished(preview_worker& w) {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (w.render_requested()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  // Asks the worker for a preview and waits until it has finished the request.
  static bool request_and_finish(preview_worker& w, bool final, bool editing) {
    w.request(final, editing);
    return finished(w);
  }
  void set_gain(float g) { component->gain_param->set_value(g, true); }
};

TEST_F(PreviewWorker, RendersTheFullPreviewAndShowsItThroughTheHost) {
  float_frame frame(64, 32);
  preview_worker w(frame.description, component, host);
  w.start();
  set_gain(0.5f);
  EXPECT_TRUE(host->component_is_dirty());
  ASSERT_TRUE(request_and_finish(w, true, false));
  // The render's event 5 went through the host, which cleared the dirty flag.
  EXPECT_FALSE(host->component_is_dirty());
  EXPECT_TRUE(component->shown_previews().empty());  // only the editor's thread shows it
  EXPECT_EQ(w.run_tasks(), 1u);
  const auto shown = component->shown_previews();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].output->width, 64u);
  EXPECT_EQ(shown[0].output->height, 32u);
  EXPECT_FLOAT_EQ(shown[0].red, 0.4f);
  EXPECT_TRUE(ofxtest::log_contains("even render."));
  EXPECT_EQ(w.run_tasks(), 0u);
}

TEST_F(PreviewWorker, AHandOverIsNeverOverwrittenBeforeItWasShown) {
  float_frame frame(64, 32);
  preview_worker w(frame.description, component, host);
  w.start();
  ASSERT_TRUE(request_and_finish(w, true, false));
  // The first render's task has not run when the second render is handed over.
  set_gain(0.5f);
  ASSERT_TRUE(request_and_finish(w, true, false));
  EXPECT_EQ(w.run_tasks(), 2u);
  auto shown = component->shown_previews();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_FLOAT_EQ(shown[0].red, 0.8f);
  EXPECT_FLOAT_EQ(shown[1].red, 0.4f);
  EXPECT_NE(shown[0].output, shown[1].output);

  // Shown images come back for the next renders: no new image is taken.
  set_gain(0.25f);
  ASSERT_TRUE(request_and_finish(w, true, false));
  EXPECT_EQ(w.run_tasks(), 1u);
  shown = component->shown_previews();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_FLOAT_EQ(shown[2].red, 0.2f);
  EXPECT_TRUE(shown[2].output == shown[0].output || shown[2].output == shown[1].output);
}

TEST_F(PreviewWorker, SlowFirstRenderMakesTheEditingPreviewsSmaller) {
  // 130 ms for a 3840 px preview: the editing previews are 1920 px long (120 to 239 ms).
  // Whatever the machine's speed, the render measures 130 ms on the worker's clock.
  float_frame frame(3840, 24, false);
  component->delay_ms = 130;
  preview_worker w(frame.description, component, host);
  w.start();
  ASSERT_TRUE(request_and_finish(w, true, false));
  ASSERT_TRUE(request_and_finish(w, false, true));
  ASSERT_TRUE(request_and_finish(w, true, false));
  const auto rendered = component->rendered();
  ASSERT_EQ(rendered.size(), 3u);
  EXPECT_EQ(rendered[0]->width, 3840u);
  EXPECT_EQ(rendered[0]->height, 24u);
  EXPECT_EQ(rendered[1]->width, 1920u);
  EXPECT_EQ(rendered[1]->height, 12u);
  EXPECT_EQ(rendered[2], rendered[0]);
  EXPECT_EQ(w.run_tasks(), 3u);
  const auto shown = component->shown_previews();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1].output->width, 1920u);
}

TEST_F(PreviewWorker, FastFirstRenderKeepsTheFullPreviewsForEditing) {
  float_frame frame(64, 32);
  preview_worker w(frame.description, component, host);
  w.start();
  ASSERT_TRUE(request_and_finish(w, true, false));
  ASSERT_TRUE(request_and_finish(w, false, true));
  const auto rendered = component->rendered();
  ASSERT_EQ(rendered.size(), 2u);
  EXPECT_EQ(rendered[1], rendered[0]);
}

TEST_F(PreviewWorker, AnEditingRequestBeforeTheFirstRenderRendersNothing) {
  float_frame frame(64, 32);
  preview_worker w(frame.description, component, host);
  w.start();
  ASSERT_TRUE(request_and_finish(w, false, true));
  EXPECT_TRUE(component->rendered().empty());
  EXPECT_EQ(w.run_tasks(), 0u);
  ASSERT_TRUE(request_and_finish(w, true, false));
  EXPECT_EQ(component->rendered().size(), 1u);
}

TEST_F(PreviewWorker, StoppingDuringARenderLetsItFinishAndDropsItsTask) {
  float_frame frame(64, 32);
  component->hold = true;
  preview_worker w(frame.description, component, host);
  w.start();
  w.request(true, false);
  ASSERT_TRUE(component->wait_entered());
  std::thread releaser([&] {
    std::this_thread::sleep_for(100ms);
    component->release();
  });
  w.stop();  // returns once the render in progress has ended
  releaser.join();
  EXPECT_EQ(component->rendered().size(), 1u);
  EXPECT_EQ(w.run_tasks(), 0u);
  EXPECT_TRUE(component->shown_previews().empty());
  EXPECT_FALSE(ofxtest::log_contains("even render."));
  w.stop();  // a second stop is harmless
}

TEST_F(PreviewWorker, AFailingSetUpIsLoggedAndTheWorkerGoesOn) {
  float_frame frame(16, 8);
  preview_worker w(frame.description, component, host);
  w.start();
  test::faults().throw_on_event = event_render_setup;
  test::faults().throw_what = test::thrown::standard;
  ASSERT_TRUE(request_and_finish(w, true, false));
  test::faults().throw_on_event = -1;
  EXPECT_TRUE(ofxtest::log_contains("Preview render failed: component failure"));
  EXPECT_EQ(w.run_tasks(), 0u);
  ASSERT_TRUE(request_and_finish(w, true, false));
  EXPECT_EQ(w.run_tasks(), 1u);
}

// The worker's own handler cannot log a failed render (no memory for the line): what leaves
// the worker's loop is logged where the thread ends, and stop() still joins.
TEST_F(PreviewWorker, AFailureThatLeavesTheWorkerIsLogged) {
  const test::refusing_log log(test::starting_with("Preview render failed"));
  float_frame frame(16, 8);
  preview_worker w(frame.description, component, host);
  w.start();
  test::faults().throw_on_event = event_render_setup;
  test::faults().throw_what = test::thrown::standard;
  w.request(true, false);
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (!log.kept("The preview worker failed: std::bad_alloc") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(1ms);
  test::faults().throw_on_event = -1;
  EXPECT_TRUE(log.kept("The preview worker failed: std::bad_alloc")) << ::testing::PrintToString(log.lines());
  w.stop();
  EXPECT_EQ(w.run_tasks(), 0u);
}

// One pixel of one row throws: that preview is incomplete and is never shown, whether the
// rows ran inline (a single row) or on the pool; the next render shows a whole one.
TEST_F(PreviewWorker, AFailingPixelIsLoggedNotShownAndTheWorkerGoesOn) {
  for (const std::uint64_t height : {1u, 600u}) {
    SCOPED_TRACE(height);
    ofxtest::clear_log();
    float_frame frame(16, height);
    preview_worker w(frame.description, component, host);
    w.start();
    component->failing_row = static_cast<std::int64_t>(height - 1);
    ASSERT_TRUE(request_and_finish(w, true, false));
    component->failing_row = -1;
    EXPECT_TRUE(ofxtest::log_contains("Preview render failed: a row of the preview could not be processed"));
    EXPECT_EQ(w.run_tasks(), 0u);
    const std::size_t shown_before = component->shown_previews().size();
    ASSERT_TRUE(request_and_finish(w, true, false));
    EXPECT_EQ(w.run_tasks(), 1u);
    ASSERT_EQ(component->shown_previews().size(), shown_before + 1);
    EXPECT_FLOAT_EQ(component->shown_previews().back().red, 0.8f);
  }
}

}  // namespace
}  // namespace kv1
