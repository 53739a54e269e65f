#pragma once
// The text form of a settings tree, close to a .reg export so that people can read it:
//
//   [Software\Korvela\Tamok\Param]
//   "Timeout"=dword:00000064
//   "ComputerName"="KASSA-1"
//   "Picture"=hex:01,02,ff
//   @="the key's default value"
//
// The file is UTF-8; names and strings are 1251 inside the driver. In quoted texts \\ and \"
// stand for themselves, \n, \r, \t and \xHH for control bytes. hex(N): holds a value of
// another registry type N, kept as it is. Lines starting with ";" or "#" are comments.
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/common/SettingsTree.h"

namespace platform::detail {

class SettingsFileError : public std::runtime_error {
 public:
  SettingsFileError(int line, const std::string& what)
      : std::runtime_error("line " + std::to_string(line) + ": " + what), Line(line) {}
  int Line;
};

std::string FormatSettingsFile(const SettingsNode& root);
// Throws SettingsFileError for a line it cannot read.
SettingsNode ParseSettingsFile(std::string_view text);

}  // namespace platform::detail
