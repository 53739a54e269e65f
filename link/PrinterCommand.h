#pragma once
// The register's commands with their names and answer time-outs, and the time-out file
// "Timeouts.cfg" beside the module.
//
// File form (TIniFile, Windows-1251, CR LF): one section per command named by its code as two
// upper-case hexadecimal digits, with the keys "Название" (the name, written for people; never
// read back) and "Таймаут" (milliseconds); then the section "Параметры" with the key
// "Использование" (the engine's TimeoutsUsing).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class TPrinterCommands;

class TPrinterCommand {
 public:
  TPrinterCommand(const TPrinterCommand&) = delete;
  TPrinterCommand& operator=(const TPrinterCommand&) = delete;

  uint8_t Code() const { return code_; }
  // GetCommandName of the code.
  const std::string& Name() const { return name_; }
  int32_t Timeout() const { return timeout_; }
  // Above TPrinterCommands::MaxTimeout the time-out is that bound.
  void SetTimeout(int32_t ms);
  int32_t DefaultTimeout() const { return defaultTimeout_; }
  // A copy of another table (the settings page's) takes that table's default.
  void SetDefaultTimeout(int32_t ms) { defaultTimeout_ = ms; }
  TPrinterCommands* Owner() const { return owner_; }
  // Moves the command to the end of another table's list (a command belongs to one table).
  void SetOwner(TPrinterCommands& owner);

 private:
  friend class TPrinterCommands;
  // Created by TPrinterCommands::Add, which puts it at the end of its list.
  TPrinterCommand(TPrinterCommands* owner, uint8_t code);
  TPrinterCommands* owner_;
  uint8_t code_;
  std::string name_;
  int32_t timeout_;
  int32_t defaultTimeout_;
};

class TPrinterCommands {
 public:
  // Fills the table with the register's 135 commands, each at its default time-out.
  TPrinterCommands();
  TPrinterCommands(const TPrinterCommands&) = delete;
  TPrinterCommands& operator=(const TPrinterCommands&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  // index 0..Count()-1; raises std::out_of_range otherwise.
  TPrinterCommand& Items(int index);
  const TPrinterCommand& Items(int index) const;
  // The first command with that code, or nullptr.
  TPrinterCommand* ItemByCode(uint8_t code);
  const TPrinterCommand* ItemByCode(uint8_t code) const;

  TPrinterCommand& Add(uint8_t code);
  void Clear();

  void SetAllTimeouts(int32_t ms);
  void ResetTimeouts();

  // Reads the time-outs and Usage. A missing file changes nothing; so does a file that cannot
  // be read (logged). A command whose section or value is missing, not a number or below 1
  // gets its default, one above MaxTimeout that bound (logged); lines the reader cannot parse
  // are logged and the file is left as it is. False when nothing was read.
  bool LoadFromFile(const std::filesystem::path& path);
  // Writes the whole table through a temporary file renamed into place, so a failure keeps
  // the old file. Raises EDriverError (E_UNKNOWN) with the reason.
  void SaveToFile(const std::filesystem::path& path) const;

  // Built-in time-out of a command (low 8 bits of the code count), in milliseconds.
  static int32_t GetDefaultTimeout(int32_t code);
  // The time-out the engine uses for a code the table does not know.
  static constexpr int32_t UnknownCommandTimeout = 10000;
  // The longest answer time-out of any command, from the file, the table or the engine's
  // CommandTimeout: ten minutes, four times the longest built-in one, so that a register
  // that went silent cannot hold a command for days.
  static constexpr int32_t MaxTimeout = 600000;

  int32_t Usage = 0;

 private:
  friend class TPrinterCommand;
  std::vector<std::unique_ptr<TPrinterCommand>> items_;
};
