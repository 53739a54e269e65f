#pragma once
// What each platform implementation supplies behind the test overrides of Platform.h.
#include <filesystem>

#include "platform/Platform.h"

namespace platform::detail {

SettingsStore& DefaultCurrentUserSettings();
SettingsStore& DefaultLocalMachineSettings();
std::filesystem::path DefaultModuleFileName();

}  // namespace platform::detail
