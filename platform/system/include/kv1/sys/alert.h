// NSAlert, the part we use: a modal alert with a message text, an informative text, a
// default button and an optional alternate button, answering whether the default button
// ended it. The editor toolkit shows it in its own windows while one is open (a presenter);
// else the desktop back-end shows it on X11 (desktop.h); without a display, or in tests, a
// responder answers instead.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kv1::sys {

// What the alternate button does. A cancel button answers "no" to the alert's question; a
// choice button picks something of its own ("OK and don't show again") and is never taken
// for the user. The role, not the button's words, decides: a cancel button may be titled
// "Close", and a choice may be titled anything.
enum class button_role { cancel, choice };

struct alert_request {
  std::string title;             // the alert's message text, shown in bold
  std::string message;           // its informative text; shown as it is, never as a format
  std::string default_button;    // never empty: the caller puts "OK" in when it has none
  std::string alternate_button;  // empty: no alternate button
  // The cautious role unless the caller says otherwise: dismissing then answers "no".
  button_role alternate_role = button_role::cancel;
};

// Answers an alert: true for the default button.
using alert_responder = std::function<bool(const alert_request&)>;

// Test hook: while a responder is set, every alert goes to it and nothing is shown. Pass an
// empty function to go back to the desktop. Returns the responder that was set before.
alert_responder set_alert_responder(alert_responder responder);
// The responder's answer, or nothing when none is set.
std::optional<bool> answer_from_responder(const alert_request& request);

// Shows an alert in the windows of the application's own window system (the editor
// toolkit's, on the editor's connection, so that the editor's windows stay drawn beneath it
// and get no input meanwhile); nothing when it does not show this alert (no window of its
// own is open). Called on the UI thread only.
using alert_presenter = std::function<std::optional<bool>(const alert_request&)>;

// Installs the presenter; an empty function removes it. Returns the one set before.
alert_presenter set_alert_presenter(alert_presenter presenter);
// The presenter's answer, or nothing when none is set or it did not show the alert.
std::optional<bool> answer_from_presenter(const alert_request& request);

// The answer of Escape and of the window's close button, which must never choose for the
// user: the alternate button when its role is cancel, else the default button. An alternate
// in the choice role may store a choice ("OK and don't show again"); the default button of
// this product's alerts is the platform's standard OK wherever the alternate is a choice.
bool dismiss_answer(const alert_request& request);

// The answer when nobody can be asked (no display): the one Escape gives, so that a
// confirmation is cancelled and no choice is stored. The alert's texts go to the system log.
bool headless_answer(const alert_request& request);

}  // namespace kv1::sys
