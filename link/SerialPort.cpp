#include "link/SerialPort.h"

void TSerialPort::Read(int32_t /*count*/, std::string& data) { data.clear(); }

void TSerialPort::Write(const std::string& /*data*/) {}

void TSerialPort::SetTimeout(int32_t ms) { CurrentTimeout = ms; }

bool TSerialPort::ReadByte(uint8_t& value) {
  std::string data;
  Read(1, data);
  value = data.empty() ? 0 : static_cast<uint8_t>(data[0]);
  return !data.empty();
}
