#include "link/EscapeDriver.h"

#include <cstdio>

TEscapeDriver::TEscapeDriver(const TEthDrvFunctions* functions)
    : Port(std::make_unique<TEscapePort>(functions)) {
  Protocol = std::make_unique<TPrinterProtocol>(*Port);
}

TEscapeDriver::~TEscapeDriver() {
  // The port goes first (it closes itself), then the protocol that pointed at it.
  Port.reset();
  Protocol.reset();
}

void TEscapeDriver::OpenPort() {
  Port->Address = EscapeIP;
  Port->Port = static_cast<uint16_t>(EscapePort);
  Port->ByteTimeout = EscapeTimeout;
  Port->Open();
}

void TEscapeDriver::ClosePort() { Port->Close(); }

std::string TEscapeDriver::GetDescription() {
  char buf[96];
  std::snprintf(buf, sizeof buf, "ESCAPE %s:%d", EscapeIP.c_str(), static_cast<int>(EscapePort));
  return buf;
}
