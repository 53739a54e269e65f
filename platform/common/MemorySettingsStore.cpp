// The in-memory settings store: tests, and the parts that keep settings for one run only.
#include <mutex>

#include "platform/Platform.h"
#include "platform/common/SettingsTree.h"

namespace platform {
namespace {

class MemoryBackend : public detail::SettingsBackend {
 public:
  void Read(const std::function<void(const detail::SettingsNode&)>& f) override {
    std::lock_guard lock(mutex_);
    f(root_);
  }
  void Modify(const std::function<bool(detail::SettingsNode&)>& f) override {
    std::lock_guard lock(mutex_);
    f(root_);
  }

 private:
  std::mutex mutex_;
  detail::SettingsNode root_;
};

}  // namespace

std::unique_ptr<SettingsStore> CreateMemorySettingsStore() {
  return detail::CreateTreeSettingsStore(std::make_shared<MemoryBackend>());
}

}  // namespace platform
