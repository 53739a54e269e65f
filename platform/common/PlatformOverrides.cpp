// The seams tests use to put their own settings stores and module path under the driver.
#include <atomic>
#include <mutex>

#include "platform/Platform.h"
#include "platform/common/PlatformDetail.h"

namespace platform {
namespace {

std::atomic<SettingsStore*> g_currentUser{nullptr};
std::atomic<SettingsStore*> g_localMachine{nullptr};

std::mutex g_moduleMutex;
std::filesystem::path g_moduleOverride;

}  // namespace

SettingsStore& CurrentUserSettings() {
  if (SettingsStore* s = g_currentUser.load()) return *s;
  return detail::DefaultCurrentUserSettings();
}

SettingsStore& LocalMachineSettings() {
  if (SettingsStore* s = g_localMachine.load()) return *s;
  return detail::DefaultLocalMachineSettings();
}

void SetCurrentUserSettingsForTesting(SettingsStore* store) { g_currentUser.store(store); }
void SetLocalMachineSettingsForTesting(SettingsStore* store) { g_localMachine.store(store); }

std::filesystem::path ModuleFileName() {
  {
    std::lock_guard lock(g_moduleMutex);
    if (!g_moduleOverride.empty()) return g_moduleOverride;
  }
  return detail::DefaultModuleFileName();
}

void SetModuleFileNameForTesting(const std::filesystem::path& path) {
  std::lock_guard lock(g_moduleMutex);
  g_moduleOverride = path;
}

}  // namespace platform
