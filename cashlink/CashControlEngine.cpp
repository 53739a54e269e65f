// The cash-monitoring link bound to the engine: the link's protocols read the engine's
// properties and send its queries through this adapter, and the factory that the engine
// calls on first use builds the link (EngineCashLinkFactory, which AssembleEngine gives the
// engine). The engine knows the link only through its hook interface (engine/CashLinkHook.h).
#include <cmath>

#include "cashlink/CashControl.h"
#include "engine/FiscalPrinter.h"
#include "link/untLogger.h"

namespace {

class TEngineCashState : public TCashDriverState {
 public:
  explicit TEngineCashState(TFiscalPrinterData data) : Data(std::move(data)) {}
  TFiscalPrinterData Data;
};

// The link's queries are ordinary engine commands; their own hooks do not reach the link
// again (the engine's re-entry mark), and every property they change is put back by the
// protocols through private copies, never through the public SaveState snapshot.
class TEngineCashDriver : public TCashDriver {
 public:
  explicit TEngineCashDriver(TFiscalPrinter& engine) : E(engine) {}

  std::unique_ptr<TCashDriverState> SaveState() override {
    return std::make_unique<TEngineCashState>(E.SaveProperties());
  }
  void RestoreState(const TCashDriverState& state) override {
    E.RestoreProperties(static_cast<const TEngineCashState&>(state).Data);
  }

  int32_t ReadTable() override { return E.ReadTable(); }
  int32_t ReadDeviceMetrics() override { return E.GetDeviceMetrics(); }
  int32_t ReadEcrStatus() override { return E.GetECRStatus(); }
  int32_t GetECRStatus() override { return E.GetECRStatus(); }
  int32_t CheckSubTotal() override { return E.CheckSubTotal(); }
  int32_t GetOperationReg() override { return E.GetOperationReg(); }
  int32_t GetQuantityFactor() override { return E.GetQuantityFactor(); }
  int32_t GetSummFactor() override { return E.GetSummFactor(); }

  int32_t GetResultCode() override { return E.ResultCode; }
  int32_t GetComNumber() override { return E.ComNumber; }
  int32_t GetOperatorNumber() override { return E.OperatorNumber; }
  int32_t GetPassword() override { return E.Password; }
  // As the automation interface's setter does: the commands that follow send this password.
  void SetPassword(int32_t value) override { E.SetPasswordValue(value); }
  void SetTableNumber(int32_t value) override { E.TableNumber = value; }
  void SetFieldNumber(int32_t value) override { E.FieldNumber = value; }
  void SetRowNumber(int32_t value) override { E.RowNumber = value; }
  std::string GetValueOfFieldString() override { return E.ValueOfFieldString; }
  TCashMoney GetPrice() override { return E.Price; }
  double GetQuantity() override { return E.Quantity; }
  int32_t GetDepartment() override { return E.Department; }
  int32_t GetTax(int index) override {
    switch (index) {
      case 1: return E.Tax1;
      case 2: return E.Tax2;
      case 3: return E.Tax3;
      default: return E.Tax4;
    }
  }
  TCashMoney GetSumm(int index) override {
    switch (index) {
      case 1: return E.Summ1;
      case 2: return E.Summ2;
      case 3: return E.Summ3;
      default: return E.Summ4;
    }
  }
  TCashMoney GetChange() override { return E.Change; }
  double GetDiscountOnCheck() override { return E.DiscountOnCheck; }
  std::string GetStringForPrinting() override { return E.StringForPrinting; }
  void SetStringForPrinting(const std::string& value) override { E.StringForPrinting = value; }
  int32_t GetUModel() override { return E.UModel; }
  std::string GetSerialNumber() override { return E.SerialNumber; }
  int32_t GetSerialNumberAsInteger() override { return E.GetSerialNumberAsInteger(); }
  int64_t GetINN() override { return E.GetINNValue(); }
  int32_t GetECRModeStatus() override { return E.ECRModeStatus; }
  int32_t GetDocumentNumber() override { return E.DocumentNumber; }
  TDateTime GetECRDate() override { return E.Date; }
  TDateTime GetECRTime() override { return E.Time; }
  void SetRegisterNumber(int32_t value) override { E.RegisterNumber = value; }
  int32_t GetContentsOfOperationRegister() override { return E.ContentsOfOperationRegister; }

 private:
  TFiscalPrinter& E;
};

}  // namespace

std::unique_ptr<TCashControl> CreateEngineCashControl(TFiscalPrinter& engine) {
  auto driver = std::make_unique<TEngineCashDriver>(engine);
  TCashDriver& ref = *driver;
  auto link = std::make_unique<TCashControl>(ref, std::move(driver));
  link->OnError = [&engine](const std::string& message) { engine.GetLogger().Error(message); };
  // The link's settings follow the engine's registry parameters from now on (through the
  // engine, so that a link replaced later is the one served); what the engine loaded before
  // the link existed is read here.
  auto current = [&engine]() { return dynamic_cast<TCashControl*>(engine.GetCashControl()); };
  engine.SetCashParamsHooks({[current] {
                               if (TCashControl* c = current()) c->Reset();
                             },
                             [current] {
                               if (TCashControl* c = current()) c->LoadParams();
                             },
                             [current] {
                               if (TCashControl* c = current()) c->SaveParams();
                             }});
  link->LoadParams();
  return link;
}

TCashLinkFactory EngineCashLinkFactory() {
  return [](TFiscalPrinter& engine) -> std::unique_ptr<TCashLink> {
    return CreateEngineCashControl(engine);
  };
}
