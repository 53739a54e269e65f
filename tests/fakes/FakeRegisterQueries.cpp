// Status queries of the fake register (see FakeRegisterQueries.h).
#include "fakes/FakeRegisterQueries.h"

#include <memory>

#include "fakes/FakeHandlerKit.h"
#include "fakes/FakeRegisterReceipts.h"
#include "fakes/FakeRegisterService.h"

namespace fakereg {

namespace {

// The explicit size keeps zero bytes, which a date, a clock or the status bytes can hold and at
// which a C string would end.
std::string Bytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Two characters of a version, blanks for what is missing.
std::string Version(const std::string& text) {
  // A longer version is cut to two characters and a shorter one padded, "A" becoming "A ";
  // otherwise the fields behind it would shift.
  std::string v = text.substr(0, 2);
  v.resize(2, ' ');
  return v;
}

// The high four bits of Mode tell the kind of document, so they are masked off first. Mode 8
// counts as an open shift whatever document is open.
bool ShiftOpen(const RegisterState& s) {
  const int mode = s.Mode & 0x0F;
  return mode == 2 || mode == 3 || mode == 8;
}

// The operator of the request, or the refusal of a password that belongs to nobody.
using Body = std::string (*)(FakeRegister& reg, QueriesState& q, std::string_view request, int op);

// minLength counts from the command byte on, so a body that reads request[5] registers with 6. A
// body builds its whole answer with MakeAnswer. The state is looked up at each request rather than
// captured.
void Add(FakeRegister& reg, uint8_t code, size_t minLength, Body body) {
  AddFramedAnswer(reg, code, Frame{Access::Operator, minLength},
                  [body](FakeRegister& r, std::string_view request, int op) {
                    return body(r, Queries(r), request, op);
                  });
}

// The answer has no field markers: a field is known only by its position, so adding, dropping or
// widening one moves everything behind it.
std::string FullStatus(FakeRegister& reg, QueriesState& q, std::string_view, int op) {
  const RegisterState& st = reg.State;
  const ReceiptsState& receipts = Receipts(reg);
  const ServiceState& service = Service(reg);
  const size_t fiscalizations = receipts.Fiscalizations.size();
  std::string p;
  p += Byte(op);
  p += Version(q.FirmwareVersion);
  p += Le16(q.FirmwareBuild);
  p += Bytes(q.FirmwareDate.data(), 3);
  p += Byte(q.LogicalNumber);
  p += Le16(receipts.DocumentNumber);
  p += Le16(st.ECRFlags);
  p += Byte(st.Mode);
  p += Byte(st.Submode);
  p += Byte(q.PortNumber);
  p += Version(q.FMVersion);
  p += Le16(q.FMBuild);
  p += Bytes(q.FMDate.data(), 3);
  p += Bytes(service.Date.data(), 3);
  p += Bytes(service.Time.data(), 3);
  p += Byte(q.FMFlags | (ShiftOpen(st) ? 0x40 : 0));
  p += Le32(receipts.SerialNumber);
  p += Le16(receipts.SessionNumber);
  const size_t used = receipts.FiscalMemory.size();
  // The count is unsigned, so a memory filled past its capacity must be caught before the
  // subtraction. With a capacity of 2100 and 3 records the answer tells 2097.
  p += Le16(static_cast<uint16_t>(used < q.FMCapacity ? q.FMCapacity - used : 0));
  p += Byte(static_cast<int>(fiscalizations));
  p += Byte(fiscalizations < q.MaxRegistrations ? q.MaxRegistrations - static_cast<int>(fiscalizations) : 0);
  // back() on an empty vector is undefined, so a register without a fiscalization answers 0 here.
  p += LittleEndian(fiscalizations == 0 ? 0 : static_cast<uint64_t>(receipts.Fiscalizations.back().INN), 6);
  return FakeRegister::MakeAnswer(0x11, 0, p);
}

std::string FontMetrics(FakeRegister&, QueriesState& q, std::string_view request, int) {
  const size_t font = static_cast<uint8_t>(request[5]);
  // Fonts count from 1 in the request: 1 is Fonts[0], and 0 is refused before the subtraction
  // below could wrap.
  if (font == 0 || font > q.Fonts.size()) return FakeRegister::MakeAnswer(0x26, kErrBadParameters);
  const FontMetric& f = q.Fonts[font - 1];
  std::string p = Le16(f.PrintWidth);
  p += Byte(f.CharWidth);
  p += Byte(f.CharHeight);
  p += Byte(static_cast<int>(q.Fonts.size()));
  return FakeRegister::MakeAnswer(0x26, 0, p);
}

std::string PrinterStatus(FakeRegister&, QueriesState& q, std::string_view, int op) {
  return FakeRegister::MakeAnswer(0xF9, 0, Byte(op) + Byte(q.PrinterStatus));
}

std::string IBMStatus(FakeRegister& reg, QueriesState& q, std::string_view, int op) {
  const RegisterState& st = reg.State;
  const ReceiptsState& receipts = Receipts(reg);
  const ServiceState& service = Service(reg);
  std::string p;
  p += Byte(op);
  p += Bytes(service.Date.data(), 3);
  p += Bytes(service.Time.data(), 3);
  p += Le16(receipts.SessionNumber);
  p += Le32(receipts.DocumentNumber);
  for (uint16_t number : q.IBMLastReceipts) p += Le16(number);
  p += Bytes(q.IBMSessionStart.data(), 6);
  // The cash in the drawer (register 241) in hundredths, whatever the money unit.
  const auto cash = service.CashRegisters.find(241);
  // The lookup goes through find, so asking for the status does not create the register; a missing
  // one counts as 0.
  int64_t hundredths = cash == service.CashRegisters.end() ? 0 : cash->second;
  // With flag 10h clear the register counts whole units, so 150 goes out as 15000.
  if ((st.ECRFlags & 0x10) == 0) hundredths *= 100;
  p += LittleEndian(static_cast<uint64_t>(hundredths), 6);
  p += Bytes(q.IBMStatusBytes.data(), 8);
  p += Byte(q.IBMFlags);
  return FakeRegister::MakeAnswer(0xD0, 0, p);
}

std::string ShortIBMStatus(FakeRegister&, QueriesState& q, std::string_view, int op) {
  return FakeRegister::MakeAnswer(0xD1, 0, Byte(op) + Bytes(q.IBMStatusBytes.data(), 8) + Byte(q.IBMFlags));
}

}  // namespace

// Created with its defaults on first use, so a caller may change the identity or the fonts before
// or after the commands are registered.
QueriesState& Queries(FakeRegister& reg) {
  if (!reg.State.QueriesData) reg.State.QueriesData = std::make_shared<QueriesState>();
  return *reg.State.QueriesData;
}

void RegisterQueryCommands(FakeRegister& reg) {
  Queries(reg);
  // When this runs before RegisterReceiptCommands, that function finds a handler for 11h and
  // leaves its own out.
  Add(reg, 0x11, 5, FullStatus);
  Add(reg, 0x26, 6, FontMetrics);
  Add(reg, 0xF9, 5, PrinterStatus);
  Add(reg, 0xD0, 5, IBMStatus);
  Add(reg, 0xD1, 5, ShortIBMStatus);
}

}  // namespace fakereg
