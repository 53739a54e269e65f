#pragma once
// Base of the two protocols of the cash-monitoring link. The facade calls a protocol before
// and after every register command; the protocol reads what it needs through the driver's
// automation members and leaves finished lines in its output list.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cashlink/CashFrame.h"

// Which protocol reports a port's commands (the automation enumeration TCashControlProtocol).
enum TCashProtocolKind : int32_t { cpCashControl = 0, cpPOSControl = 1 };

// A private copy of the driver's properties; restoring it undoes what the protocol's own
// queries changed. Copies nest: each use keeps its own.
class TCashDriverState {
 public:
  virtual ~TCashDriverState() = default;
};

// The automation members the link reads and writes. The engine's adapter forwards them to
// the engine; tests put a scripted double here. A failing call may throw; the protocols
// catch nothing.
class TCashDriver {
 public:
  virtual ~TCashDriver() = default;
  virtual std::unique_ptr<TCashDriverState> SaveState() = 0;
  virtual void RestoreState(const TCashDriverState& state) = 0;

  // Register queries; each gives its result code.
  virtual int32_t ReadTable() = 0;
  virtual int32_t ReadDeviceMetrics() = 0;
  virtual int32_t ReadEcrStatus() = 0;
  virtual int32_t GetECRStatus() = 0;
  virtual int32_t CheckSubTotal() = 0;
  virtual int32_t GetOperationReg() = 0;
  virtual int32_t GetQuantityFactor() = 0;
  virtual int32_t GetSummFactor() = 0;

  virtual int32_t GetResultCode() = 0;
  virtual int32_t GetComNumber() = 0;
  virtual int32_t GetOperatorNumber() = 0;
  virtual int32_t GetPassword() = 0;
  virtual void SetPassword(int32_t value) = 0;
  virtual void SetTableNumber(int32_t value) = 0;
  virtual void SetFieldNumber(int32_t value) = 0;
  virtual void SetRowNumber(int32_t value) = 0;
  virtual std::string GetValueOfFieldString() = 0;
  virtual TCashMoney GetPrice() = 0;
  virtual double GetQuantity() = 0;
  virtual int32_t GetDepartment() = 0;
  virtual int32_t GetTax(int index) = 0;          // 1..4
  virtual TCashMoney GetSumm(int index) = 0;      // 1..4
  virtual TCashMoney GetChange() = 0;
  virtual double GetDiscountOnCheck() = 0;
  virtual std::string GetStringForPrinting() = 0;
  virtual void SetStringForPrinting(const std::string& value) = 0;
  virtual int32_t GetUModel() = 0;
  virtual std::string GetSerialNumber() = 0;
  virtual int32_t GetSerialNumberAsInteger() = 0;
  virtual int64_t GetINN() = 0;  // the whole INN, 12 digits at most; 0 when it is none
  virtual int32_t GetECRModeStatus() = 0;
  virtual int32_t GetDocumentNumber() = 0;
  virtual TDateTime GetECRDate() = 0;
  virtual TDateTime GetECRTime() = 0;
  virtual void SetRegisterNumber(int32_t value) = 0;
  virtual int32_t GetContentsOfOperationRegister() = 0;
};

class TCashProtocol {
 public:
  explicit TCashProtocol(TCashDriver& driver) : FDriver(driver) {}
  virtual ~TCashProtocol() = default;
  TCashProtocol(const TCashProtocol&) = delete;
  TCashProtocol& operator=(const TCashProtocol&) = delete;

  virtual std::string GetOperatorName(int32_t number);
  virtual void AfterCommand(uint8_t /*code*/) {}
  virtual void BeforeCommand(uint8_t /*code*/) {}
  virtual TCashProtocolKind GetProtocolType() const = 0;

  std::vector<std::string>& Lines() { return FLines; }
  bool Busy() const { return FBusy; }

  // Copied from the port's settings item before every call.
  int32_t TablePassword = 0;
  int32_t HeaderLineCount = 0;
  bool UseTextAsWareName = false;
  int32_t WareNameLineNumber = 0;

  // The computer's clock (tests set their own).
  std::function<TDateTime()> Clock;

 protected:
  TDateTime ClockNow() const { return Clock ? Clock() : Now(); }
  // Runs body between a private save and restore of the driver's properties with the busy
  // flag set; does nothing while busy.
  void RunGuarded(const std::function<void()>& body);

  TCashDriver& FDriver;
  std::vector<std::string> FLines;
  std::map<int32_t, std::string> FOperatorNames;
  bool FBusy = false;
};

// Creates the protocol of a kind.
std::unique_ptr<TCashProtocol> CreateCashProtocol(TCashProtocolKind kind, TCashDriver& driver);
