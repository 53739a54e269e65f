#pragma once
// A scripted driver for the cash link's protocols: properties are plain fields, every query
// is recorded and gives the result scripted for it (0 unless set), and a query may change
// the properties through its action, as a register command does.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cashlink/CashProtocol.h"

struct FakeCashProps {
  int32_t ResultCode = 0, ComNumber = 1, OperatorNumber = 1, Password = 1;
  int32_t TableNumber = 0, FieldNumber = 0, RowNumber = 0;
  std::string ValueOfFieldString;
  TCashMoney Price = 0;
  double Quantity = 0;
  int32_t Department = 1;
  int32_t Tax[4] = {0, 0, 0, 0};
  TCashMoney Summ[4] = {0, 0, 0, 0};
  TCashMoney Change = 0;
  double DiscountOnCheck = 0;
  std::string StringForPrinting;
  int32_t UModel = 16;
  std::string SerialNumber = "00012345";
  int32_t SerialNumberAsInteger = 12345;
  int64_t INN = 770123456789;
  int32_t ECRModeStatus = 0, DocumentNumber = 41;
  TDateTime ECRDate = 0, ECRTime = 0;
  int32_t RegisterNumber = 0, ContentsOfOperationRegister = 0;
};

class FakeCashDriver : public TCashDriver {
 public:
  FakeCashProps P;
  std::vector<std::string> Calls;
  std::map<std::string, int32_t> Results;  // result of a query by name
  std::map<int32_t, std::string> OperatorNames{{1, "Кассир"}, {3, "Иванов"}, {5, "Петров"}};
  std::map<int32_t, int32_t> OperationRegs;
  TCashMoney SubTotal = 0;
  int32_t QuantityFactor = 1000, SummFactor = 100;

  struct State : TCashDriverState {
    FakeCashProps Copy;
  };
  std::unique_ptr<TCashDriverState> SaveState() override {
    auto s = std::make_unique<State>();
    s->Copy = P;
    return s;
  }
  void RestoreState(const TCashDriverState& s) override { P = static_cast<const State&>(s).Copy; }

  // A query replaces the result code, as every register command does.
  int32_t Query(const std::string& name) {
    Calls.push_back(name);
    auto it = Results.find(name);
    P.ResultCode = it == Results.end() ? 0 : it->second;
    return P.ResultCode;
  }
  int32_t ReadTable() override {
    if (Query("ReadTable") == 0) {
      auto it = OperatorNames.find(P.RowNumber);
      if (it == OperatorNames.end()) return P.ResultCode = 0x5D;
      P.ValueOfFieldString = it->second;
    }
    return P.ResultCode;
  }
  int32_t ReadDeviceMetrics() override { return Query("ReadDeviceMetrics"); }
  int32_t ReadEcrStatus() override { return Query("ReadEcrStatus"); }
  int32_t GetECRStatus() override { return Query("GetECRStatus"); }
  int32_t CheckSubTotal() override {
    if (Query("CheckSubTotal") == 0) P.Summ[0] = SubTotal;
    return P.ResultCode;
  }
  int32_t GetOperationReg() override {
    if (Query("GetOperationReg") == 0) P.ContentsOfOperationRegister = OperationRegs[P.RegisterNumber];
    return P.ResultCode;
  }
  int32_t GetQuantityFactor() override { return QuantityFactor; }
  int32_t GetSummFactor() override { return SummFactor; }

  int32_t GetResultCode() override { return P.ResultCode; }
  int32_t GetComNumber() override { return P.ComNumber; }
  int32_t GetOperatorNumber() override { return P.OperatorNumber; }
  int32_t GetPassword() override { return P.Password; }
  void SetPassword(int32_t v) override { P.Password = v; }
  void SetTableNumber(int32_t v) override { P.TableNumber = v; }
  void SetFieldNumber(int32_t v) override { P.FieldNumber = v; }
  void SetRowNumber(int32_t v) override { P.RowNumber = v; }
  std::string GetValueOfFieldString() override { return P.ValueOfFieldString; }
  TCashMoney GetPrice() override { return P.Price; }
  double GetQuantity() override { return P.Quantity; }
  int32_t GetDepartment() override { return P.Department; }
  int32_t GetTax(int i) override { return P.Tax[i - 1]; }
  TCashMoney GetSumm(int i) override { return P.Summ[i - 1]; }
  TCashMoney GetChange() override { return P.Change; }
  double GetDiscountOnCheck() override { return P.DiscountOnCheck; }
  std::string GetStringForPrinting() override { return P.StringForPrinting; }
  void SetStringForPrinting(const std::string& v) override { P.StringForPrinting = v; }
  int32_t GetUModel() override { return P.UModel; }
  std::string GetSerialNumber() override { return P.SerialNumber; }
  int32_t GetSerialNumberAsInteger() override { return P.SerialNumberAsInteger; }
  int64_t GetINN() override { return P.INN; }
  int32_t GetECRModeStatus() override { return P.ECRModeStatus; }
  int32_t GetDocumentNumber() override { return P.DocumentNumber; }
  TDateTime GetECRDate() override { return P.ECRDate; }
  TDateTime GetECRTime() override { return P.ECRTime; }
  void SetRegisterNumber(int32_t v) override { P.RegisterNumber = v; }
  int32_t GetContentsOfOperationRegister() override { return P.ContentsOfOperationRegister; }
};

// The fields of a "#CREP" line (866 back to 1251, without checksum and line end).
std::vector<std::string> FrameFields(const std::string& line866);
