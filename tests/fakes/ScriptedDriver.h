#pragma once
// An in-process connection driver for the engine's tests: it records every frame and time-out
// it is given and answers from a queue, so a test sees the exact bytes and chooses every
// outcome (an answer, silence, a device or COM failure) without a port.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "link/PrinterDriver.h"

class TFiscalPrinter;

namespace tamok_test {

// What the driver does with the next SendCommand.
struct ScriptedReply {
  enum class Kind { Answer, DriverError, ComError, OtherError };
  Kind kind = Kind::Answer;
  std::string answer;  // the whole answer frame, for Kind::Answer
  int32_t code = 0;    // EDriverError code or HRESULT
  std::string message;
};

struct SentFrame {
  int32_t timeout;
  std::string frame;
};

// The state one test shares with every driver the engine creates from it.
class ScriptedLink {
 public:
  // Queues an answer frame built around the data field (code, error byte, payload).
  void AnswerData(const std::string& data);
  // Queues an answer frame as it is.
  void AnswerFrame(const std::string& frame);
  // Queues an answer for the code: error byte 0 and the payload.
  void AnswerOk(uint8_t code, const std::string& payload = std::string());
  void AnswerError(uint8_t code, uint8_t error);
  // Queues no answer: EDriverError -1 "Нет связи", as the protocol raises it.
  void Silence(int count = 1);
  void FailDriver(int32_t code, const std::string& message);
  void FailCom(uint32_t hresult, const std::string& message);
  void FailOther(const std::string& message);

  // Frames sent, in order, with the time-out given for each.
  std::vector<SentFrame> sent;
  // Connection types the engine asked the factory for.
  std::vector<int32_t> created;
  int destroyed = 0;
  int openPorts = 0;
  int closePorts = 0;
  // Settings seen at the last OpenPort.
  int32_t lastByteTimeout = 0;
  int32_t lastComNumber = 0;
  int32_t lastBaudRate = 0;
  // With an empty queue the line is silent.
  std::deque<ScriptedReply> replies;
  // Answer frames the register still holds, for FetchHeldAnswer; empty: it holds none.
  std::deque<std::string> held;
  int fetches = 0;

  std::vector<std::string> Frames() const;
};

class ScriptedDriver : public TPrinterDriver {
 public:
  explicit ScriptedDriver(std::shared_ptr<ScriptedLink> link);
  ~ScriptedDriver() override;

  void OpenPort() override;
  void ClosePort() override;
  void SendCommand(int32_t timeoutMs, const std::string& frame) override;
  bool FetchHeldAnswer() override;

  // Makes the engine create ScriptedDrivers over the link.
  static void Install(TFiscalPrinter& engine, std::shared_ptr<ScriptedLink> link);

 private:
  std::shared_ptr<ScriptedLink> link_;
};

// STX, length, data, check byte.
std::string FrameOf(const std::string& data);
// Bytes from a text of hexadecimal pairs separated by blanks ("02 01 FC FD").
std::string Hex(const std::string& text);

}  // namespace tamok_test
