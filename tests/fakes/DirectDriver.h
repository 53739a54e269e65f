#pragma once
// A connection driver without a line: it hands the command data to the fake register and its
// answer back as a frame.
#include <string>

#include "engine/FiscalPrinter.h"
#include "fakes/FakeRegister.h"
#include "link/PrinterDriver.h"

namespace tamok_test {

class DirectDriver : public TPrinterDriver {
 public:
  explicit DirectDriver(fakereg::FakeRegister& reg) : reg_(reg) {}
  void SendCommand(int32_t, const std::string& frame) override {
    Answer = TFiscalPrinter::BuildFrame(reg_.Execute(frame.substr(2, frame.size() - 3)));
  }

 private:
  fakereg::FakeRegister& reg_;
};

}  // namespace tamok_test
