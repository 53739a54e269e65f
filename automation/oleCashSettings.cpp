// The driver object's ui::ICashSettings: the cash page of the extended parameters works on a
// copy of the settings of the engine's own cash-monitoring link and gives the copy back here.
#include "automation/oleMain.h"
#include "cashlink/CashControl.h"

namespace {

TCashControl* CashControlOf(TFiscalPrinter& engine) {
  return dynamic_cast<TCashControl*>(engine.GetCashControl());
}

}  // namespace

HRESULT STDMETHODCALLTYPE TTamok::GetCashParams(TCashParams* params) {
  if (!params) return E_POINTER;
  bool linked = false;
  const HRESULT hr = Guard([&] {
    TCashControl* link = CashControlOf(GetDriver());
    if (!link) return;
    params->Assign(link->Params());
    params->ItemIndex = link->Params().ItemIndex;
    linked = true;
  });
  return FAILED(hr) ? hr : linked ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE TTamok::SetCashParams(const TCashParams* params) {
  if (!params) return E_POINTER;
  return Guard([&] {
    TCashControl* link = CashControlOf(GetDriver());
    if (!link) throw std::runtime_error("Нет системы CashControl");
    link->Params().Assign(*params);
    link->Params().ItemIndex = params->ItemIndex;
    link->SaveParams();
  });
}
