#pragma once
// The one abstraction through which the engine reaches a register. Every operation has a
// harmless default, so a transport overrides only what it supports. Failures are raised as
// EDriverError.
#include <cstdint>
#include <functional>
#include <string>

class TPrinterDriver {
 public:
  TPrinterDriver() = default;
  virtual ~TPrinterDriver() = default;
  TPrinterDriver(const TPrinterDriver&) = delete;
  TPrinterDriver& operator=(const TPrinterDriver&) = delete;

  // Raw answer of the last SendCommand: STX, length, data, check byte.
  std::string Answer;
  int32_t ByteTimeout = 0;  // ms between bytes of an answer
  int32_t BaudRate = 0;     // bits per second
  int32_t ComNumber = 0;    // 1 = COM1
  std::function<void()> OnConnect;
  bool PortLocked = false;

  virtual int32_t GetNakCount() { return 0; }
  virtual int32_t GetMaxAnswerReads() { return 0; }
  virtual int32_t GetMaxSendAttempts() { return 0; }
  virtual int32_t GetMaxEnqAttempts() { return 0; }
  virtual void SetNakCount(int32_t) {}
  virtual void SetMaxAnswerReads(int32_t) {}
  virtual void SetMaxSendAttempts(int32_t) {}
  virtual void SetMaxEnqAttempts(int32_t) {}
  virtual void LockPort() { PortLocked = false; }
  virtual void Connect() {}
  virtual void OpenPort() {}
  virtual void ClosePort() {}
  virtual void UnlockPort() { PortLocked = false; }
  virtual void Disconnect() {}
  virtual void AdminUnlockPorts() { PortLocked = false; }
  virtual std::string GetDescription();
  virtual std::string GetServerVersion();
  virtual std::string GetServerComputerName() { return std::string(); }
  virtual void CloseCheck(int32_t /*comNumber*/) {}
  virtual void AdminUnlockPort(int32_t /*comNumber*/) { PortLocked = false; }
  virtual void OpenCheck(int32_t /*comNumber*/, int32_t /*password*/) {}
  virtual void SendCommand(int32_t /*timeoutMs*/, const std::string& /*frame*/) {}
  // Asks the register once more for an answer it still holds, after SendCommand brought one
  // that belongs to another command: true with that answer in Answer; false when the register
  // holds none or this transport cannot ask for it.
  virtual bool FetchHeldAnswer() { return false; }
  virtual std::string GetPortNames();
};

// Connection types of the engine's ConnectionType.
enum : int32_t {
  CT_LOCAL = 0,
  CT_TCP = 1,
  CT_DCOM = 2,
  CT_ESCAPE = 3,
  CT_PACKET = 4,
};

// Baud-rate index 0..6 <-> bits per second (other indexes give 4800).
int32_t BaudRateToBps(int32_t index);
