/*
 * Keeps the process-wide alert responder and presenter in two slots behind one mutex. The setters
 * swap in the new one and return the previous one. The answer_from_ functions call a copy of the
 * slot taken under the lock. headless_answer logs the alert and returns the answer that dismissing
 * it would give.
 */
#include <kv1/sys/alert.h>
#include <os/log.h>

#include <mutex>

namespace kv1::sys {

namespace {
std::mutex responder_mutex;
alert_responder responder;
alert_presenter presenter;

// The responder and the presenter are set and read under one lock; the one read is called
// outside it, so that it may set either again.
template <class F>
F exchange_under_lock(F& slot, F next) {
  std::lock_guard lock(responder_mutex);
  std::swap(next, slot);
  return next;
}

template <class F>
std::optional<bool> answer_from(const F& slot, const alert_request& request) {
  F current;
  {
    std::lock_guard lock(responder_mutex);
    current = slot;
  }
  // The call runs on a copy outside the lock, so the callee may replace either slot meanwhile. An
  // empty slot gives nothing, so the caller can go on to its next way of answering.
  if (!current) return std::nullopt;
  return current(request);
}
}  // namespace

alert_responder set_alert_responder(alert_responder r) {
  return exchange_under_lock(responder, std::move(r));
}

std::optional<bool> answer_from_responder(const alert_request& request) {
  return answer_from(responder, request);
}

alert_presenter set_alert_presenter(alert_presenter p) {
  return exchange_under_lock(presenter, std::move(p));
}

std::optional<bool> answer_from_presenter(const alert_request& request) {
  return answer_from(presenter, request);
}

bool dismiss_answer(const alert_request& request) {
  // Dismissing answers false only when there is an alternate button with the cancel role. With no
  // alternate button it answers true.
  return request.alternate_button.empty() || request.alternate_role != button_role::cancel;
}

bool headless_answer(const alert_request& request) {
  const bool answer = dismiss_answer(request);
  const std::string line = "Alert without a display: " + request.title + ": " + request.message +
                           " [answered " + (answer ? request.default_button : request.alternate_button) + "]";
  os_log(OS_LOG_DEFAULT, "%{public}s", line.c_str());
  return answer;
}

}  // namespace kv1::sys
