// Shared parts of the cash-link protocols: operator names and the guarded handler frame.
#include "cashlink/CashProtocol.h"

#include "cashlink/CashControlProtocol.h"
#include "cashlink/PosControlProtocol.h"

std::string TCashProtocol::GetOperatorName(int32_t number) {
  auto it = FOperatorNames.find(number);
  if (it != FOperatorNames.end()) return it->second;
  const int32_t kept = FDriver.GetPassword();
  bool ok = false;
  std::string name;
  try {
    FDriver.SetPassword(TablePassword);
    if (number >= 1 && number <= 30) {
      FDriver.SetTableNumber(2);
      FDriver.SetFieldNumber(2);
      FDriver.SetRowNumber(number);
      if (FDriver.ReadTable() == 0) {
        name = FDriver.GetValueOfFieldString();
        ok = true;
      }
    }
  } catch (...) {
    FDriver.SetPassword(kept);
    throw;
  }
  FDriver.SetPassword(kept);
  if (ok) FOperatorNames[number] = name;
  return name;
}

void TCashProtocol::RunGuarded(const std::function<void()>& body) {
  if (FBusy) return;
  std::unique_ptr<TCashDriverState> saved = FDriver.SaveState();
  FBusy = true;
  try {
    body();
  } catch (...) {
    FBusy = false;
    FDriver.RestoreState(*saved);
    throw;
  }
  FBusy = false;
  FDriver.RestoreState(*saved);
}

std::unique_ptr<TCashProtocol> CreateCashProtocol(TCashProtocolKind kind, TCashDriver& driver) {
  if (kind == cpPOSControl) return std::make_unique<TPosControlProtocol>(driver);
  return std::make_unique<TCashCtrlProtocol>(driver);
}
