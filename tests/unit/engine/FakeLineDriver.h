#pragma once
// The connection driver over the fake register's in-process line: the frame protocol as a
// serial driver runs it, without a device. The register and its line outlive every driver
// the engine creates and frees.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/FiscalPrinter.h"
#include "fakes/FakePorts.h"
#include "fakes/FakeRegister.h"
#include "fakes/FakeRegisterLink.h"
#include "link/PrinterDriver.h"
#include "link/PrinterProtocol.h"

namespace tamok_test {

class FakeLineDriver : public TProtocolDriver {
 public:
  explicit FakeLineDriver(fakereg::FakeRegisterLink& link) : port_(link) {
    Protocol = std::make_unique<TPrinterProtocol>(port_);
  }
  ~FakeLineDriver() override { port_.Close(); }

  // As a serial port: the speed is set when the port opens, and stays while it is open.
  void OpenPort() override {
    if (port_.IsOpen()) return;
    port_.ByteTimeout = ByteTimeout;
    port_.BaudRate = BaudRate;
    port_.Open();
  }
  void ClosePort() override { port_.Close(); }
  void SendCommand(int32_t timeoutMs, const std::string& frame) override {
    Protocol->Send(timeoutMs, frame);
    Answer = Protocol->Answer;
  }
  int Opens() const { return port_.Opens(); }

 private:
  fakereg::InProcessPort port_;
};

// An engine whose every driver talks to the one fake register over its in-process line.
class EngineOnFakeLine : public ::testing::Test {
 protected:
  EngineOnFakeLine() : line(reg) {
    engine.SetDriverFactory([this](TFiscalPrinter&, int32_t) {
      return std::make_unique<FakeLineDriver>(line);
    });
  }

  // Commands the register executed since the last call, by code.
  std::vector<uint8_t> Executed() {
    std::vector<uint8_t> codes;
    for (const std::string& r : reg.Requests()) codes.push_back(uint8_t(r[0]));
    reg.ClearRequests();
    return codes;
  }

  fakereg::FakeRegister reg;
  fakereg::FakeRegisterLink line;
  TFiscalPrinter engine;
};

}  // namespace tamok_test
