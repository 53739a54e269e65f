#pragma once
// The fake register's status queries beyond the device type and the short status: the full
// status (11h), the font metrics (26h), the printer status (F9h) and the IBM statuses (D0h,
// D1h). The full status tells the register's whole state: the mode, sub-mode and flags of
// RegisterState, the clock of the service group, the document and shift numbers, serial
// number and fiscalizations of the receipt group, and the identity kept here.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fakes/FakeRegister.h"

namespace fakereg {

struct FontMetric {
  uint16_t PrintWidth;
  uint8_t CharWidth;
  uint8_t CharHeight;
};

struct QueriesState {
  // Firmware of the register and of its fiscal memory: version (two characters), build, date
  // (day, month, year - 2000).
  std::string FirmwareVersion = "A2";
  uint16_t FirmwareBuild = 4766;
  std::array<uint8_t, 3> FirmwareDate = {30, 1, 6};
  std::string FMVersion = "B1";
  uint16_t FMBuild = 16;
  std::array<uint8_t, 3> FMDate = {1, 2, 3};

  uint8_t LogicalNumber = 1;  // the register's number in the shop
  uint8_t PortNumber = 1;     // the port the host is on
  // Fiscal-memory flags; bit 6 (shift open) is added while the mode says a shift is open.
  uint8_t FMFlags = 0x01;
  uint16_t FMCapacity = 2100;      // shift records the fiscal memory holds
  uint8_t MaxRegistrations = 16;   // fiscalizations the fiscal memory holds

  // Fonts 1..n as 26h tells them.
  std::vector<FontMetric> Fonts = {{432, 12, 25}, {432, 24, 45}, {432, 12, 12}, {432, 24, 25},
                                   {400, 10, 19}, {432, 12, 25}, {432, 12, 25}};

  uint8_t PrinterStatus = 0;  // F9h

  // IBM statuses (D0h, D1h).
  std::array<uint8_t, 8> IBMStatusBytes{};
  uint8_t IBMFlags = 0;
  // Numbers of the last sale, buy, return of a sale and return of a buy receipt.
  std::array<uint16_t, 4> IBMLastReceipts{};
  // Start of the shift: day, month, year - 2000, hour, minute, second.
  std::array<uint8_t, 6> IBMSessionStart{};
};

// The query state of the register (created by RegisterQueryCommands).
QueriesState& Queries(FakeRegister& reg);

}  // namespace fakereg
