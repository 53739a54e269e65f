#include "ui/fmuSelTbl.h"

#include <commctrl.h>

#include "ui/ListViewUtil.h"
#include "ui/TableGrid.h"

namespace ui {

namespace {

using K = TControlKind;
using namespace fmSelTbl;

const TControlDef kControls[] = {
    {K::ListView, ListView, 8, 8, 463, 236, nullptr, LVS_NOSORTHEADER},
    {K::Button, btnSelAll, 8, 252, 89, 25, L"Выбрать"},
    {K::Button, btnClearAll, 104, 252, 89, 25, L"Сбросить"},
    {K::DefButton, btnOK, 316, 252, 75, 25, L"OK"},
    {K::Button, btnCancel, 396, 252, 75, 25, L"Отмена"},
};

const TFormDef kLayout{L"Выбор таблиц", 479, 285, kTableFormStyle, WS_EX_DLGMODALFRAME,
                       TFormPosition::ScreenCenter, kControls};

const TAnchorDef kAnchors[] = {
    {ListView, akAll},
    {btnSelAll, akLeft | akBottom},
    {btnClearAll, akLeft | akBottom},
    {btnOK, akRight | akBottom},
    {btnCancel, akRight | akBottom},
};

}  // namespace

TfmSelTbl::TfmSelTbl(TPrinterTables& tables)
    : TSizeableForm(kLayout),
      tables_(tables),
      anchors_(kControls, kAnchors, kLayout.ClientWidth, kLayout.ClientHeight) {
  SetFont(TableFormFont());
}

std::span<const TControlDef> TfmSelTbl::Controls() { return kControls; }

void TfmSelTbl::OnCreate() {
  minSize_ = WindowSize(Handle());
  HWND list = Item(ListView);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES,
               LVS_EX_CHECKBOXES);
  AddListColumn(list, 0, L"№", 40);
  AddListColumn(list, 1, L"Название", 100);
  for (int32_t i = 0; i < tables_.Count(); ++i) {
    const TPrinterTable& t = tables_.Items(i);
    const int row = AddListRow(list, std::to_wstring(t.Data.Number), t.Data.Number);
    SetListCell(list, row, 1, Wide(t.Data.Name));
    SetListCheck(list, row, t.Selected);
  }
  FitLastColumn(list);
}

INT_PTR TfmSelTbl::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      anchors_.Arrange(Handle());
      FitLastColumn(Item(ListView));
      break;
    case WM_GETMINMAXINFO: SetMinTrackSize(lParam, minSize_); return TRUE;
    default: break;
  }
  return TSizeableForm::HandleMessage(message, wParam, lParam);
}

void TfmSelTbl::CheckAll(bool checked) {
  HWND list = Item(ListView);
  const int count = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) SetListCheck(list, i, checked);
}

void TfmSelTbl::StoreSelection() {
  HWND list = Item(ListView);
  const int count = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i)
    if (TPrinterTable* t = tables_.FindByNumber(int32_t(ListRowData(list, i)))) t->Selected = ListCheck(list, i);
}

bool TfmSelTbl::OnCommand(int id, int code, HWND control) {
  if (code == BN_CLICKED) {
    switch (id) {
      case btnSelAll: CheckAll(true); return true;
      case btnClearAll: CheckAll(false); return true;
      case btnOK:
        StoreSelection();
        Close(IDOK);
        return true;
      default: break;
    }
  }
  return TSizeableForm::OnCommand(id, code, control);
}

bool SelectTables(HWND owner, TPrinterTables& tables) {
  TfmSelTbl form(tables);
  return form.ShowModal(owner) == IDOK;
}

}  // namespace ui
