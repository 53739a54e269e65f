#pragma once
// The connection driver for a register on a serial port of this computer: a TComPort and the
// frame protocol over it. An open port keeps the line it was opened with (number and speed);
// new ones take effect after ClosePort.
#include <cstdint>
#include <memory>
#include <string>

#include "link/ComPort.h"
#include "link/PrinterDriver.h"
#include "link/PrinterProtocol.h"

class TLocalDriver : public TPrinterDriver {
 public:
  TLocalDriver();
  ~TLocalDriver() override;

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
  std::string GetPortNames() override;

  std::unique_ptr<TComPort> Port;
  std::unique_ptr<TPrinterProtocol> Protocol;
};
