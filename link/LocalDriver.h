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

class TLocalDriver : public TProtocolDriver {
 public:
  TLocalDriver();
  ~TLocalDriver() override;

  void OpenPort() override;
  void ClosePort() override;
  std::string GetPortNames() override;

  std::unique_ptr<TComPort> Port;
};
