// A system log that fails: while a refusing_log lives, every line that `refuse` picks makes
// the log throw std::bad_alloc, as a line does when there is no memory to make it; the other
// lines are kept for the test. Lines go to neither syslog nor the host's capture meanwhile.
#pragma once

#include <os/log.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace kv1::test {

class refusing_log {
 public:
  explicit refusing_log(std::function<bool(const std::string&)> refuse) {
    sys::set_log_sink([this, refuse = std::move(refuse)](os_log_type_t, const std::string& line) {
      if (refuse(line)) throw std::bad_alloc();
      std::lock_guard lock(mutex_);
      kept_.push_back(line);
    });
  }
  ~refusing_log() { sys::set_log_sink({}); }
  refusing_log(const refusing_log&) = delete;
  refusing_log& operator=(const refusing_log&) = delete;

  bool kept(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return std::find(kept_.begin(), kept_.end(), line) != kept_.end();
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return kept_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> kept_;
};

// Lines that begin with `prefix`.
inline std::function<bool(const std::string&)> starting_with(std::string prefix) {
  return [prefix = std::move(prefix)](const std::string& line) { return line.rfind(prefix, 0) == 0; };
}

}  // namespace kv1::test
