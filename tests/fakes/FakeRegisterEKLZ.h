#pragma once
// The fake register's EKLZ (A0h..BCh) and slip-document printer (70h..7Eh, 2Ah).
//
// The EKLZ answers only while the ECR flags say it is present (bit 5); otherwise every EKLZ
// command gives A1h. A report sent to the computer (B4h..BBh) answers with its first line and
// keeps the others for B3h, which hands them out one per call and then gives 34h. Printed
// reports (A0h..A6h) go on the paper tape of the receipt group.
//
// The slip printer keeps one fiscal slip receipt (70h/71h open it, 72h..75h add to it, 76h/77h
// close it with the change), its configuration, a buffer of numbered non-fiscal lines that
// 7Dh prints onto the slip, and the last ejection direction.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace fakereg {

class FakeRegister;

inline constexpr uint8_t kErrNoEKLZ = 0xA1;      // "ЭКЛЗ отсутствует"
inline constexpr uint8_t kErrEKLZNoData = 0x34;  // "Нет данных"

struct EKLZState {
  uint64_t Number = 1234567890;
  std::string Version = "EKLZ 02.03 FAKE";  // padded to 18 bytes in the answer
  bool Activated = false;
  bool ArchiveClosed = false;
  // The last KPK document: its total in hundredths, date (day, month, year - 2000), time.
  uint32_t LastKPK = 0;
  int64_t LastKPKTotal = 0;
  std::array<uint8_t, 3> LastKPKDate = {1, 1, 24};
  std::array<uint8_t, 2> LastKPKTime = {0, 0};
  uint8_t Flags = 0;
  // The code 2 report: the current shift and its four totals in hundredths.
  uint16_t Session = 1;
  std::array<int64_t, 4> Totals{};
  // Lines of report data not yet fetched by B3h.
  std::deque<std::string> Pending;
  // Every EKLZ report requested, as "Axh"/"Bxh" followed by the request's fields in hex.
  std::vector<std::string> Reports;
};

struct SlipState {
  bool Open = false;
  uint16_t DocumentNumber = 0;
  int Operator = 0;
  int64_t Total = 0;  // in the money unit
  int64_t LastChange = 0;
  uint16_t Width = 0, Length = 0;
  uint8_t Alignment = 0;
  std::string Intervals;            // the 199 bytes of the last 78h, empty before
  std::map<int, std::string> Buffer;  // non-fiscal lines by number
  std::vector<std::string> Printed;   // lines printed on slips by 7Dh
  int EjectDirection = -1;
};

// The EKLZ and slip state of the register (created by RegisterEKLZCommands).
EKLZState& EKLZ(FakeRegister& reg);
SlipState& Slip(FakeRegister& reg);

}  // namespace fakereg
