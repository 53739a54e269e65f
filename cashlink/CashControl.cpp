// The cash link's facade: gate, protocol of the port, flush.
#include "cashlink/CashControl.h"

#include <chrono>
#include <iterator>

TCashControl::TCashControl(TCashDriver& driver, std::unique_ptr<TCashDriver> owned)
    : FDriver(driver),
      FOwnedDriver(std::move(owned)),
      FPort(std::make_unique<TCashPort>()),
      FProtocol(CreateCashProtocol(cpCashControl, driver)) {
  FParams.SetDefaults();
}

TCashControl::~TCashControl() {
  // The protocol and the transport go before the driver they use.
  FProtocol.reset();
  FPort.reset();
}

TCashParam& TCashControl::Common() {
  if (FParams.Count() == 0) FParams.SetDefaults();
  return FParams.Items(0);
}

void TCashControl::Report(const std::string& message) {
  const int64_t now =
      ReportClockMs ? ReportClockMs()
                    : std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  std::string line = message;
  auto it = FReported.find(message);
  if (it != FReported.end()) {
    if (now - it->second.loggedAt < ReportIntervalMs) {
      ++it->second.repeats;
      return;
    }
    if (it->second.repeats > 0) line += " (повторов с прошлой записи: " + std::to_string(it->second.repeats) + ")";
    it->second = {now, 0};
  } else {
    // Messages not seen for an interval are forgotten, so the list stays short.
    for (auto old = FReported.begin(); old != FReported.end();)
      old = now - old->second.loggedAt >= ReportIntervalMs ? FReported.erase(old) : std::next(old);
    FReported[message] = {now, 0};
  }
  try {
    if (OnError) OnError(line);
  } catch (...) {
  }
}

void TCashControl::BeforeCommand(uint8_t code) { Hook(true, code); }
void TCashControl::AfterCommand(uint8_t code) { Hook(false, code); }

void TCashControl::Hook(bool before, uint8_t code) {
  try {
    if (!FParams.Enabled || FDriver.GetResultCode() < 0) return;
    UpdateProtocol();
    if (before) {
      FProtocol->BeforeCommand(code);
    } else {
      FProtocol->AfterCommand(code);
    }
    Flush();
  } catch (const std::exception& e) {
    Report(std::string("Ошибка Cash Control: ") + e.what());
  } catch (...) {
    Report("Ошибка Cash Control: Неизвестная ошибка");
  }
}

void TCashControl::UpdateProtocol() {
  const TCashParam& item = FParams.GetPortParams(FDriver.GetComNumber());
  if (!FProtocol || FProtocol->GetProtocolType() != item.CashProtocol) {
    FProtocol.reset();
    FProtocol = CreateCashProtocol(item.CashProtocol, FDriver);
  }
  FProtocol->Clock = Clock;
  FProtocol->TablePassword = item.Password;
  FProtocol->HeaderLineCount = item.HeaderLineCount;
  FProtocol->UseTextAsWareName = item.UseTextAsWareName;
  FProtocol->WareNameLineNumber = item.WareNameLineNumber;
}

void TCashControl::Flush() {
  const TCashParam& item = FParams.GetPortParams(FDriver.GetComNumber());
  FPort->SetPort(item.Port);
  FPort->SetHost(item.Host);
  FPort->SetUseTCP(item.NetProtocol == npTCP);
  for (const std::string& line : FProtocol->Lines()) FPort->Send(line + "\r\n");
  FProtocol->Lines().clear();
}

void TCashControl::LoadParams() {
  FParams.Load();
  if (!FParams.LoadError().empty()) Report(FParams.LoadError());
}

void TCashControl::SaveParams() { FParams.Save(); }
void TCashControl::Reset() { FParams.SetDefaults(); }

void TCashControl::Open() {
  // The transport keeps the address of the last flush; an open before any flush uses the
  // common item.
  if (FPort->GetHost().empty() && FPort->GetPort().empty()) {
    const TCashParam& item = Common();
    FPort->SetPort(item.Port);
    FPort->SetHost(item.Host);
    FPort->SetUseTCP(item.NetProtocol == npTCP);
  }
  FPort->Open();
}

void TCashControl::Close() { FPort->Close(); }
