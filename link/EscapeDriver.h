#pragma once
// The connection driver for a register behind the Ethernet adapter: the frame protocol over
// the adapter library's port. The adapter connection is created anew at every OpenPort, which
// the engine calls before each command. The protocol keeps its own limits; its counters and
// limits cannot be read or changed through this driver (they read 0, as for every driver
// without the frame protocol).
#include <cstdint>
#include <memory>
#include <string>

#include "link/EscapePort.h"
#include "link/PrinterDriver.h"
#include "link/PrinterProtocol.h"

class TEscapeDriver : public TFrameDriver {
 public:
  // functions: a table to use instead of "Escape.dll" (tests); nullptr for the library.
  explicit TEscapeDriver(const TEthDrvFunctions* functions = nullptr);
  ~TEscapeDriver() override;

  std::string EscapeIP = "127.0.0.1";
  std::unique_ptr<TEscapePort> Port;
  int32_t EscapePort = 1000;
  int32_t EscapeTimeout = 1000;  // the port's byte time-out, ms

  void OpenPort() override;
  void ClosePort() override;
  std::string GetDescription() override;
};
