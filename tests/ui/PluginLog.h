#pragma once
// The record that the test plug-in (tests/fakes/plugin) keeps of its calls, in a file of the
// test that lives as long as this object: one line per notice, configure and unload.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/ui/DriverFixture.h"

namespace uitest {

// The plug-in's own record of what it was called for, in a file of this test.
class TPluginLog {
 public:
  TPluginLog() {
    wchar_t dir[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, dir);
    path_ = std::filesystem::path(dir) / ("tamok-plugin-" + std::to_string(GetCurrentProcessId()) + ".log");
    std::filesystem::remove(path_);
    SetEnvironmentVariableW(L"TAMOK_TEST_PLUGIN_LOG", path_.c_str());
  }
  ~TPluginLog() {
    SetEnvironmentVariableW(L"TAMOK_TEST_PLUGIN_LOG", nullptr);
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::ifstream in(path_);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

 private:
  std::filesystem::path path_;
};

// The folder "Plugins" beside Tamok.dll, whose driver objects notify the plug-ins there.
inline std::filesystem::path DriverPluginFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(DriverModule(), path, MAX_PATH);
  return std::filesystem::path(path).parent_path() / L"Plugins";
}

inline bool HasTestPlugin(const std::filesystem::path& folder) {
  return std::filesystem::exists(folder / L"TestPlugin.dll");
}

}  // namespace uitest
