// The fake register's EKLZ and slip-document commands (see FakeRegisterEKLZ.h).
#include "fakes/FakeRegisterEKLZ.h"

#include <cstdio>

#include "fakes/FakeHandlerKit.h"
#include "fakes/FakeRegister.h"
#include "fakes/FakeRegisterReceipts.h"
#include "fakes/FakeRegisterService.h"

namespace fakereg {

struct EKLZGroupState {
  EKLZState Eklz;
  SlipState Slip;
};

namespace {

EKLZGroupState& Group(FakeRegister& reg) {
  if (!reg.State.EKLZGroupData) reg.State.EKLZGroupData = std::make_shared<EKLZGroupState>();
  return *reg.State.EKLZGroupData;
}

using Body = std::string (*)(FakeRegister& reg, std::string_view request, int op);

uint8_t NoEKLZ(const FakeRegister& r) { return (r.State.ECRFlags & 0x20) == 0 ? kErrNoEKLZ : 0; }

// Every command of the group wants a known password and at least minLength bytes; the EKLZ
// commands also want the EKLZ.
void Add(FakeRegister& reg, uint8_t code, bool needsEKLZ, size_t minLength, Body body) {
  AddFramed(reg, code, Frame{Access::Operator, minLength, false, needsEKLZ ? NoEKLZ : nullptr},
            [body](FakeRegister& r, std::string_view request, int op) {
              return body(r, request, op);
            });
}

uint64_t Unsigned(std::string_view r, size_t offset, size_t count) {
  uint64_t value = 0;
  for (size_t i = count; i-- > 0;) value = (value << 8) | uint8_t(r[offset + i]);
  return value;
}

std::string Bytes(uint64_t value, size_t count) {
  std::string s(count, '\0');
  for (size_t i = 0; i < count; ++i) s[i] = char((value >> (8 * i)) & 0xFF);
  return s;
}

std::string HexFields(std::string_view r) {
  std::string text;
  char pair[4];
  std::snprintf(pair, sizeof pair, "%02X", uint8_t(r[0]));
  text += pair;
  text += 'h';
  for (size_t i = 5; i < r.size(); ++i) {
    std::snprintf(pair, sizeof pair, " %02X", uint8_t(r[i]));
    text += pair;
  }
  return text;
}

// ---- EKLZ ----------------------------------------------------------------------------------

std::string ReportTitle(uint8_t code) {
  switch (code) {
    case 0xA0: case 0xA1: case 0xB6: case 0xB7: return "ОТЧЕТ ЭКЛЗ ПО ОТДЕЛАМ";
    case 0xA2: case 0xA3: case 0xB8: case 0xB9: return "ОТЧЕТ ЭКЛЗ ПО СМЕНАМ";
    case 0xA4: case 0xBA: return "ИТОГ СМЕНЫ ЭКЛЗ";
    case 0xA5: case 0xB5: return "ДОКУМЕНТ ЭКЛЗ";
    case 0xA6: case 0xB4: return "КОНТРОЛЬНАЯ ЛЕНТА ЭКЛЗ";
    default: return "ИТОГ АКТИВИЗАЦИИ ЭКЛЗ";
  }
}

// The lines of a report: its title, the request's fields, and the EKLZ number.
std::vector<std::string> ReportLines(EKLZState& s, std::string_view r) {
  std::string title = ReportTitle(uint8_t(r[0]));
  while (title.size() < 24) title += ' ';
  return {title, "ЗАПРОС " + HexFields(r), "ЭКЛЗ " + std::to_string(s.Number)};
}

std::string PrintedReport(FakeRegister& reg, std::string_view r, int op) {
  EKLZState& s = Group(reg).Eklz;
  s.Reports.push_back(HexFields(r));
  for (const std::string& line : ReportLines(s, r)) Receipts(reg).Tape.push_back(line);
  return std::string(1, char(op));
}

std::string DataReport(FakeRegister& reg, std::string_view r, int) {
  EKLZState& s = Group(reg).Eklz;
  s.Reports.push_back(HexFields(r));
  std::vector<std::string> lines = ReportLines(s, r);
  s.Pending.assign(lines.begin() + 1, lines.end());
  return lines.front();
}

std::string NextData(FakeRegister& reg, std::string_view, int) {
  EKLZState& s = Group(reg).Eklz;
  if (s.Pending.empty()) Refuse(kErrEKLZNoData);
  std::string line = s.Pending.front();
  s.Pending.pop_front();
  return line;
}

std::string Nothing(FakeRegister&, std::string_view, int) { return {}; }

std::string Activate(FakeRegister& reg, std::string_view, int) {
  Group(reg).Eklz.Activated = true;
  return {};
}

std::string CloseArchive(FakeRegister& reg, std::string_view, int) {
  Group(reg).Eklz.ArchiveClosed = true;
  return {};
}

std::string Interrupt(FakeRegister& reg, std::string_view, int) {
  Group(reg).Eklz.Pending.clear();
  return {};
}

std::string Number(FakeRegister& reg, std::string_view, int) {
  return Bytes(Group(reg).Eklz.Number, 5);
}

std::string Code1(FakeRegister& reg, std::string_view, int) {
  const EKLZState& s = Group(reg).Eklz;
  std::string p = Bytes(uint64_t(s.LastKPKTotal), 5);
  p += char(s.LastKPKDate[2]);  // year, month, day, hour, minute
  p += char(s.LastKPKDate[1]);
  p += char(s.LastKPKDate[0]);
  p += char(s.LastKPKTime[0]);
  p += char(s.LastKPKTime[1]);
  p += Bytes(s.LastKPK, 4);
  p += Bytes(s.Number, 5);
  p += char(s.Flags);
  return p;
}

std::string Code2(FakeRegister& reg, std::string_view, int) {
  const EKLZState& s = Group(reg).Eklz;
  std::string p = Bytes(s.Session, 2);
  for (int64_t total : s.Totals) p += Bytes(uint64_t(total), 6);
  return p;
}

std::string Version(FakeRegister& reg, std::string_view, int) {
  std::string text = Group(reg).Eklz.Version;
  text.resize(18, ' ');
  return text;
}

std::string SetResultCode(FakeRegister& reg, std::string_view r, int) {
  reg.State.EKLZResult = uint8_t(r[5]);
  return {};
}

// ---- Slip documents ------------------------------------------------------------------------

std::string OpenSlip(FakeRegister& reg, std::string_view, int op) {
  SlipState& s = Group(reg).Slip;
  if (s.Open) Refuse(kErrReceiptOpen);
  s.Open = true;
  s.Operator = op;
  s.Total = 0;
  ++s.DocumentNumber;
  return std::string(1, char(op)) + Bytes(s.DocumentNumber, 2);
}

SlipState& OpenedSlip(FakeRegister& reg) {
  SlipState& s = Group(reg).Slip;
  if (!s.Open) Refuse(kErrReceiptClosed);
  return s;
}

// Quantity in thousandths at offset, price after it; the line's amount rounded.
std::string SlipRegistration(FakeRegister& reg, std::string_view r, int op, size_t offset) {
  SlipState& s = OpenedSlip(reg);
  const uint64_t quantity = Unsigned(r, offset, 5);
  const uint64_t price = Unsigned(r, offset + 5, 5);
  s.Total += int64_t((quantity * price + 500) / 1000);
  return std::string(1, char(op));
}

std::string Registration(FakeRegister& reg, std::string_view r, int op) {
  return SlipRegistration(reg, r, op, 5 + 21 + 1);
}
std::string StandardRegistration(FakeRegister& reg, std::string_view r, int op) {
  return SlipRegistration(reg, r, op, 5 + 1);
}

std::string SlipAdjust(FakeRegister& reg, std::string_view r, int op, size_t offset) {
  SlipState& s = OpenedSlip(reg);
  const bool charge = r[offset] != 0;
  const int64_t amount = int64_t(Unsigned(r, offset + 2, 5));
  if (!charge && amount > s.Total) Refuse(kErrDiscountOverSubtotal);
  s.Total += charge ? amount : -amount;
  return std::string(1, char(op));
}

std::string DiscountOrCharge(FakeRegister& reg, std::string_view r, int op) {
  return SlipAdjust(reg, r, op, 5 + 12);
}
std::string StandardDiscountOrCharge(FakeRegister& reg, std::string_view r, int op) {
  return SlipAdjust(reg, r, op, 5);
}

std::string SlipClose(FakeRegister& reg, std::string_view r, int op, size_t offset) {
  SlipState& s = OpenedSlip(reg);
  int64_t paid = 0;
  for (size_t i = 0; i < 4; ++i) paid += int64_t(Unsigned(r, offset + 1 + 5 * i, 5));
  if (paid < s.Total) Refuse(kErrPaymentShort);
  s.LastChange = paid - s.Total;
  s.Open = false;
  return std::string(1, char(op)) + Bytes(uint64_t(s.LastChange), 5);
}

std::string CloseCheck(FakeRegister& reg, std::string_view r, int op) {
  return SlipClose(reg, r, op, 5 + 110);
}
std::string StandardCloseCheck(FakeRegister& reg, std::string_view r, int op) {
  return SlipClose(reg, r, op, 5);
}

void Geometry(SlipState& s, std::string_view r) {
  s.Width = uint16_t(Unsigned(r, 5, 2));
  s.Length = uint16_t(Unsigned(r, 7, 2));
  s.Alignment = uint8_t(r[9]);
}

std::string Configure(FakeRegister& reg, std::string_view r, int op) {
  SlipState& s = Group(reg).Slip;
  Geometry(s, r);
  s.Intervals = std::string(r.substr(10, 199));
  return std::string(1, char(op));
}

std::string ConfigureGeneral(FakeRegister& reg, std::string_view r, int op) {
  SlipState& s = Group(reg).Slip;
  Geometry(s, r);
  s.Intervals = std::string(199, r[10]);
  return std::string(1, char(op));
}

std::string ConfigureStandard(FakeRegister& reg, std::string_view, int op) {
  SlipState& s = Group(reg).Slip;
  s.Width = 0;
  s.Length = 0;
  s.Alignment = 0;
  s.Intervals = std::string(199, char(24));
  return std::string(1, char(op));
}

std::string FillLine(FakeRegister& reg, std::string_view r, int op) {
  Group(reg).Slip.Buffer[uint8_t(r[5])] = std::string(r.substr(6));
  return std::string(1, char(op));
}

std::string ClearLine(FakeRegister& reg, std::string_view r, int op) {
  Group(reg).Slip.Buffer.erase(uint8_t(r[5]));
  return std::string(1, char(op));
}

std::string ClearBuffer(FakeRegister& reg, std::string_view, int op) {
  Group(reg).Slip.Buffer.clear();
  return std::string(1, char(op));
}

std::string PrintBuffer(FakeRegister& reg, std::string_view r, int op) {
  SlipState& s = Group(reg).Slip;
  for (const auto& line : s.Buffer) s.Printed.push_back(line.second);
  if (r[5] != 0) s.Buffer.clear();
  return std::string(1, char(op));
}

std::string Eject(FakeRegister& reg, std::string_view r, int op) {
  Group(reg).Slip.EjectDirection = uint8_t(r[5]);
  return std::string(1, char(op));
}

}  // namespace

EKLZState& EKLZ(FakeRegister& reg) { return Group(reg).Eklz; }
SlipState& Slip(FakeRegister& reg) { return Group(reg).Slip; }

void RegisterEKLZCommands(FakeRegister& reg) {
  Group(reg);
  // Printed reports: A0h..A3h carry the report type and the range, A4h and A6h a shift, A5h a
  // KPK number.
  Add(reg, 0xA0, true, 5 + 1 + 1 + 6, PrintedReport);
  Add(reg, 0xA1, true, 5 + 1 + 1 + 4, PrintedReport);
  Add(reg, 0xA2, true, 5 + 1 + 6, PrintedReport);
  Add(reg, 0xA3, true, 5 + 1 + 4, PrintedReport);
  Add(reg, 0xA4, true, 5 + 2, PrintedReport);
  Add(reg, 0xA5, true, 5 + 4, PrintedReport);
  Add(reg, 0xA6, true, 5 + 2, PrintedReport);
  Add(reg, 0xA7, true, 5, Interrupt);
  Add(reg, 0xA8, true, 5, Nothing);
  Add(reg, 0xA9, true, 5, Activate);
  Add(reg, 0xAA, true, 5, CloseArchive);
  Add(reg, 0xAB, true, 5, Number);
  Add(reg, 0xAC, true, 5, Interrupt);
  Add(reg, 0xAD, true, 5, Code1);
  Add(reg, 0xAE, true, 5, Code2);
  Add(reg, 0xAF, true, 5, Nothing);
  Add(reg, 0xB1, true, 5, Version);
  Add(reg, 0xB2, true, 5, Nothing);
  Add(reg, 0xB3, true, 5, NextData);
  Add(reg, 0xB4, true, 5 + 2, DataReport);
  Add(reg, 0xB5, true, 5 + 4, DataReport);
  Add(reg, 0xB6, true, 5 + 1 + 1 + 6, DataReport);
  Add(reg, 0xB7, true, 5 + 1 + 1 + 4, DataReport);
  Add(reg, 0xB8, true, 5 + 1 + 6, DataReport);
  Add(reg, 0xB9, true, 5 + 1 + 4, DataReport);
  Add(reg, 0xBA, true, 5 + 2, DataReport);
  Add(reg, 0xBB, true, 5, DataReport);
  Add(reg, 0xBC, true, 5 + 1, SetResultCode);

  Add(reg, 0x70, false, 5 + 1 + 7 + 13, OpenSlip);
  Add(reg, 0x71, false, 5 + 1 + 7, OpenSlip);
  Add(reg, 0x72, false, 42, Registration);
  Add(reg, 0x73, false, 21, StandardRegistration);
  Add(reg, 0x74, false, 28, DiscountOrCharge);
  Add(reg, 0x75, false, 16, StandardDiscountOrCharge);
  Add(reg, 0x76, false, 142, CloseCheck);
  Add(reg, 0x77, false, 32, StandardCloseCheck);
  Add(reg, 0x78, false, 5 + 5 + 199, Configure);
  Add(reg, 0x79, false, 5, ConfigureStandard);
  Add(reg, 0x7A, false, 6, FillLine);
  Add(reg, 0x7B, false, 6, ClearLine);
  Add(reg, 0x7C, false, 5, ClearBuffer);
  Add(reg, 0x7D, false, 7, PrintBuffer);
  Add(reg, 0x7E, false, 5 + 5 + 1, ConfigureGeneral);
  Add(reg, 0x2A, false, 6, Eject);
}

}  // namespace fakereg
