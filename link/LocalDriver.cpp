#include "link/LocalDriver.h"

#include "link/DevicePorts.h"

TLocalDriver::TLocalDriver()
    : Port(std::make_unique<TComPort>()) {
  Protocol = std::make_unique<TPrinterProtocol>(*Port);
}

TLocalDriver::~TLocalDriver() {
  // The port goes first (it closes itself), then the protocol that pointed at it.
  Port.reset();
  Protocol.reset();
}

void TLocalDriver::OpenPort() {
  // The byte time-out of an open port takes effect with the next command; the speed and the
  // number only when the port is opened again.
  Port->ByteTimeout = ByteTimeout;
  Port->BaudRate = BaudRate;
  Port->ComNumber = ComNumber;
  Port->Open();
}

void TLocalDriver::ClosePort() { Port->Close(); }

std::string TLocalDriver::GetPortNames() { return TDevicePorts::GetSystemPortNamesText(); }
