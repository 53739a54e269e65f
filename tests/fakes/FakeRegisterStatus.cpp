// Identity and status queries: device type (FCh) and short status (10h).
#include "fakes/FakeHandlerKit.h"
#include "fakes/FakeRegister.h"

namespace fakereg {

namespace {

std::string DeviceType(FakeRegister& reg, std::string_view /*request*/) {
  const RegisterState& s = reg.State;
  std::string payload;
  payload += static_cast<char>(s.MajorType);
  payload += static_cast<char>(s.MinorType);
  payload += static_cast<char>(s.MajorProtocol);
  payload += static_cast<char>(s.MinorProtocol);
  payload += static_cast<char>(s.Model);
  payload += static_cast<char>(s.CodePage);
  payload += s.Description;
  return FakeRegister::MakeAnswer(0xFC, 0, payload);
}

std::string ShortStatus(FakeRegister& reg, std::string_view /*request*/, int op) {
  const RegisterState& s = reg.State;
  std::string payload;
  payload += static_cast<char>(op);
  payload += Le16(s.ECRFlags);
  payload += static_cast<char>(s.Mode);
  payload += static_cast<char>(s.Submode);
  payload += static_cast<char>(s.Operations & 0xFF);
  payload += static_cast<char>(s.BatteryRaw);
  payload += static_cast<char>(s.PowerRaw);
  payload += static_cast<char>(s.FMResult);
  payload += static_cast<char>(s.EKLZResult);
  payload += static_cast<char>(s.Operations >> 8);
  return payload;
}

}  // namespace

void RegisterStatusCommands(FakeRegister& reg) {
  reg.SetHandler(0xFC, DeviceType);
  AddFramed(reg, 0x10, Frame{Access::Operator, 0}, ShortStatus);
}

}  // namespace fakereg
