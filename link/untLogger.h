#pragma once
// Per-class logger over the driver's own small logging framework: named categories, three
// levels, file sinks configured by the ".log4d" file beside the module.
//
// Configuration file: the module's path with its extension replaced by ".log4d" (for
// "C:\Kassa\Tamok.dll" that is "C:\Kassa\Tamok.log4d"), read once, at the first write made
// while logging is on. No file, or a file naming no appender, means no output at all, and no
// failure. The file is a subset of the log4j properties form, one "name=value" per line
// ('#' or ';' starts a comment, blanks around names and values do not count, names compare
// without regard to case):
//
//   log4d.rootLogger=DEBUG,app           level, then the appenders of the root
//   log4d.logger.TPrinterProtocol=INFO   a category of its own (a dotted name also covers the
//                                        categories below it); may add appenders after a comma
//   log4d.additivity.TComPort=false      the category's records stop at its own appenders
//   log4d.threshold=INFO                 nothing below this level is written anywhere
//   log4d.appender.app=TLogFileAppender  declares an appender (every appender is a file)
//   log4d.appender.app.fileName=Tamok.log  relative names are taken from the module's folder
//   log4d.appender.app.append=false      start a new file at each start (default: true)
//
// Levels: ALL, DEBUG, INFO, WARN, ERROR, FATAL, OFF; the driver writes DEBUG, INFO and ERROR.
// A category without a level of its own takes its parent's, and finally the root's (DEBUG
// when the file sets none). Other names (layouts and the like) are ignored.
//
// Log file: the driver's texts are Windows-1251 and are written as they are, so the log is a
// 1251 text file with CR LF line ends. Each line:
//   2024-03-05 14:07:09.123 [1] DEBUG TPrinterProtocol - -> 02 05 10 ** ** ** ** **
// local time, the thread's number in this process (1 for the first thread that logged),
// the level padded to five characters, the category and the message.
//
// Passwords never reach the log in the clear: byte dumps of command frames go through
// LogWriteMasked with PasswordMaskForFrame, dumps of answers through LogReadMasked with
// PasswordMaskForAnswer (which knows the command the answer belongs to); password property
// values are logged as kMaskedValue.
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace logging {

class Framework;

enum class Level { Debug, Info, Error };

// "DEBUG", "INFO", "ERROR".
const char* LevelName(Level level);

struct Record {
  Level level;
  std::string category;
  std::string message;
};

// The module path with ".log4d" in place of its extension.
std::filesystem::path ConfigFilePath();
// Replaces the configuration with the properties text (1251 bytes); relative file names are
// taken from baseDir. Opened files of the old configuration are closed.
void Configure(std::string_view properties, const std::filesystem::path& baseDir);
// Reads the configuration from a file; a missing or unreadable file gives the empty
// configuration (no output) and false.
bool ConfigureFromFile(const std::filesystem::path& path);
// Forgets the configuration and closes its files; the next write reads ConfigFilePath() again.
void ResetConfiguration();

// Captures, in memory, every record written while it lives, whatever the configuration says
// (only the switches decide). For tests; several may live at once.
class MemorySink {
 public:
  MemorySink();
  ~MemorySink();
  MemorySink(const MemorySink&) = delete;
  MemorySink& operator=(const MemorySink&) = delete;

  std::vector<Record> Records() const;
  std::vector<std::string> Messages() const;
  void Clear();

 private:
  friend class Framework;
  std::vector<Record> records_;  // guarded by the framework's lock
};

}  // namespace logging

// Logging never breaks the caller: no member throws. A record that cannot be made or written
// (no memory, a file that fails) is dropped, and the line is built inside, so callers pass
// its parts and need no guard of their own.
class TLogger {
 public:
  // A category that cannot be kept (no memory) leaves the logger writing under the root.
  explicit TLogger(std::string_view category) noexcept;

  void Info(std::string_view message) noexcept;
  void Debug(std::string_view message) noexcept;
  // With an exception, its text follows the message: "message: what"; the same with a text.
  void Error(std::string_view message, const std::exception* e = nullptr) noexcept;
  void Error(std::string_view message, std::string_view detail) noexcept;
  void DebugIfEnabled(std::string_view message) noexcept;
  // "%s: %s"; the value is already text here. Only when DebugEnabled too.
  void LogValue(std::string_view name, std::string_view value) noexcept;
  void Separator() noexcept;
  void LogRead(std::string_view bytes) noexcept;
  void LogWrite(std::string_view bytes) noexcept;
  // Dumps with the bytes of password fields shown as "**": mask[i] true means byte i is a
  // password byte; bytes beyond the mask are shown.
  void LogWriteMasked(std::string_view bytes, const std::vector<bool>& mask) noexcept;
  void LogReadMasked(std::string_view bytes, const std::vector<bool>& mask) noexcept;

  // True when a record of that level would reach a sink; lets callers skip building costly
  // messages.
  bool IsEnabled(logging::Level level) const noexcept;

  const std::string& Category() const { return category_; }

 private:
  // The record is the pieces joined.
  void Write(logging::Level level, std::string_view head, std::string_view separator = {},
             std::string_view tail = {}) noexcept;
  void Dump(const char* prefix, std::string_view bytes, const std::vector<bool>* mask) noexcept;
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
// HexDump with the masked bytes as "**".
std::string HexDumpMasked(std::string_view bytes, const std::vector<bool>& mask);
// Mask of a command frame as it goes to the register (STX, length, command code, data, check
// byte). The password fields, by data offset (data byte 0 is the command code; the offsets
// are those of link/PrinterFrame.h):
//   every command:            bytes 1..4, the operator password (for F3h the service password);
//   0Dh, 65h (fiscalization): bytes 5..8 too, the new tax-inspector password;
//   F3h:                      bytes 5..8 too, the new service password;
//   1Eh writing table 2, field 1 (the operators' passwords, any row): the value, bytes 9 on.
// A field is masked as far as the length byte and the frame reach into it, so a frame cut
// short still hides what it holds of a password. Commands sent as the code alone (16h, 61h,
// FCh), single control bytes and bytes without STX give an empty mask. When any byte is
// masked, the check byte (at 2 + N, when the frame reaches it) is masked too: as the XOR of
// the length and the data it would give away the XOR of the masked bytes. A frame without
// masked bytes keeps its check byte.
std::vector<bool> PasswordMaskForFrame(std::string_view frame);
// Mask of an answer frame (STX, length, command code, error byte, payload, check byte), given
// the command frame that it answers (empty when not known):
//   69h: payload bytes 0..3, the register's password;
//   1Fh: the whole payload when the request read table 2, field 1, and also when the request
//        is not a read of some other field: a held answer whose request this side never saw
//        may hold a password as well.
// The check byte is masked with them, as for command frames.
std::vector<bool> PasswordMaskForAnswer(std::string_view request, std::string_view answer);
// The same masks over the data of a command or an answer alone (the command code first; no
// STX, length or check byte), one entry per data byte.
std::vector<bool> PasswordMaskForCommandData(std::string_view data);
std::vector<bool> PasswordMaskForAnswerData(std::string_view requestData,
                                            std::string_view answerData);
// The register's table of the operators' passwords: table 2, the password in field 1.
bool IsPasswordField(int32_t table, int32_t field);
// Stands for a password value in value lines; the same whatever the password, so not even its
// length shows.
inline constexpr const char* kMaskedValue = "********";
// Full path of the module file, as 1251 text (for messages; open files through
// platform::ModuleFileName()).
std::string GetModulePath();
