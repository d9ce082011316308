#include <gtest/gtest.h>
#include <kv1/sys/screens.h>
#include <kv1/utils.h>
#include <kv1_test_env.h>
#include <os/log.h>

#include <stdexcept>

namespace {

using kv1::sys::screen_rect;

// Installs a fake screen list for one test.
struct fake_screens {
  std::shared_ptr<kv1::sys::fake_screen_source> source;
  fake_screens(std::optional<screen_rect> main, std::vector<screen_rect> list)
      : source(std::make_shared<kv1::sys::fake_screen_source>(main, std::move(list))) {
    kv1::sys::set_screen_source(source);
  }
  ~fake_screens() { kv1::sys::set_screen_source(nullptr); }
};

struct screen_size : ::testing::Test {
  kv1::test::temp_folder dir;
  kv1::cutils_mac utils{dir.path(), "com.korvane", "com.korvane.tavrinofx"};
  int window = 0;  // its address is the window handle

  std::pair<int, int> size_for(void* w) {
    int width = -1, height = -1;
    utils.get_screen_dimensions(w, width, height);
    return {width, height};
  }
};

TEST_F(screen_size, ScreenThatShowsMostOfTheWindow) {
  const screen_rect left{0, 0, 1920, 1080}, right{1920, 0, 2560, 1440}, third{4480, 0, 1024, 768};
  fake_screens screens({left}, {left, right, third});
  struct row {
    screen_rect frame;
    std::pair<int, int> expected;
  };
  const row rows[] = {
      {{100, 100, 800, 600}, {1920, 1080}},    // inside the main screen
      {{1800, 100, 800, 600}, {2560, 1440}},   // mostly on the right screen
      {{1520, 100, 800, 600}, {1920, 1080}},   // 400 | 400: the earlier screen stays
      {{4400, 0, 200, 200}, {1024, 768}},      // mostly on the third
      {{-5000, -5000, 10, 10}, {1920, 1080}},  // on no screen: the main screen
  };
  for (const row& r : rows) {
    screens.source->set_window_frame(&window, r.frame);
    EXPECT_EQ(size_for(&window), r.expected) << r.frame.x;
  }
}

TEST_F(screen_size, WithoutWindowOrScreensTheMainScreenOrNothing) {
  {
    fake_screens screens({screen_rect{0, 0, 1440.7, 900.2}}, {{0, 0, 1440.7, 900.2}});
    EXPECT_EQ(size_for(nullptr), std::make_pair(1440, 900)) << "cut toward zero";
    EXPECT_EQ(size_for(&window), std::make_pair(1440, 900)) << "a window the platform does not know";
  }
  {
    fake_screens none(std::nullopt, {});
    EXPECT_EQ(size_for(nullptr), std::make_pair(0, 0));
  }
  {
    kv1::test::scoped_env display("DISPLAY", std::nullopt);
    EXPECT_EQ(size_for(nullptr), std::make_pair(0, 0)) << "no display: no screen";
  }
}

// A screen source that fails at one of its questions.
class failing_screens : public kv1::sys::screen_source {
 public:
  explicit failing_screens(int failing) : failing_(failing) {}
  std::optional<screen_rect> main_screen() override {
    fail(0);
    return screen_rect{0, 0, 1920, 1080};
  }
  std::vector<screen_rect> screens() override {
    fail(1);
    return {{0, 0, 1920, 1080}};
  }
  std::optional<screen_rect> window_frame(void*) override {
    fail(2);
    return screen_rect{0, 0, 100, 100};
  }

 private:
  void fail(int question) const {
    if (question == failing_) throw std::runtime_error("monitor query lost");
  }
  int failing_;
};

// A screen that cannot be read gives no size, and says so in the log, once per question.
TEST_F(screen_size, AFailedScreenQueryIsLogged) {
  std::vector<std::string> logged;
  kv1::sys::set_log_sink([&](os_log_type_t, const std::string& line) { logged.push_back(line); });
  for (int failing = 0; failing < 3; ++failing) {
    kv1::sys::set_screen_source(std::make_shared<failing_screens>(failing));
    logged.clear();
    EXPECT_EQ(size_for(&window), std::make_pair(0, 0)) << failing;
    EXPECT_EQ(logged, std::vector<std::string>{"Screen size failed: monitor query lost"}) << failing;
  }
  kv1::sys::set_screen_source(nullptr);
  kv1::sys::set_log_sink({});
}

}  // namespace
