#pragma once
// A serial port of this computer, COM1 being number 1. On Windows it is the communications
// API on "\\.\COMn". Natively the same rules run over termios: COMn is
// "$TAMOK_DOSDEVICES/comN" when that variable is set (the layout of a Wine prefix's
// dosdevices folder, so one link serves both builds), else /dev/ttyS(N-1); the port is held
// exclusively (TIOCEXCL and an advisory lock), so a second opener gets -3.
//
// Time-outs follow the Windows rules on both: a read ends when its bytes have come, when the
// total time-out (CurrentTimeout) has passed, or when ByteTimeout passes between two of its
// bytes. A zero or negative total time-out counts as 1 ms, so no read waits without a
// deadline; writes get ByteTimeout per byte (at least 1 ms a byte).
//
// Failures: -2 "СOM порт не доступен" when the device cannot be opened, -3 "СOM порт занят
// другим приложением" when another program holds it, -1 "Нет связи" for every failure of an
// open port, after the failure has been logged.
#include <cstdint>
#include <memory>
#include <string>

#include "link/SerialPort.h"

class TLogger;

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

  bool IsOpen() const { return handle_ != kInvalidHandle; }
  // The system's handle (Windows) or file descriptor; all bits set while closed.
  intptr_t Handle() const { return handle_; }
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
  static constexpr intptr_t kInvalidHandle = -1;

  TLogger& Logger();
  // Logs the system's last error, reports the line errors and raises -1.
  [[noreturn]] void RaiseLastError();
  [[noreturn]] void ReportFailure(uint32_t code);
  void ReportLineErrors();
  // Reads up to count bytes under the time-out rules; false when the time ran out first.
  bool ReadUntil(int32_t count, std::string& data);

  intptr_t handle_ = kInvalidHandle;
  std::unique_ptr<TLogger> logger_;
  // The time-outs last given to the system, so that an unchanged value costs no call.
  uint32_t appliedTimeouts_[5] = {};
  bool timeoutsApplied_ = false;
};
