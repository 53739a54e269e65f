#pragma once
// TfmPayMobile: the page "Оплата связи" of the extended parameters: the mobile payment taken
// through the payment component during a sale in the payment department.
#include <span>

#include "ui/ParamPage.h"

namespace ui {

namespace fmPayMobile {
enum : int {
  chbPayMobile = 101, lblPayDepartment, edtPayDepartment, udPayDepartment, lblPayDepartmentInfo,
  lblRealPayDepartment, edtRealPayDepartment, udRealPayDepartment, lblRealPayDepartmentInfo,
  chbSaleError, lblCloseCheckInSale, btnPaymentDlg,
};
}

class TfmPayMobile : public TParamPage {
 public:
  TfmPayMobile();
  static std::span<const TControlDef> Controls();
  void UpdatePage() override;
  void CheckObject() override;
  void UpdateObject() override;

 protected:
  void OnCreate() override;
  bool OnCommand(int id, int code, HWND control) override;

 private:
  // Every control but the switch and the button follows the switch.
  void UpdateControls();
  void ShowPaymentDlg();
};

}  // namespace ui
