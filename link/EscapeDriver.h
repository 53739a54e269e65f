#pragma once
// The connection driver for a register behind the Ethernet adapter: the frame protocol over
// the adapter library's port. The adapter connection is created anew at every OpenPort, which
// the engine calls before each command.
#include <cstdint>
#include <memory>
#include <string>

#include "link/EscapePort.h"
#include "link/PrinterDriver.h"
#include "link/PrinterProtocol.h"

class TEscapeDriver : public TPrinterDriver {
 public:
  // functions: a table to use instead of "Escape.dll" (tests); nullptr for the library.
  explicit TEscapeDriver(const TEthDrvFunctions* functions = nullptr);
  ~TEscapeDriver() override;

  std::string EscapeIP = "127.0.0.1";
  std::unique_ptr<TEscapePort> Port;
  int32_t EscapePort = 1000;
  int32_t EscapeTimeout = 1000;  // the port's byte time-out, ms
  std::unique_ptr<TPrinterProtocol> Protocol;

  // The protocol's counters and limits, as over a serial port.
  int32_t GetNakCount() override { return Protocol->NakCount; }
  int32_t GetMaxAnswerReads() override { return Protocol->MaxAnswerReads; }
  int32_t GetMaxSendAttempts() override { return Protocol->MaxSendAttempts; }
  int32_t GetMaxEnqAttempts() override { return Protocol->MaxEnqAttempts; }
  void SetNakCount(int32_t value) override { Protocol->NakCount = value; }
  void SetMaxAnswerReads(int32_t value) override { Protocol->MaxAnswerReads = value; }
  void SetMaxSendAttempts(int32_t value) override { Protocol->MaxSendAttempts = value; }
  void SetMaxEnqAttempts(int32_t value) override { Protocol->MaxEnqAttempts = value; }

  void OpenPort() override;
  void ClosePort() override;
  void SendCommand(int32_t timeoutMs, const std::string& frame) override;
  std::string GetDescription() override;
};
