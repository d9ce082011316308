#include <kv1/sys/alert.h>
#include <os/log.h>

#include <mutex>

namespace kv1::sys {

namespace {
std::mutex responder_mutex;
alert_responder responder;
alert_presenter presenter;
}  // namespace

alert_responder set_alert_responder(alert_responder r) {
  std::lock_guard lock(responder_mutex);
  std::swap(r, responder);
  return r;
}

std::optional<bool> answer_from_responder(const alert_request& request) {
  alert_responder current;
  {
    std::lock_guard lock(responder_mutex);
    current = responder;
  }
  if (!current) return std::nullopt;
  return current(request);
}

alert_presenter set_alert_presenter(alert_presenter p) {
  std::lock_guard lock(responder_mutex);
  std::swap(p, presenter);
  return p;
}

std::optional<bool> answer_from_presenter(const alert_request& request) {
  alert_presenter current;
  {
    std::lock_guard lock(responder_mutex);
    current = presenter;
  }
  if (!current) return std::nullopt;
  return current(request);
}

bool headless_answer(const alert_request& request) {
  const bool answer = request.alternate_button.empty();
  const std::string line = "Alert without a display: " + request.title + ": " + request.message +
                           " [answered " + (answer ? request.default_button : request.alternate_button) + "]";
  os_log(OS_LOG_DEFAULT, "%{public}s", line.c_str());
  return answer;
}

}  // namespace kv1::sys
