// Where iutils::get_instance finds the utilities object of the binary.
#include <kv1/iutils.h>

#include <atomic>

namespace kv1 {

namespace {
std::atomic<utils_provider> installed_provider{nullptr};
}  // namespace

void install_utils_provider(utils_provider provider) {
  installed_provider.store(provider, std::memory_order_release);
}

iutils* iutils::get_instance() {
  const utils_provider provider = installed_provider.load(std::memory_order_acquire);
  return provider != nullptr ? provider() : nullptr;
}

}  // namespace kv1
