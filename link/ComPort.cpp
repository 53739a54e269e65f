// The parts of TComPort that do not depend on the system; the rest lives in
// platform/<system>/ComPort.cpp.
#include "link/ComPort.h"

#include <cstdio>

#include "link/untLogger.h"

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

TComPort::TComPort() = default;

TComPort::~TComPort() {
  try {
    Close();
  } catch (...) {
  }
}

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
