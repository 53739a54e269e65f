// TComPort: the driver's serial port over the system's serial device. Here the device's
// failures become the driver's result codes, logged as the port has always logged them.
#include "link/ComPort.h"

#include <cstdio>

#include "link/DriverError.h"
#include "link/untLogger.h"
#include "platform/SerialDevice.h"

namespace {

struct LineError {
  uint32_t bit;
  const char* name;
};

// The order of the log line, not the order of the bits.
constexpr LineError kLineErrors[] = {
    {0x0010, " CE_BREAK"},    {0x0800, " CE_DNS"},     {0x0008, " CE_FRAME"},
    {0x0400, " CE_IOE"},      {0x8000, " CE_MODE"},    {0x1000, " CE_OOP"},
    {0x0002, " CE_OVERRUN"},  {0x0200, " CE_PTO"},     {0x0001, " CE_RXOVER"},
    {0x0004, " CE_RXPARITY"}, {0x0100, " CE_TXFULL"},
};

}  // namespace

TComPort::TComPort() : device_(platform::CreateSerialDevice()) {}

TComPort::~TComPort() {
  try {
    Close();
  } catch (...) {
  }
}

bool TComPort::IsOpen() const { return device_->IsOpen(); }

intptr_t TComPort::Handle() const { return device_->Handle(); }

std::string TComPort::DeviceName() const { return "COM" + std::to_string(ComNumber); }

std::string TComPort::LineErrorNames(uint32_t mask) {
  std::string names;
  for (const LineError& e : kLineErrors)
    if (mask & e.bit) names += e.name;
  return names;
}

std::string TComPort::LineErrorsLine(uint32_t mask) {
  char head[48];
  std::snprintf(head, sizeof head, "ClearCommError.Errors: 0x%.8x, ", static_cast<unsigned>(mask));
  return head + LineErrorNames(mask);
}

TLogger& TComPort::Logger() {
  if (!logger_) logger_ = std::make_unique<TLogger>("TComPort");
  return *logger_;
}

void TComPort::ReportLineErrors(const platform::SerialLineErrors& errors) {
  if (!errors.Readable) {
    Logger().Error("ClearCommError function failed");
  } else if (errors.Mask != 0) {
    Logger().Error(LineErrorsLine(errors.Mask));
  }
}

void TComPort::Raise(const platform::SerialError& error) {
  switch (error.ErrorKind) {
    case platform::SerialError::Kind::Busy:
      RaiseDriverError(E_PORTBUSY);
    case platform::SerialError::Kind::NotAvailable:
      RaiseDriverError(E_PORTNOTAVAILABLE);
    case platform::SerialError::Kind::Failed:
      break;
  }
  char head[32];
  std::snprintf(head, sizeof head, "ERROR: 0x%.8x, ", static_cast<unsigned>(error.Code));
  Logger().Error(head + std::string(error.what()));
  ReportLineErrors(error.LineErrors);
  RaiseDriverError(E_NOHARDWARE);
}

platform::SerialTimeouts TComPort::Timeouts() const {
  platform::SerialTimeouts t;
  t.ReadGapMs = ByteTimeout > 0 ? static_cast<uint32_t>(ByteTimeout) : 0;
  t.ReadTotalMs = EffectiveTimeout(CurrentTimeout);
  t.WriteMsPerByte = EffectiveTimeout(ByteTimeout);
  return t;
}

void TComPort::Open() {
  try {
    device_->Open(ComNumber, BaudRate);
  } catch (const platform::SerialError& e) {
    Raise(e);
  }
}

void TComPort::Close() { device_->Close(); }

void TComPort::Purge() { device_->Purge(); }

void TComPort::SetTimeout(int32_t ms) {
  CurrentTimeout = ms;
  try {
    device_->SetTimeouts(Timeouts());
  } catch (const platform::SerialError& e) {
    Raise(e);
  }
}

void TComPort::Read(int32_t count, std::string& data) {
  data.clear();
  if (count <= 0) return;
  try {
    device_->ReadAll(static_cast<size_t>(count), data, Timeouts());
  } catch (const platform::SerialError& e) {
    Raise(e);
  }
}

bool TComPort::ReadByte(uint8_t& value) {
  std::string data;
  bool complete = false;
  try {
    complete = device_->Read(1, data, Timeouts());
  } catch (const platform::SerialError& e) {
    Raise(e);
  }
  if (!complete) {
    ReportLineErrors(device_->TakeLineErrors());
    return false;
  }
  value = static_cast<uint8_t>(data[0]);
  return true;
}

void TComPort::Write(const std::string& data) {
  if (data.empty()) return;
  try {
    device_->Write(data, Timeouts());
  } catch (const platform::SerialError& e) {
    Raise(e);
  }
}
