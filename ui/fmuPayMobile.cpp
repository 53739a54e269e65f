#include "ui/fmuPayMobile.h"

namespace ui {

namespace {

using K = TControlKind;
using namespace fmPayMobile;

const TControlDef kControls[] = {
    {K::CheckBox, chbPayMobile, 8, 8, 201, 17, L"Оплата за мобильную связь"},
    {K::Label, lblPayDepartment, 40, 36, 0, 0, L"Секция для вызова диалога  оплаты:"},
    {K::Edit, edtPayDepartment, 248, 32, 81, 21, L"0"},
    {K::UpDown, udPayDepartment, 313, 32, 16, 21, nullptr},
    {K::Label, lblPayDepartmentInfo, 72, 64, 262, 28,
     L"При оплате в эту секцию будет вызван диалог оплаты мобильной связи."},
    {K::Label, lblRealPayDepartment, 40, 100, 0, 0, L"Секция оплаты мобильной связи:"},
    {K::Edit, edtRealPayDepartment, 248, 96, 81, 21, L"0"},
    {K::UpDown, udRealPayDepartment, 313, 96, 16, 21, nullptr},
    {K::Label, lblRealPayDepartmentInfo, 72, 128, 262, 28,
     L"Оплата мобильной связи регистрируется в эту секцию."},
    {K::CheckBox, chbSaleError, 40, 168, 249, 17, L"Метод Sale возвращает ошибку"},
    {K::Label, lblCloseCheckInSale, 72, 192, 262, 42,
     L"Чек будет зыкрыт после оплаты мобильной связи и метод Sale вернет ошибку."},
    {K::Button, btnPaymentDlg, 232, 256, 107, 25, L"Параметы оплаты"},
};

const TFormDef kLayout{L"Оплата связи", 342, 286, 0, 0, TFormPosition::Designed, kControls};

constexpr int32_t kUpDownMax = 100;

}  // namespace

TfmPayMobile::TfmPayMobile() : TParamPage(kLayout) {}

std::span<const TControlDef> TfmPayMobile::Controls() { return kControls; }

void TfmPayMobile::OnCreate() {
  for (int id : {udPayDepartment, udRealPayDepartment}) {
    SetUpDownRange(id, 0, kUpDownMax);
    SetUpDownPosition(id, 0);
  }
  UpdateControls();
}

void TfmPayMobile::UpdateControls() {
  const bool on = Checked(chbPayMobile);
  for (const TControlDef& c : kControls)
    if (c.Id != chbPayMobile && c.Id != btnPaymentDlg) EnableWindow(Item(c.Id), on);
}

void TfmPayMobile::UpdatePage() {
  const TDriver d = GetDriver();
  SetChecked(chbPayMobile, d.Get(&ITamok48::get_MobilePayEnabled));
  SetUpDownPosition(udPayDepartment, d.Get(&ITamok48::get_PayDepartment));
  SetUpDownPosition(udRealPayDepartment, d.Get(&ITamok48::get_RealPayDepartment));
  SetChecked(chbSaleError, d.Get(&ITamok48::get_SaleError));
  UpdateControls();
}

void TfmPayMobile::CheckObject() {
  UpDownPosition(udPayDepartment);
  UpDownPosition(udRealPayDepartment);
}

void TfmPayMobile::UpdateObject() {
  const TDriver d = GetDriver();
  d.Set(&ITamok48::put_MobilePayEnabled, Checked(chbPayMobile));
  d.Set(&ITamok48::put_PayDepartment, UpDownPosition(udPayDepartment));
  d.Set(&ITamok48::put_RealPayDepartment, UpDownPosition(udRealPayDepartment));
  d.Set(&ITamok48::put_SaleError, Checked(chbSaleError));
}

bool TfmPayMobile::OnCommand(int id, int code, HWND control) {
  if (code == BN_CLICKED && id == chbPayMobile) UpdateControls();
  if (code == BN_CLICKED && id == btnPaymentDlg) {
    ShowPaymentDlg();
    return true;
  }
  return TParamPage::OnCommand(id, code, control);
}

void TfmPayMobile::ShowPaymentDlg() {
  HWND button = Item(btnPaymentDlg);
  EnableWindow(button, FALSE);
  struct TOnAgain {
    HWND b;
    ~TOnAgain() { EnableWindow(b, TRUE); }
  } again{button};
  const TDriver d = GetDriver();
  TParentWndScope owner(d, Handle());
  RaiseInterfaceError(d, d.Call(&ITamok48::ShowPayParams));
}

}  // namespace ui
