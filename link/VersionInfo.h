#pragma once
// The module's own file version (the fixed file version of its version resource).
#include <cstdint>
#include <string>

struct TFileVersion {
  uint16_t Major = 0;
  uint16_t Minor = 0;
  uint16_t Release = 0;
  uint16_t Build = 0;
};

// Zeros when the module has no version resource.
TFileVersion GetFileVersion();
// "%d.%d.%d.%d" of the module's version, or of the version given.
std::string GetFileVersionText();
std::string GetFileVersionText(const TFileVersion& version);
