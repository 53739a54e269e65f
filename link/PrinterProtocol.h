#pragma once
// The register's frame protocol: one command frame out, one answer frame back, over a byte
// port. Half duplex and driven by the host: ENQ asks whether the register is idle (NAK) or
// still holds an answer nobody collected (ACK); every frame is acknowledged with ACK or
// rejected with NAK; the frame's layout and its check byte are those of link/PrinterFrame.h.
//
// Every failure raises EDriverError -1 "Нет связи"; the port raises its own failures.
// One exchange at a time; nothing here is locked.
#include <cstdint>
#include <memory>
#include <string>

#include "link/PrinterDriver.h"
#include "link/PrinterFrame.h"
#include <string_view>

class TSerialPort;
class TLogger;

class TPrinterProtocol {
 public:
  static constexpr uint8_t STX = TPrinterFrame::STX;
  static constexpr uint8_t ENQ = 0x05;
  static constexpr uint8_t ACK = 0x06;
  static constexpr uint8_t NAK = 0x15;

  // The port is not owned; it must outlive the protocol.
  explicit TPrinterProtocol(TSerialPort& port);
  ~TPrinterProtocol();
  TPrinterProtocol(const TPrinterProtocol&) = delete;
  TPrinterProtocol& operator=(const TPrinterProtocol&) = delete;

  // Every byte of the last answer attempt as it was read: STX, length, data, check byte.
  std::string Answer;
  TSerialPort* Port;
  int32_t NakCount = 0;         // NAKs the register gave to frames; reset from outside
  int32_t MaxSendAttempts = 3;  // writes of one frame
  int32_t MaxAnswerReads = 3;   // answers read while synchronising
  int32_t MaxEnqAttempts = 3;   // ENQs left unanswered (or answered oddly) while synchronising

  // One complete exchange; timeoutMs bounds the wait for the answer's STX and length byte.
  // Afterwards Answer holds the answer frame.
  void Send(int32_t timeoutMs, const std::string& frame);

  // One synchronisation that keeps what it reads: true with the answer the register still
  // held in Answer, false when it holds none (NAK to the ENQ).
  bool FetchHeldAnswer();

  // The frame's check byte over these bytes (TPrinterFrame::CheckByte).
  static uint8_t CalcCRC(std::string_view bytes) { return TPrinterFrame::CheckByte(bytes); }

 private:
  TLogger& Logger();
  [[noreturn]] void Fail(const char* why);
  bool ReadByte(uint8_t& value);
  void WriteControl(uint8_t value);
  void WriteFrame(const std::string& frame);
  // Dumps the block read after STX and the length byte (already in Answer).
  void LogBlock(const std::string& block);
  bool ReadAnswer(bool& nakSent);
  bool Synchronize(bool drain);
  void SendFrame(const std::string& frame);
  void LogDrainedAnswer();
  int32_t BlockTimeout(int32_t count) const;

  std::unique_ptr<TLogger> logger_;
  // The last frame sent: the answers read, drained ones included, are masked by its fields.
  std::string request_;
};

// A connection driver whose exchanges run through one frame protocol (a serial port or the
// Ethernet adapter). The answer of a command is what came of the exchange, also when it
// failed, so that the dump of a failed command shows it.
class TFrameDriver : public TPrinterDriver {
 public:
  void SendCommand(int32_t timeoutMs, const std::string& frame) override;
  bool FetchHeldAnswer() override;

  // Made by the derived driver over its own port, which it frees first.
  std::unique_ptr<TPrinterProtocol> Protocol;
};

// One whose counters and limits are the protocol's too (the serial port; the Ethernet
// adapter's read 0 and cannot be set).
class TProtocolDriver : public TFrameDriver {
 public:
  int32_t GetNakCount() override { return Protocol->NakCount; }
  int32_t GetMaxAnswerReads() override { return Protocol->MaxAnswerReads; }
  int32_t GetMaxSendAttempts() override { return Protocol->MaxSendAttempts; }
  int32_t GetMaxEnqAttempts() override { return Protocol->MaxEnqAttempts; }
  void SetNakCount(int32_t value) override { Protocol->NakCount = value; }
  void SetMaxAnswerReads(int32_t value) override { Protocol->MaxAnswerReads = value; }
  void SetMaxSendAttempts(int32_t value) override { Protocol->MaxSendAttempts = value; }
  void SetMaxEnqAttempts(int32_t value) override { Protocol->MaxEnqAttempts = value; }
};
