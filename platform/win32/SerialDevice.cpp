// The serial device over the Windows communications API.
#include "platform/SerialDevice.h"

#include <windows.h>

#include <algorithm>

#include "platform/Platform.h"

namespace platform {

namespace {

class Win32SerialDevice : public SerialDevice {
 public:
  ~Win32SerialDevice() override { Close(); }

  bool IsOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }
  intptr_t Handle() const override { return reinterpret_cast<intptr_t>(handle_); }

  void Open(int32_t number, int32_t bitsPerSecond) override {
    if (IsOpen()) return;
    const std::wstring path = L"\\\\.\\COM" + std::to_wstring(number);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD e = GetLastError();
      // Windows says "access denied" for a port another program holds; Wine says "sharing
      // violation" for the same case.
      const bool busy = e == ERROR_ACCESS_DENIED || e == ERROR_SHARING_VIOLATION;
      throw SerialError(busy ? SerialError::Kind::Busy : SerialError::Kind::NotAvailable, e,
                        SystemErrorMessage(e));
    }
    handle_ = h;
    timeoutsApplied_ = false;

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = static_cast<DWORD>(bitsPerSecond);
    dcb.fBinary = TRUE;
    dcb.fParity = TRUE;
    dcb.fAbortOnError = TRUE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    if (!SetCommState(h, &dcb)) {
      // A port left open without its line state would take every later command at whatever
      // state it had; close it so that the next open starts again.
      const SerialError error = Failure(GetLastError());
      Close();
      throw error;
    }
    SetupComm(h, 1024, 1024);
  }

  void Close() override {
    if (!IsOpen()) return;
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    timeoutsApplied_ = false;
  }

  void Purge() override {
    // The input only. Under Wine a write ends when the kernel has the bytes, and aborting or
    // clearing the output (both flush it there) throws away what is still waiting in the line,
    // on a pty whatever the register has not read yet: the acknowledgement of the last answer
    // first of all, so that the register keeps that answer. On Windows this port's writes are
    // synchronous, so when one has ended nothing of ours is pending or buffered either.
    PurgeComm(handle_, PURGE_RXABORT | PURGE_RXCLEAR);
  }

  void SetTimeouts(const SerialTimeouts& timeouts) override {
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = timeouts.ReadGapMs;
    t.ReadTotalTimeoutMultiplier = 0;
    t.ReadTotalTimeoutConstant = timeouts.ReadTotalMs;
    t.WriteTotalTimeoutMultiplier = timeouts.WriteMsPerByte;
    t.WriteTotalTimeoutConstant = 0;
    const uint32_t values[5] = {t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier,
                                t.ReadTotalTimeoutConstant, t.WriteTotalTimeoutMultiplier,
                                t.WriteTotalTimeoutConstant};
    if (timeoutsApplied_ && std::equal(values, values + 5, applied_)) return;
    if (!SetCommTimeouts(handle_, &t)) {
      timeoutsApplied_ = false;
      throw Failure(GetLastError());
    }
    std::copy(values, values + 5, applied_);
    timeoutsApplied_ = true;
  }

  // The time-outs were handed over by SetTimeouts; the system applies them.
  bool Read(size_t count, std::string& data, const SerialTimeouts&) override {
    data.clear();
    if (count == 0) return true;
    data.resize(count);
    DWORD read = 0;
    if (!ReadFile(handle_, data.data(), static_cast<DWORD>(count), &read, nullptr)) {
      const DWORD e = GetLastError();
      data.resize(read);
      throw Failure(e);
    }
    data.resize(read);
    return read == count;
  }

  void ReadAll(size_t count, std::string& data, const SerialTimeouts& timeouts) override {
    if (!Read(count, data, timeouts)) throw Failure(GetLastError());
  }

  void Write(std::string_view data, const SerialTimeouts&) override {
    if (data.empty()) return;
    DWORD written = 0;
    if (!WriteFile(handle_, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) ||
        written != data.size())
      throw Failure(GetLastError());
  }

  SerialLineErrors TakeLineErrors() override {
    // The line is opened with abort-on-error: until the error state is cleared here, every
    // read and write fails.
    DWORD errors = 0;
    COMSTAT status{};
    SerialLineErrors result;
    if (!ClearCommError(handle_, &errors, &status)) result.Readable = false;
    else result.Mask = errors;
    return result;
  }

 private:
  // A failure of the open line, with the line's error state (which clears it).
  SerialError Failure(DWORD code) {
    const SerialLineErrors line = TakeLineErrors();
    return SerialError(SerialError::Kind::Failed, code, SystemErrorMessage(code), line);
  }

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  // The time-outs last given to the system, so that an unchanged value costs no call.
  uint32_t applied_[5] = {};
  bool timeoutsApplied_ = false;
};

}  // namespace

std::unique_ptr<SerialDevice> CreateSerialDevice() { return std::make_unique<Win32SerialDevice>(); }

}  // namespace platform
