/*
 * Tests the utilities object's alert boxes through an alert responder that takes the place of the
 * platform dialog. The fixture records every request and returns a chosen answer, so each test
 * checks the buttons, roles and result the alert gets. Other cases make the responder throw, run
 * without a display, and check which thread counts as the main one.
 */
#include <gtest/gtest.h>
#include <kv1/sys/alert.h>
#include <kv1/sys/main_thread.h>
#include <kv1/utils.h>
#include <kv1_test_env.h>
#include <os/log.h>

#include <stdexcept>
#include <thread>

namespace {

using kv1::sys::alert_request;

struct alerts : ::testing::Test {
  kv1::test::temp_folder dir;
  kv1::cutils_mac utils{dir.path(), "com.korvane", "com.korvane.tavrinofx"};
  std::vector<alert_request> shown;
  bool answer = true;

  void SetUp() override {
    // Requests are copied into shown and answered with answer, which tests may change between
    // calls.
    kv1::sys::set_alert_responder([this](const alert_request& r) {
      shown.push_back(r);
      return answer;
    });
  }
  // The responder is reset so that later tests are not answered through a fixture that no longer
  // exists.
  void TearDown() override { kv1::sys::set_alert_responder({}); }
};

TEST_F(alerts, ButtonsAsThePlatformAlertHasThem) {
  struct row {
    std::string first, second;
    std::string shown_default, shown_alternate;
  };
  // An empty first button becomes "OK"; an empty second button stays empty, meaning there is none.
  const row rows[] = {{"", "", "OK", ""},
                      {"", "OK and don't show again", "OK", "OK and don't show again"},
                      {"Delete", "Cancel", "Delete", "Cancel"},
                      {"Yes", "", "Yes", ""}};
  for (const row& r : rows) {
    shown.clear();
    // The message holds format-like text to show that it reaches the alert unchanged, not
    // formatted.
    utils.alert_box(nullptr, "Tavrin", "100% {0} %s", r.first, r.second);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Tavrin");
    EXPECT_EQ(shown[0].message, "100% {0} %s");
    EXPECT_EQ(shown[0].default_button, r.shown_default);
    EXPECT_EQ(shown[0].alternate_button, r.shown_alternate);
  }
}

TEST_F(alerts, FourArgumentFormPutsTheButtonSecond) {
  for (const bool pick_default : {true, false}) {
    shown.clear();
    answer = pick_default;
    // The four-argument form puts its button second, after "OK", and returns the responder's
    // answer.
    EXPECT_EQ(utils.alert_box(nullptr, "t", "m", "Never again"), pick_default);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].default_button, "OK");
    EXPECT_EQ(shown[0].alternate_button, "Never again");
  }
  shown.clear();
  answer = true;
  EXPECT_TRUE(utils.alert_box(nullptr, "t", "m", ""));
  EXPECT_EQ(shown[0].alternate_button, "");
}

// The second button's role goes to the alert as the caller gives it; the forms without a
// role make it the cancel button.
TEST_F(alerts, TheSecondButtonsRoleReachesTheAlert) {
  using role = kv1::iutils::button_role;
  using kv1::sys::button_role;
  utils.alert_box(nullptr, "t", "m", "", "OK and don't show again", role::choice);
  utils.alert_box(nullptr, "t", "m", "Delete", "Close", role::cancel);
  utils.alert_box(nullptr, "t", "m", "Cancel", "Cancel", role::choice);
  utils.alert_box(nullptr, "t", "m", "Delete", "Never again");
  utils.alert_box(nullptr, "t", "m", "Never again");
  ASSERT_EQ(shown.size(), 5u);
  // An explicit role wins over the label, so a button named "Cancel" can still be a choice.
  const button_role expected[] = {button_role::choice, button_role::cancel, button_role::choice,
                                  button_role::cancel, button_role::cancel};
  for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i].alternate_role, expected[i]) << i;
  EXPECT_EQ(shown[0].default_button, "OK");
  EXPECT_EQ(shown[1].alternate_button, "Close");
}

// An alert that cannot be shown answers as Escape does: a cancel button says no, a choice
// ("OK and don't show again") is never made for the user. The failure is logged once.
TEST_F(alerts, AnAlertThatFailsAnswersAsEscapeAndIsLogged) {
  using role = kv1::iutils::button_role;
  std::vector<std::string> logged;
  kv1::sys::set_log_sink([&](os_log_type_t, const std::string& line) { logged.push_back(line); });
  // The sink is unset by a destructor, so it is restored even when an ASSERT ends the test early.
  struct unset_sink {
    ~unset_sink() { kv1::sys::set_log_sink({}); }
  } unset;
  kv1::sys::set_alert_responder([](const alert_request&) -> bool { throw std::runtime_error("no window"); });
  struct row {
    std::string first, second;
    role second_role;
    bool expected;
  };
  // A second button with the cancel role gives false; a choice, or no second button at all, gives
  // true, the default button's answer.
  const row rows[] = {{"", "OK and don't show again", role::choice, true},
                      {"", "Cancel", role::cancel, false},
                      {"Delete", "Close", role::cancel, false},
                      {"", "", role::cancel, true},
                      {"", "", role::choice, true}};
  for (const row& r : rows) {
    logged.clear();
    EXPECT_EQ(utils.alert_box(nullptr, "Tavrin", "m", r.first, r.second, r.second_role), r.expected)
        << r.second;
    // Exactly one line per failed alert, naming the title and carrying the thrown message.
    EXPECT_EQ(logged, std::vector<std::string>{"Alert \"Tavrin\" failed: no window"}) << r.second;
  }
  // The forms without a role give the second button the cancel role.
  logged.clear();
  EXPECT_FALSE(utils.alert_box(nullptr, "Tavrin", "m", "Never again"));
  EXPECT_TRUE(utils.alert_box(nullptr, "Tavrin", "m", ""));
  // Two failed alerts give two lines: each failure is logged on its own.
  EXPECT_EQ(logged.size(), 2u);
}

TEST(AlertsWithoutDisplay, AnswerWithoutBlocking) {
  kv1::test::temp_folder dir;
  kv1::cutils_mac utils(dir.path(), "com.korvane", "com.korvane.tavrinofx");
  // DISPLAY is unset for this scope, so no alert can be shown; the answers follow the Escape rule,
  // false for a cancel button and true for a choice or no second button.
  kv1::test::scoped_env display("DISPLAY", std::nullopt);
  EXPECT_TRUE(utils.alert_box(nullptr, "t", "Saved.", ""));
  EXPECT_FALSE(utils.alert_box(nullptr, "t", "Delete the preset?", "Cancel"));
  EXPECT_FALSE(utils.alert_box(nullptr, "t", "Delete the preset?", "", "Close", kv1::iutils::button_role::cancel));
  EXPECT_TRUE(utils.alert_box(nullptr, "t", "m", "", "Cancel", kv1::iutils::button_role::choice));
}

TEST(MainThreadTest, FollowsTheMarkedUiThread) {
  kv1::test::temp_folder dir;
  kv1::cutils_mac utils(dir.path(), "com.korvane", "com.korvane.tavrinofx");
  // The thread that runs the test counts as main; another thread counts only while a
  // ui_thread_scope lives on it.
  EXPECT_TRUE(utils.is_main_thread());
  std::thread editor([&] {
    EXPECT_FALSE(utils.is_main_thread());
    kv1::sys::ui_thread_scope session;
    EXPECT_TRUE(utils.is_main_thread());
  });
  editor.join();
}

}  // namespace
