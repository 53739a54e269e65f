#pragma once
// An engine over a scripted link, with the answers the engine's tests need most.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/FiscalPrinter.h"
#include "fakes/ScriptedDriver.h"
#include "link/untLogger.h"

namespace tamok_test {

// The payload of a short status (10h): operator 30, both rolls and the point position set,
// mode 4, battery 5.0 V, power 24.0 V.
inline std::string ShortStatusPayload(uint16_t flags = 0x0013) {
  std::string p = Hex("1E 00 00 04 00 00 FF D8 00 00 00");
  p[1] = char(flags & 0xFF);
  p[2] = char(flags >> 8);
  return p;
}

// A full status (11h) payload of 46 bytes.
inline std::string FullStatusPayload(uint16_t flags = 0x0013) {
  std::string p(46, '\0');
  p[0] = 0x1E;                      // operator
  p[1] = 'A'; p[2] = '2';           // firmware version "A.2"
  p[3] = char(0x9E); p[4] = 0x12;   // build 4766
  p[5] = 30; p[6] = 1; p[7] = 6;    // firmware date 30.01.2006
  p[8] = 7;                         // logical number
  p[9] = 0x34; p[10] = 0x12;        // document number
  p[11] = char(flags & 0xFF); p[12] = char(flags >> 8);
  p[13] = 0x24;                     // mode 4, status 2
  p[14] = 3;                        // submode
  p[15] = 2;                        // port
  p[16] = 'B'; p[17] = '1';         // FM version "B.1"
  p[18] = 0x10; p[19] = 0x00;       // FM build 16
  p[20] = 1; p[21] = 2; p[22] = 3;  // FM date 01.02.2003
  p[23] = 15; p[24] = 6; p[25] = 24;  // date 15.06.2024
  p[26] = 13; p[27] = 45; p[28] = 30; // 13:45:30
  p[29] = 0x41;                     // FM flags: FM1, session open
  p[30] = 0x40; p[31] = char(0xE2); p[32] = 0x01; p[33] = 0x00;  // serial 123456
  p[34] = 0x05; p[35] = 0x00;       // session 5
  p[36] = 0x10; p[37] = 0x27;       // free FM records 10000
  p[38] = 1; p[39] = 15;            // registrations
  p[40] = 0x15; p[41] = char(0xCD); p[42] = 0x5B; p[43] = 0x07; p[44] = 0; p[45] = 0;  // INN 123456789
  return p;
}

// The device-type payload of the model that gets the internal model code 2.
inline std::string DeviceMetricsPayload(uint8_t minorProtocol = 6) {
  std::string p = Hex("00 00 01 00 00 00") + "FAKE";
  p[3] = char(minorProtocol);
  return p;
}

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() : link(std::make_shared<ScriptedLink>()), engine(std::make_unique<TFiscalPrinter>()) {
    ScriptedDriver::Install(*engine, link);
  }
  ~EngineTest() override {
    SetLogEnabled(false);
    SetLogCommands(false);
  }

  // Makes the summ factor known (100 with the point position set) without a command.
  void KnowFactors(bool pointPosition = true) {
    engine->SetECRFlags(pointPosition ? 0x10 : 0x00);
    engine->FQuantityFactor = 1000;
    engine->FDeviceTypeRead = true;
  }

  std::shared_ptr<ScriptedLink> link;
  std::unique_ptr<TFiscalPrinter> engine;
};

}  // namespace tamok_test
