#pragma once
// The connection driver for a register behind a print server: one TCP connection carrying
// text lines. Each request is one line ending in CR LF; each reply is one or more lines that
// begin with a three-digit code, "ddd-" continuing the reply and "ddd " (or a bare "ddd")
// ending it. Code 300 is success; any other code c fails the request with c - 300 (so 282 is
// -18, the port held by another client). The blank or minus sign after the code is not part
// of the reply text.
//
// Command frames travel in the COMMAND request as hex of a batch of items (4 bytes of the
// time-out in ms, least significant first, then the whole frame). With BufferingType 1 the
// commands that only print or register receipt lines are queued and go out with the next
// command whose answer is needed.
//
// Queued commands and failures:
// - A queued command is answered at once with a frame of its own: its command code, error 0
//   and one zero byte, so it is never decoded with the answer of an earlier command.
// - A flush that fails before its COMMAND request goes out (no connection, no session, the
//   port refused) sent nothing: the command that caused the flush is taken out of the batch
//   (its failure goes to the caller, who may repeat it), and the queued commands before it,
//   reported as done, stay for the next flush.
// - Once the COMMAND request is on its way the batch may have run, so the queue is emptied
//   and nothing of it is ever sent again. If no usable answer comes back (connection lost, a
//   reply code other than 300, an answer that the frame rule of link/PrinterFrame.h refuses
//   with -7 or -1, as it refuses the register server's), the flushing command fails, and,
//   when the batch held queued commands, one error line of the log names every command of
//   the batch, whose outcome is unknown, so that the till can check the register.
// - The server stops a batch at the first answer with a non-zero error byte and returns that
//   answer. When it belongs to a queued command, the flushing command fails with that error,
//   nothing is taken from the other command's answer (Answer is left empty), and one error
//   line names the failing command and every command of the batch after it (all those with
//   its code, when more than one has it), whose outcome is unknown.
// - ClosePort and Disconnect flush what is queued first, connecting afresh when the
//   connection is gone: the port or the driver goes, and no later command may be there to
//   take them. When that flush fails the queue is given up, and they raise the failure's code
//   with a text that names the commands and says they may not have reached the register
//   (kQueueMayBeLost); the log says whether they never left or their outcome is unknown. So
//   whoever closes or drops the driver learns of it: queued commands are never lost in
//   silence.
//
// Every wait has a deadline: connecting ConnectTimeout, a reply RequestTimeout, a COMMAND
// reply the sum of its items' time-outs and RequestTimeout.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/PrinterDriver.h"

class TLogger;

// The line connection to the print server (a TCP socket; tests put a double in its place).
// Failures raise std::exception with a readable text.
class TPacketConnection {
 public:
  virtual ~TPacketConnection() = default;
  virtual bool Connected() const = 0;
  virtual void Connect(const std::string& host, int32_t port, uint32_t timeoutMs) = 0;
  virtual void Disconnect() = 0;
  // The line with its CR LF.
  virtual void WriteLine(const std::string& line, uint32_t timeoutMs) = 0;
  // One line without its line end.
  virtual std::string ReadLine(uint32_t timeoutMs, size_t maxLength) = 0;
};

std::unique_ptr<TPacketConnection> CreateSocketPacketConnection();

class TPacketDriver : public TPrinterDriver {
 public:
  // The start of Disconnect's text when queued commands could not be flushed.
  static constexpr const char* kQueueMayBeLost = "Команды из очереди могли не дойти до ФР: ";

  // connection: nullptr for a TCP socket.
  explicit TPacketDriver(std::unique_ptr<TPacketConnection> connection = nullptr);
  ~TPacketDriver() override;

  std::string Buffer;  // queued items not yet sent
  int32_t TCPPort = 0;
  bool PortOpened = false;
  std::string ComputerName;
  int32_t BufferingType = 1;  // 0 every command at once; 1 commands of a receipt queued

  uint32_t ConnectTimeout = 10000;
  uint32_t RequestTimeout = 10000;
  static constexpr size_t MaxLineLength = 64 * 1024;
  static constexpr size_t MaxReplyLines = 1024;

  void Connect() override;
  void Disconnect() override;
  void OpenPort() override;
  void ClosePort() override;
  void LockPort() override;
  void UnlockPort() override;
  void AdminUnlockPort(int32_t comNumber) override;
  void AdminUnlockPorts() override;
  void SendCommand(int32_t timeoutMs, const std::string& frame) override;
  std::string GetDescription() override;
  std::string GetServerVersion() override;
  std::string GetServerComputerName() override;
  std::string GetPortNames() override;

  // Whether commands with this code may wait in the queue.
  static bool IsQueued(uint8_t code);
  // One reply line: its code and the text after the separator; false when it does not begin
  // with three digits followed by a blank, a minus sign or nothing. last: the line ends the
  // reply.
  static bool ParseReplyLine(const std::string& line, int32_t& code, bool& last, std::string& text);

  // Sends one request line and returns the reply text; raises EDriverError(code - 300) for a
  // code other than 300.
  std::string Request(const std::string& line, uint32_t timeoutMs = 0);

 private:
  TLogger& Logger();
  void ConnectionSetup();
  void Flush(bool forCaller);
  // The flush of ClosePort and Disconnect: the queue is given up when it fails.
  void FlushQueue();
  // "80h Продажа; 85h Закрытие чека" for the commands from index from on.
  static std::string CommandNames(const std::vector<uint8_t>& codes, size_t from);
  // The error line naming the commands of a batch whose outcome is unknown.
  void LogUnknownOutcome(const std::string& what, const std::vector<uint8_t>& codes, size_t from);
  // Connection failures close the connection, so the next request connects afresh.
  [[noreturn]] void ConnectionFailed(const std::exception& e);

  std::unique_ptr<TPacketConnection> connection_;
  std::unique_ptr<TLogger> logger_;
  bool portWanted_ = false;   // OpenPort ran and no ClosePort since
  size_t lastItem_ = 0;       // where the last item begins in Buffer
  std::vector<uint8_t> queuedCodes_;  // the command codes of the items in Buffer, in order
  uint32_t queuedTimeout_ = 0;  // sum of the queued items' time-outs
};
