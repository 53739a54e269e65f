#include "link/VersionInfo.h"

#include "platform/Platform.h"

TFileVersion GetFileVersion() {
  const std::array<uint16_t, 4> v = platform::ModuleFileVersion();
  TFileVersion result;
  result.Major = v[0];
  result.Minor = v[1];
  result.Release = v[2];
  result.Build = v[3];
  return result;
}

std::string GetFileVersionText() { return GetFileVersionText(GetFileVersion()); }

std::string GetFileVersionText(const TFileVersion& version) {
  return std::to_string(version.Major) + "." + std::to_string(version.Minor) + "." +
         std::to_string(version.Release) + "." + std::to_string(version.Build);
}
