#pragma once
// Per-class logger over the driver's own small logging framework (categories, three levels,
// a file sink configured by the ".log4d" file beside the module).
#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace logging {
enum class Level { Debug, Info, Error };
}

class TLogger {
 public:
  explicit TLogger(const std::string& category);

  void Info(const std::string& message);
  void Debug(const std::string& message);
  void Error(const std::string& message, const std::exception* e = nullptr);
  void DebugIfEnabled(const std::string& message);
  // "%s: %s"; the value is already text here.
  void LogValue(const std::string& name, const std::string& value);
  void Separator();
  void LogRead(std::string_view bytes);
  void LogWrite(std::string_view bytes);
  // Dumps with the bytes of password fields masked as "**".
  // mask[i] true means byte i is a password byte.
  void LogWriteMasked(std::string_view bytes, const std::vector<bool>& mask);

  const std::string& Category() const { return category_; }

 private:
  void Write(logging::Level level, const std::string& message);
  std::string category_;
};

// Process-wide switches (all false at start).
bool LogEnabled();
bool DebugEnabled();
bool LogCommandsEnabled();
void SetLogEnabled(bool on);     // sets all three
void SetDebugEnabled(bool on);   // LogMethods
void SetLogCommands(bool on);    // LogCommands

std::string HexDump(std::string_view bytes);
std::string GetModulePath();
