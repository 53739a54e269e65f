#include "ui/fmuCashParams.h"

#include <algorithm>

#include "ui/CashSettings.h"

namespace ui {

namespace {

using K = TControlKind;
using namespace fmCashParams;

// The group box "Параметры" stands at (112, 107); its controls are placed inside it.
constexpr int X = 112, Y = 107;

const TControlDef kControls[] = {
    {K::CheckBox, chbCashControl, 8, 5, 249, 17, L"Использовать систему CashControl"},
    {K::GroupBox, gbCashMode, 8, 24, 385, 65, L""},
    {K::Radio, rbCommonParams, 16, 40, 369, 17, L"Использовать общие параметры для всех COM портов",
     WS_GROUP},
    {K::Radio, rbPortParams, 16, 62, 369, 17, L"Использовать различные параметры для каждого COM порта"},
    {K::Label, lblComPorts, 8, 96, 0, 0, L"COM порт:"},
    {K::ListBox, ListBox, 8, 112, 97, 233, nullptr, WS_GROUP},
    {K::GroupBox, gsParams, X, Y, 281, 238, L"Параметры"},
    {K::Label, lblProt, X + 16, Y + 27, 0, 0, L"Протокол:"},
    {K::Combo, cbCashProtocol, X + 120, Y + 24, 145, 21, nullptr},
    {K::Label, lblProtocol, X + 16, Y + 51, 0, 0, L"Сетевой протокол:"},
    {K::Combo, cbNetProtocol, X + 120, Y + 48, 145, 21, nullptr},
    {K::Label, lblHost, X + 16, Y + 75, 0, 0, L"IP адрес:"},
    {K::Edit, edtHost, X + 120, Y + 72, 145, 21, L"255.255.255.255"},
    {K::Label, lblPort, X + 16, Y + 99, 0, 0, L"Порт:"},
    {K::Edit, edtPort, X + 120, Y + 96, 145, 21, L"1002"},
    {K::Label, lblPassword, X + 16, Y + 123, 0, 0, L"Пароль ФР:"},
    // The register's password: never shown.
    {K::Edit, edtPassword, X + 120, Y + 120, 145, 21, L"", ES_PASSWORD},
    {K::CheckBox, chbUseTextAsWareName, X + 16, Y + 152, 257, 17, L"Использовать текст как название товара"},
    {K::Label, lblWareNameLineNumber, X + 28, Y + 180, 0, 0, L"Номер строки названия товара:"},
    {K::Edit, edtWareNameLineNumber, X + 216, Y + 176, 49, 21, L"1"},
    {K::UpDown, udWareNameLineNumber, X + 249, Y + 176, 16, 21, nullptr},
    {K::Label, lblHeaderLineCount, X + 28, Y + 204, 0, 0, L"Количество строк в заголовке чека:"},
    {K::Edit, edtHeaderLineCount, X + 216, Y + 200, 49, 21, L"0"},
    {K::UpDown, udHeaderLineCount, X + 249, Y + 200, 16, 21, nullptr},
};

const TFormDef kLayout{L"Cash Control", 398, 349, 0, 0, TFormPosition::Designed, kControls};

constexpr int32_t kUpDownMax = 100;
constexpr int kPasswordLength = 10;

void AddItems(HWND combo, std::initializer_list<const wchar_t*> items) {
  for (const wchar_t* item : items) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
}

// The driver object's settings interface, or none.
TComPtr<ICashSettings> CashSettingsOf(const TDriver& driver) {
  TComPtr<ICashSettings> settings;
  if (driver.Get() && FAILED(driver.Get()->QueryInterface(IID_ICashSettings, settings.OutVoid())))
    settings.Reset();
  return settings;
}

}  // namespace

TfmCashParams::TfmCashParams() : TParamPage(kLayout) {}

std::span<const TControlDef> TfmCashParams::Controls() { return kControls; }

void TfmCashParams::OnCreate() {
  AddItems(Item(cbCashProtocol), {L"CashControl", L"PosControl"});
  AddItems(Item(cbNetProtocol), {L"UDP", L"TCP"});
  SendDlgItemMessageW(Handle(), edtPassword, EM_LIMITTEXT, kPasswordLength, 0);
  SetDigitFilter(Item(edtPassword));
  SetText(edtPassword, std::to_wstring(CashDefaultPassword));
  SetUpDownRange(udWareNameLineNumber, 1, kUpDownMax);
  SetUpDownPosition(udWareNameLineNumber, 1);
  SetUpDownRange(udHeaderLineCount, 0, kUpDownMax);
  SetUpDownPosition(udHeaderLineCount, 0);
}

void TfmCashParams::UpdatePage() {
  if (TComPtr<ICashSettings> settings = CashSettingsOf(GetDriver())) {
    ownFile_ = OleCheck(settings->GetCashParams(&params_)) != S_OK;
  } else {
    ownFile_ = true;
  }
  // Without the driver's settings the file is the page's storage; what was stored into the
  // copy since stays until it is written.
  if (ownFile_ && !fileLoaded_) params_.Load();
  fileLoaded_ = ownFile_;
  ShowParams();
}

void TfmCashParams::SetDefaults() {
  params_.SetDefaults();
  ShowParams();
}

void TfmCashParams::ShowParams() {
  SetChecked(chbCashControl, params_.Enabled);
  SetChecked(rbPortParams, params_.Mode == cmPortParams);
  SetChecked(rbCommonParams, params_.Mode == cmCommonParams);
  HWND list = Item(ListBox);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (int i = 0; i < params_.Count(); ++i)
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(params_.Items(i).Caption).c_str()));
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  if (params_.Count() > 0) ShowItem(std::clamp(params_.ItemIndex, 0, params_.Count() - 1));
}

void TfmCashParams::ShowItem(int index) {
  params_.ItemIndex = index;
  SendDlgItemMessageW(Handle(), ListBox, LB_SETCURSEL, WPARAM(index), 0);
  const TCashParam& item = params_.Items(index);
  SetText(edtPort, Wide(item.Port));
  SetText(edtHost, Wide(item.Host));
  SetInt(edtPassword, item.Password);
  SetComboIndex(cbNetProtocol, item.NetProtocol);
  SetComboIndex(cbCashProtocol, item.CashProtocol);
  SetUpDownPosition(udHeaderLineCount, item.HeaderLineCount);
  SetUpDownPosition(udWareNameLineNumber, item.WareNameLineNumber);
  SetChecked(chbUseTextAsWareName, item.UseTextAsWareName);
}

bool TfmCashParams::StoreItem() {
  if (params_.Count() == 0) return true;
  params_.ItemIndex = std::clamp(params_.ItemIndex, 0, params_.Count() - 1);
  TCashParam& item = params_.Items(params_.ItemIndex);
  params_.Mode = Checked(rbCommonParams) ? cmCommonParams : cmPortParams;
  params_.Enabled = Checked(chbCashControl);
  const bool passwordOk = CheckPassword();
  if (passwordOk) item.Password = IntValue(edtPassword);
  item.Port = Narrow(Text(edtPort));
  item.Host = Narrow(Text(edtHost));
  item.HeaderLineCount = UpDownPosition(udHeaderLineCount);
  item.UseTextAsWareName = Checked(chbUseTextAsWareName);
  item.NetProtocol = ComboIndex(cbNetProtocol) == npUDP ? npUDP : npTCP;
  item.CashProtocol = ComboIndex(cbCashProtocol) == cpPOSControl ? cpPOSControl : cpCashControl;
  item.WareNameLineNumber = UpDownPosition(udWareNameLineNumber);
  return passwordOk;
}

bool TfmCashParams::CheckPassword() {
  int32_t password = 0;
  if (TryStrToInt(Text(edtPassword), password)) return true;
  FocusField(edtPassword);
  MessageBoxW(Handle(), L"Неверное значение пароля", kAppTitle, MB_OK | MB_ICONERROR);
  return false;
}

void TfmCashParams::CheckObject() {
  if (params_.Count() == 0) return;
  if (!CheckPassword()) throw EAbort("Неверное значение пароля");
  UpDownPosition(udHeaderLineCount);
  UpDownPosition(udWareNameLineNumber);
}

void TfmCashParams::UpdateObject() {
  if (!StoreItem()) throw EAbort("Неверное значение пароля");
  TComPtr<ICashSettings> settings = ownFile_ ? TComPtr<ICashSettings>() : CashSettingsOf(GetDriver());
  if (settings) OleCheck(settings->SetCashParams(&params_));
  else params_.Save();
}

bool TfmCashParams::OnCommand(int id, int code, HWND control) {
  if (id == ListBox && code == LBN_SELCHANGE) {
    const int index = int(SendDlgItemMessageW(Handle(), ListBox, LB_GETCURSEL, 0, 0));
    StoreItem();
    if (index >= 0 && index < params_.Count()) ShowItem(index);
  }
  return TParamPage::OnCommand(id, code, control);
}

}  // namespace ui
