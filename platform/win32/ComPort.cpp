// TComPort over the Windows communications API.
#include "link/ComPort.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "link/DriverError.h"
#include "link/untLogger.h"
#include "platform/Platform.h"

namespace {

HANDLE H(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

void TComPort::ReportFailure(uint32_t code) {
  char head[32];
  std::snprintf(head, sizeof head, "ERROR: 0x%.8x, ", static_cast<unsigned>(code));
  Logger().Error(head + platform::SystemErrorMessage(code));
  ReportLineErrors();
  RaiseDriverError(E_NOHARDWARE);
}

void TComPort::RaiseLastError() { ReportFailure(GetLastError()); }

void TComPort::ReportLineErrors() {
  // The line is opened with abort-on-error: until the error state is cleared here, every
  // read and write fails.
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(H(handle_), &errors, &status)) {
    Logger().Error("ClearCommError function failed");
  } else if (errors != 0) {
    Logger().Error(LineErrorsLine(errors));
  }
}

void TComPort::Open() {
  if (IsOpen()) return;
  const std::wstring path = L"\\\\.\\COM" + std::to_wstring(ComNumber);
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    // Windows says "access denied" for a port another program holds; Wine says "sharing
    // violation" for the same case.
    RaiseDriverError(e == ERROR_ACCESS_DENIED || e == ERROR_SHARING_VIOLATION ? E_PORTBUSY
                                                                              : E_PORTNOTAVAILABLE);
  }
  handle_ = reinterpret_cast<intptr_t>(h);
  timeoutsApplied_ = false;

  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = static_cast<DWORD>(BaudRate);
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
    const DWORD e = GetLastError();
    try {
      ReportFailure(e);
    } catch (...) {
      Close();
      throw;
    }
  }
  SetupComm(h, 1024, 1024);
}

void TComPort::Close() {
  if (!IsOpen()) return;
  CloseHandle(H(handle_));
  handle_ = kInvalidHandle;
  timeoutsApplied_ = false;
}

void TComPort::Purge() {
  PurgeComm(H(handle_), PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
}

void TComPort::SetTimeout(int32_t ms) {
  CurrentTimeout = ms;
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = ByteTimeout > 0 ? static_cast<DWORD>(ByteTimeout) : 0;
  t.ReadTotalTimeoutMultiplier = 0;
  t.ReadTotalTimeoutConstant = EffectiveTimeout(ms);
  t.WriteTotalTimeoutMultiplier = EffectiveTimeout(ByteTimeout);
  t.WriteTotalTimeoutConstant = 0;
  const uint32_t values[5] = {t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier,
                              t.ReadTotalTimeoutConstant, t.WriteTotalTimeoutMultiplier,
                              t.WriteTotalTimeoutConstant};
  if (timeoutsApplied_ && std::equal(values, values + 5, appliedTimeouts_)) return;
  if (!SetCommTimeouts(H(handle_), &t)) {
    timeoutsApplied_ = false;
    RaiseLastError();
  }
  std::copy(values, values + 5, appliedTimeouts_);
  timeoutsApplied_ = true;
}

bool TComPort::ReadUntil(int32_t count, std::string& data) {
  data.clear();
  if (count <= 0) return true;
  data.resize(static_cast<size_t>(count));
  DWORD read = 0;
  if (!ReadFile(H(handle_), data.data(), static_cast<DWORD>(count), &read, nullptr)) {
    const DWORD e = GetLastError();
    data.resize(read);
    ReportFailure(e);
  }
  data.resize(read);
  return static_cast<int32_t>(read) == count;
}

void TComPort::Read(int32_t count, std::string& data) {
  if (!ReadUntil(count, data)) RaiseLastError();
}

bool TComPort::ReadByte(uint8_t& value) {
  std::string data;
  if (!ReadUntil(1, data)) {
    ReportLineErrors();
    return false;
  }
  value = static_cast<uint8_t>(data[0]);
  return true;
}

void TComPort::Write(const std::string& data) {
  if (data.empty()) return;
  DWORD written = 0;
  if (!WriteFile(H(handle_), data.data(), static_cast<DWORD>(data.size()), &written, nullptr) ||
      written != data.size())
    RaiseLastError();
}
