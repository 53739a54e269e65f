#include "ui/fmuSerialParams.h"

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
};

// Borderless inside the host's panel: the caption is never shown.
const TFormDef kLayout{L"", 265, 267, 0, 0, TFormPosition::Designed, kControls};

}  // namespace

TfmSerialParams::TfmSerialParams() : TConnectionPage(kLayout) {}

std::span<const TControlDef> TfmSerialParams::Controls() { return kControls; }

void TfmSerialParams::OnCreate() {
  static constexpr int kDigits[] = {edtTimeout};
  PrepareControls(kDigits);
  SendDlgItemMessageW(Handle(), edtTimeout, EM_LIMITTEXT, 10, 0);
}

bool TfmSerialParams::OnCommand(int id, int code, HWND control) {
  return TConnectionPage::OnCommand(id, code, control);
}

void TfmSerialParams::UpdatePage() {
  UpdateSerial();
}

void TfmSerialParams::UpdateObject() {
  UpdateObjectSerial();
}

}  // namespace ui
