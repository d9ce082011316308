/*
 * Tests the alert answer paths. An installed responder or presenter answers while it is set and
 * stops once cleared. The headless answer logs the text unchanged. Dismissing an alert always
 * chooses by the alternate button's role. These functions share process-wide hooks, so each test
 * clears the hook it set before it ends.
 */
#include <gtest/gtest.h>
#include <kv1/sys/alert.h>
#include <os/log.h>

namespace {

using kv1::sys::alert_request;

TEST(Alert, ResponderAnswersWhileSet) {
  // With no responder installed the call yields a falsy result rather than an answer.
  EXPECT_FALSE(kv1::sys::answer_from_responder({"t", "m", "OK", ""}));
  std::vector<alert_request> seen;
  kv1::sys::set_alert_responder([&](const alert_request& r) {
    seen.push_back(r);
    // The stub answers true only for a request that has no alternate button, so the two requests
    // below tell the answers apart.
    return r.alternate_button.empty();
  });
  EXPECT_EQ(kv1::sys::answer_from_responder({"t", "m", "OK", ""}), true);
  EXPECT_EQ(kv1::sys::answer_from_responder({"t", "m", "OK", "Cancel"}), false);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].alternate_button, "Cancel");
  // Setting an empty function returns a value that tests true while a responder was installed;
  // after that, no responder answers.
  EXPECT_TRUE(static_cast<bool>(kv1::sys::set_alert_responder({})));
  EXPECT_FALSE(kv1::sys::answer_from_responder({"t", "m", "OK", ""}));
}

TEST(Alert, PresenterAnswersWhenItShowsTheAlert) {
  EXPECT_FALSE(kv1::sys::answer_from_presenter({"t", "m", "OK", ""}));
  int asked = 0;
  kv1::sys::set_alert_presenter([&](const alert_request& r) -> std::optional<bool> {
    ++asked;
    // A presenter that returns nullopt declines the request, and the caller gets nullopt back
    // unchanged.
    if (r.title == "not mine") return std::nullopt;
    return r.alternate_button.empty();
  });
  EXPECT_EQ(kv1::sys::answer_from_presenter({"t", "m", "OK", "Cancel"}), false);
  EXPECT_EQ(kv1::sys::answer_from_presenter({"not mine", "m", "OK", ""}), std::nullopt);
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(static_cast<bool>(kv1::sys::set_alert_presenter({})));
  EXPECT_FALSE(kv1::sys::answer_from_presenter({"t", "m", "OK", ""}));
}

TEST(Alert, HeadlessAnswerTakesTheCautiousButtonAndLogsTheTextAsIs) {
  std::vector<std::string> lines;
  kv1::sys::set_log_sink([&](os_log_type_t, const std::string& s) { lines.push_back(s); });
  // The message holds printf directives, and the assertion below checks that they reach the log as
  // plain text, prefixed by the title.
  EXPECT_TRUE(kv1::sys::headless_answer({"Tavrin", "Saved 100%s %n", "OK", ""}));
  // With the default role the "Cancel" alternate counts as the cancel button, so the headless
  // answer is false and the log line records it.
  EXPECT_FALSE(kv1::sys::headless_answer({"Tavrin", "Delete preset?", "OK", "Cancel"}));
  kv1::sys::set_log_sink({});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("Tavrin: Saved 100%s %n"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("answered Cancel"), std::string::npos) << lines[1];
}

// Escape, the close button and an alert nobody can answer take the cancel button when
// there is one and otherwise the standard OK: never an alternate that stores a choice. The
// button's role decides, whatever its words.
TEST(Alert, DismissingNeverPicksAButtonThatStoresAChoice) {
  using kv1::sys::button_role;
  struct row {
    const char* alternate;
    button_role role;
    bool answer;
  };
  // Expected answers: with an empty alternate the answer is true for either role; a cancel-role
  // alternate gives false; a choice-role alternate gives true. Words such as "Cancel", "No" or a
  // trailing space change nothing.
  const row rows[] = {{"", button_role::cancel, true},
                      {"", button_role::choice, true},
                      {"Cancel", button_role::cancel, false},
                      {"Abbrechen", button_role::cancel, false},
                      {"OK and don't show again", button_role::choice, true},
                      {"OK und Warnung nicht erneut zeigen", button_role::choice, true},
                      {"No", button_role::choice, true},
                      {"No", button_role::cancel, false},
                      {"Close", button_role::cancel, false},
                      {"Schließen", button_role::cancel, false},
                      {"cancel", button_role::cancel, false},
                      {"Cancel", button_role::choice, true},
                      {"Abbrechen", button_role::choice, true},
                      {"Cancel ", button_role::choice, true}};
  for (const row& r : rows) {
    const kv1::sys::alert_request request{"Tavrin", "m", "OK", r.alternate, r.role};
    const bool cancels = r.role == button_role::cancel;
    // The role flag is printed beside the alternate's text so that a failing row can be
    // identified.
    EXPECT_EQ(kv1::sys::dismiss_answer(request), r.answer) << r.alternate << " " << cancels;
    EXPECT_EQ(kv1::sys::headless_answer(request), r.answer) << r.alternate << " " << cancels;
  }
  // A request that names no role gives its alternate the cautious one.
  EXPECT_EQ(kv1::sys::alert_request{}.alternate_role, button_role::cancel);
  // This request gives four fields and leaves the role at its default of cancel, so the "Close"
  // alternate makes the dismiss answer false.
  EXPECT_FALSE(kv1::sys::dismiss_answer({"Tavrin", "m", "OK", "Close"}));
}

}  // namespace
