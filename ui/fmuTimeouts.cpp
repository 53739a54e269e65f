#include "ui/fmuTimeouts.h"

#include <commctrl.h>

#include "ui/ListViewUtil.h"

namespace ui {

namespace {

using K = TControlKind;
using namespace fmTimeouts;

const TControlDef kControls[] = {
    {K::Label, lblTimeouts, 8, 8, 0, 0, L"Таймауты выполнения команд ФР:"},
    {K::ListView, ListView, 8, 24, 305, 113, nullptr, LVS_NOSORTHEADER},
    {K::Label, lblTimeoutValue, 8, 150, 0, 0, L"Таймаут, мс.:"},
    {K::Edit, edtTimeout, 88, 146, 89, 21, L"1000"},
    {K::Button, btnSetTimeout, 184, 144, 129, 25, L"Установить"},
    {K::Button, btnSetAll, 184, 176, 129, 25, L"Установить для всех"},
    {K::Button, btnSetDefaults, 184, 208, 129, 25, L"По умолчанию"},
    {K::Bevel, bvlUsing, 8, 176, 169, 57, nullptr},
    {K::Radio, rbUseForUnknown, 16, 184, 153, 17, L"для неизвестных моделей", WS_GROUP},
    {K::Radio, rbUseForAll, 16, 208, 153, 17, L"для всех моделей"},
};

const TFormDef kLayout{L"Таймауты", 318, 238, 0, 0, TFormPosition::Designed, kControls};

const TAnchorDef kAnchors[] = {
    {ListView, akAll},
    {lblTimeoutValue, akLeft | akBottom},
    {edtTimeout, akLeft | akRight | akBottom},
    {btnSetTimeout, akRight | akBottom},
    {btnSetAll, akRight | akBottom},
    {btnSetDefaults, akRight | akBottom},
    {bvlUsing, akLeft | akBottom},
    {rbUseForUnknown, akLeft | akBottom},
    {rbUseForAll, akLeft | akBottom},
};

}  // namespace

TfmTimeouts::TfmTimeouts()
    : TParamPage(kLayout), anchors_(kControls, kAnchors, kLayout.ClientWidth, kLayout.ClientHeight) {
  commands_.Clear();
}

TfmTimeouts::~TfmTimeouts() {
  // Destroying the rows must not call back into a half-destroyed page.
  filling_ = true;
}

std::span<const TControlDef> TfmTimeouts::Controls() { return kControls; }

void TfmTimeouts::OnCreate() {
  HWND list = Item(ListView);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES, 0);
  AddListColumn(list, 0, L"Код", 50);
  AddListColumn(list, 1, L"По умолчанию", 100);
  AddListColumn(list, 2, L"Таймаут", 97);
}

INT_PTR TfmTimeouts::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZE) anchors_.Arrange(Handle());
  return TParamPage::HandleMessage(message, wParam, lParam);
}

void TfmTimeouts::ReadCommands() {
  commands_.Clear();
  const TDriver d = GetDriver();
  const int32_t count = d.Get(&ITamok48::get_CommandCount);
  for (int32_t i = 0; i < count; ++i) {
    d.Set(&ITamok48::put_CommandIndex, i);
    RaiseInterfaceError(d, d.Call(&ITamok48::GetCommandParams));
    // The driver's own default, which "По умолчанию" puts back.
    TPrinterCommand& command = commands_.Add(uint8_t(d.Get(&ITamok48::get_CommandCode) & 0xFF));
    command.SetTimeout(d.Get(&ITamok48::get_CommandTimeout));
    command.SetDefaultTimeout(d.Get(&ITamok48::get_CommandDefTimeout));
  }
}

void TfmTimeouts::WriteCommands() {
  const TDriver d = GetDriver();
  const int32_t count = d.Get(&ITamok48::get_CommandCount);
  for (int32_t i = 0; i < count && i < commands_.Count(); ++i) {
    d.Set(&ITamok48::put_CommandIndex, i);
    d.Set(&ITamok48::put_CommandTimeout, commands_.Items(i).Timeout());
    RaiseInterfaceError(d, d.Call(&ITamok48::SetCommandParams));
  }
}

int TfmTimeouts::SelectedRow() const { return SelectedListRow(Item(ListView)); }

void TfmTimeouts::FillListView() {
  HWND list = Item(ListView);
  int selected = SelectedRow();
  if (selected < 0) selected = 0;
  filling_ = true;
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  for (int i = 0; i < commands_.Count(); ++i) {
    const TPrinterCommand& command = commands_.Items(i);
    const int row = AddListRow(list, Format(L"%.2X", unsigned(command.Code())));
    SetListCell(list, row, 1, std::to_wstring(command.DefaultTimeout()));
    SetListCell(list, row, 2, std::to_wstring(command.Timeout()));
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  filling_ = false;
  if (commands_.Count() > 0) SelectListRow(list, selected < commands_.Count() ? selected : 0);
  InvalidateRect(list, nullptr, TRUE);
}

void TfmTimeouts::UpdatePage() {
  ReadCommands();
  FillListView();
  const int32_t using_ = GetDriver().Get(&ITamok48::get_TimeoutsUsing);
  SetChecked(rbUseForAll, using_ == 1);
  SetChecked(rbUseForUnknown, using_ == 0);
}

void TfmTimeouts::UpdateObject() {
  WriteCommands();
  const TDriver d = GetDriver();
  d.Set(&ITamok48::put_TimeoutsUsing, Checked(rbUseForUnknown) ? 0 : 1);
  RaiseInterfaceError(d, d.Call(&ITamok48::SaveCommandParams));
}

bool TfmTimeouts::OnNotify(NMHDR* header, LRESULT* result) {
  if (header->idFrom == UINT_PTR(ListView) && header->code == LVN_ITEMCHANGED && !filling_) {
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    if ((change->uChanged & LVIF_STATE) && change->iItem >= 0 && change->iItem < commands_.Count())
      SetInt(edtTimeout, commands_.Items(change->iItem).Timeout());
  }
  return TParamPage::OnNotify(header, result);
}

bool TfmTimeouts::OnCommand(int id, int code, HWND control) {
  if (code == BN_CLICKED) {
    switch (id) {
      case btnSetTimeout: SetTimeout(); return true;
      case btnSetAll: SetAll(); return true;
      case btnSetDefaults: SetDefaultTimeouts(); return true;
      default: break;
    }
  }
  return TParamPage::OnCommand(id, code, control);
}

void TfmTimeouts::SetTimeout() {
  const int32_t value = IntValue(edtTimeout);
  const int row = SelectedRow();
  if (row < 0 || row >= commands_.Count()) return;
  commands_.Items(row).SetTimeout(value);
  SetListCell(Item(ListView), row, 2, std::to_wstring(value));
}

void TfmTimeouts::SetAll() {
  commands_.SetAllTimeouts(IntValue(edtTimeout));
  FillListView();
}

void TfmTimeouts::SetDefaultTimeouts() {
  commands_.ResetTimeouts();
  FillListView();
}

}  // namespace ui
