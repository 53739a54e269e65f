#pragma once
// A serial port of this computer, COM1 being number 1, over the system's serial device
// (platform/SerialDevice.h: which device a number names, how the line is set up and held
// exclusively, and the time-out rules that both systems share).
//
// A zero or negative total time-out counts as 1 ms, so no read waits without a deadline;
// writes get ByteTimeout per byte (at least 1 ms a byte).
//
// Failures: -2 "СOM порт не доступен" when the device cannot be opened, -3 "СOM порт занят
// другим приложением" when another program holds it, -1 "Нет связи" for every failure of an
// open port, after the failure has been logged.
#include <cstdint>
#include <memory>
#include <string>

#include "link/SerialPort.h"

class TLogger;

namespace platform {
class SerialDevice;
class SerialError;
struct SerialLineErrors;
struct SerialTimeouts;
}  // namespace platform

class TComPort : public TSerialPort {
 public:
  TComPort();
  ~TComPort() override;

  int32_t BaudRate = 0;   // bits per second
  int32_t ComNumber = 0;  // 1 = COM1

  void Purge() override;
  void Open() override;
  void Close() override;
  void Read(int32_t count, std::string& data) override;
  void Write(const std::string& data) override;
  void SetTimeout(int32_t ms) override;
  bool ReadByte(uint8_t& value) override;

  bool IsOpen() const;
  // The system's handle (Windows) or file descriptor; all bits set while closed.
  intptr_t Handle() const;
  // "COM" and the number.
  std::string DeviceName() const;

  // The names of the set line-error bits, each with a blank before it, in the fixed order
  // of the log line.
  static std::string LineErrorNames(uint32_t mask);
  // "ClearCommError.Errors: 0x%.8x, %s" with the mask and its names.
  static std::string LineErrorsLine(uint32_t mask);
  // The time-out a wait really gets: at least 1 ms.
  static uint32_t EffectiveTimeout(int32_t ms) { return ms > 0 ? static_cast<uint32_t>(ms) : 1u; }

 private:
  TLogger& Logger();
  // The driver's error for a failure of the device; a failure of the open line is logged
  // first, with the line's errors.
  [[noreturn]] void Raise(const platform::SerialError& error);
  void ReportLineErrors(const platform::SerialLineErrors& errors);
  platform::SerialTimeouts Timeouts() const;

  std::unique_ptr<platform::SerialDevice> device_;
  std::unique_ptr<TLogger> logger_;
};
