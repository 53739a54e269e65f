#include "link/PrinterProtocol.h"

#include <cstddef>
#include <cstdio>
#include <limits>
#include <vector>

#include "link/DriverError.h"
#include "link/SerialPort.h"
#include "link/untLogger.h"

namespace {

// The answer mask over the block that follows STX and the length byte.
std::vector<bool> BlockMask(std::string_view request, const std::string& head, const std::string& block) {
  std::vector<bool> mask = PasswordMaskForAnswer(request, head + block);
  if (mask.size() <= head.size()) return {};
  mask.erase(mask.begin(), mask.begin() + static_cast<std::ptrdiff_t>(head.size()));
  return mask;
}

}  // namespace

TPrinterProtocol::TPrinterProtocol(TSerialPort& port) : Port(&port) {}

TPrinterProtocol::~TPrinterProtocol() = default;

TLogger& TPrinterProtocol::Logger() {
  if (!logger_) logger_ = std::make_unique<TLogger>("TPrinterProtocol");
  return *logger_;
}

void TPrinterProtocol::Fail(const char* why) {
  Logger().Error(why);
  RaiseDriverError(E_NOHARDWARE);
}

bool TPrinterProtocol::ReadByte(uint8_t& value) {
  const bool ok = Port->ReadByte(value);
  const char c = static_cast<char>(value);
  Logger().LogRead(ok ? std::string_view(&c, 1) : std::string_view());
  return ok;
}

void TPrinterProtocol::WriteControl(uint8_t value) {
  const std::string data(1, static_cast<char>(value));
  Logger().LogWrite(data);
  Port->Write(data);
}

void TPrinterProtocol::WriteFrame(const std::string& frame) {
  if (Logger().IsEnabled(logging::Level::Debug)) Logger().LogWriteMasked(frame, PasswordMaskForFrame(frame));
  Port->Write(frame);
}

void TPrinterProtocol::LogBlock(const std::string& block) {
  if (!Logger().IsEnabled(logging::Level::Debug)) return;
  try {
    Logger().LogReadMasked(block, BlockMask(request_, Answer, block));
  } catch (...) {
    // Also called while the read's own failure is on its way out; logging never replaces it.
  }
}

int32_t TPrinterProtocol::BlockTimeout(int32_t count) const {
  // The block's bytes follow each other at the line's pace, so the whole read gets one byte
  // time-out per byte and one more; a line that stops halfway still ends through the gap
  // between bytes.
  const int64_t ms = static_cast<int64_t>(Port->ByteTimeout) * (static_cast<int64_t>(count) + 1);
  if (ms < 0) return 0;
  if (ms > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(ms);
}

bool TPrinterProtocol::ReadAnswer(bool& nakSent) {
  Answer.clear();
  nakSent = false;
  uint8_t value = 0;
  if (!ReadByte(value)) return false;
  Answer += static_cast<char>(value);
  if (value != STX) return false;
  if (!ReadByte(value)) return false;
  Answer += static_cast<char>(value);

  const int32_t count = value + 1;  // data and check byte
  Port->SetTimeout(BlockTimeout(count));
  std::string block;
  try {
    Port->Read(count, block);
  } catch (...) {
    // Keep what did arrive, for the dump of the failed exchange.
    LogBlock(block);
    Answer += block;
    throw;
  }
  LogBlock(block);
  Answer += block;
  if (static_cast<int32_t>(block.size()) != count) Fail("Answer shorter than its length byte");

  if (!TPrinterFrame::CheckByteHolds(Answer)) {
    WriteControl(NAK);
    nakSent = true;
    return false;
  }
  WriteControl(ACK);
  return true;
}

void TPrinterProtocol::LogDrainedAnswer() {
  // A held answer belongs to a command whose outcome the caller never learnt; it must at
  // least be visible in the log.
  char line[96];
  const std::string_view data = TPrinterFrame::Data(Answer);
  if (data.size() >= TPrinterFrame::PayloadAt) {
    const TPrinterFrame::TAnswer held = TPrinterFrame::SplitAnswer(data);
    std::snprintf(line, sizeof line, "Pending answer discarded: command %.2xh, error %.2xh",
                  held.Code, held.Error);
  } else if (!data.empty()) {
    std::snprintf(line, sizeof line, "Pending answer discarded: command %.2xh",
                  static_cast<uint8_t>(data[TPrinterFrame::CodeAt]));
  } else {
    std::snprintf(line, sizeof line, "Pending answer discarded: empty answer");
  }
  Logger().Error(line);
}

bool TPrinterProtocol::Synchronize(bool drain) {
  int32_t enq = 1;
  int32_t reads = 1;
  for (;;) {
    WriteControl(ENQ);
    uint8_t value = 0;
    if (!ReadByte(value)) {
      ++enq;
    } else if (value == ACK) {
      bool nakSent = false;
      const bool ok = ReadAnswer(nakSent);
      if (ok && !drain) return true;
      if (!ok && !nakSent) Fail("No pending answer after ACK");
      if (ok) LogDrainedAnswer();
      ++reads;
      Port->SetTimeout(Port->ByteTimeout);
    } else if (value == NAK) {
      return false;
    } else {
      ++enq;
    }
    if (enq > MaxEnqAttempts) Fail("No answer to ENQ");
    if (reads > MaxAnswerReads) Fail("Too many pending answers");
  }
}

void TPrinterProtocol::SendFrame(const std::string& frame) {
  // From the first write on, an answer the register holds belongs to this frame.
  request_ = frame;
  int32_t tries = 1;
  for (;;) {
    WriteFrame(frame);
    uint8_t value = 0;
    if (!ReadByte(value)) Fail("No acknowledgement of the frame");
    if (value == ACK) return;
    if (value != NAK) Fail("Unexpected byte instead of the acknowledgement");
    ++NakCount;
    ++tries;
    if (tries > MaxSendAttempts) Fail("Frame rejected too often");
  }
}

void TPrinterProtocol::Send(int32_t timeoutMs, const std::string& frame) {
  Port->Purge();
  Port->SetTimeout(Port->ByteTimeout);
  Synchronize(true);
  SendFrame(frame);
  Port->SetTimeout(timeoutMs);
  bool nakSent = false;
  if (ReadAnswer(nakSent)) return;

  // Either the answer was rejected (bad check byte) or it did not come although the register
  // took the frame: the register keeps its answer until it is acknowledged, so one more
  // synchronisation fetches it. A rejected answer is never handed on.
  Port->SetTimeout(Port->ByteTimeout);
  if (!nakSent) Logger().Error("No answer within the command time-out");
  if (!Synchronize(false)) Fail("The register holds no answer");
}

bool TPrinterProtocol::FetchHeldAnswer() {
  Port->SetTimeout(Port->ByteTimeout);
  return Synchronize(false);
}

void TFrameDriver::SendCommand(int32_t timeoutMs, const std::string& frame) {
  try {
    Protocol->Send(timeoutMs, frame);
  } catch (...) {
    Answer = Protocol->Answer;
    throw;
  }
  Answer = Protocol->Answer;
}

bool TFrameDriver::FetchHeldAnswer() {
  const bool held = Protocol->FetchHeldAnswer();
  Answer = Protocol->Answer;
  return held;
}
