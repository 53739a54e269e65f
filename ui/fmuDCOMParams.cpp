#include "ui/fmuDCOMParams.h"

namespace ui {

namespace {

using K = TControlKind;
using namespace fmConnection;

const TControlDef kControls[] = {
    {K::Label, lblComNumber, 6, 13, 0, 0, L"COM порт:"},
    {K::Combo, cbComNumber, 94, 8, 137, 21, nullptr},
    {K::Label, lblBaudRate, 6, 35, 0, 0, L"Скорость:"},
    {K::Combo, cbBaudRate, 94, 32, 137, 21, nullptr},
    {K::Label, lblTimeout, 6, 59, 0, 0, L"Таймаут:"},
    {K::Edit, edtTimeout, 94, 56, 137, 21, L"0"},
    {K::Label, lblComputerName, 6, 92, 0, 0, L"Компьютер:"},
    {K::Edit, edtComputerName, 94, 88, 115, 21, L""},
    {K::Button, btnComputerName, 211, 88, 21, 21, L"..."},
};

// Borderless inside the host's panel: the caption is never shown.
const TFormDef kLayout{L"", 271, 167, 0, 0, TFormPosition::Designed, kControls};

}  // namespace

TfmDCOMParams::TfmDCOMParams() : TConnectionPage(kLayout) {}

std::span<const TControlDef> TfmDCOMParams::Controls() { return kControls; }

void TfmDCOMParams::OnCreate() {
  static constexpr int kDigits[] = {edtTimeout};
  PrepareControls(kDigits);
  SendDlgItemMessageW(Handle(), edtTimeout, EM_LIMITTEXT, 10, 0);
}

bool TfmDCOMParams::OnCommand(int id, int code, HWND control) {
  if (id == btnComputerName && code == BN_CLICKED) {
    BrowseComputer();
    return true;
  }
  return TConnectionPage::OnCommand(id, code, control);
}

void TfmDCOMParams::UpdatePage() {
  UpdateSerial();
  SetText(edtComputerName, GetDriver().Get(&ITamok48::get_ComputerName));
}

void TfmDCOMParams::UpdateObject() {
  UpdateObjectSerial();
  GetDriver().Set(&ITamok48::put_ComputerName, Text(edtComputerName));
}

}  // namespace ui
