#include "ui/ConnectionPage.h"

namespace ui {

namespace {

using K = TControlKind;
using namespace fmConnection;

const TControlDef kControls[] = {
    {K::Label, lblComputerName, 6, 92, 0, 0, L"Компьютер:"},
    {K::Edit, edtComputerName, 94, 88, 115, 21, L""},
    {K::Button, btnComputerName, 211, 88, 21, 21, L"..."},
};

// Borderless inside the host's panel: the caption is never shown.
const TFormDef kLayout{L"", 271, 167, 0, 0, TFormPosition::Designed, kControls,
                       TConnectionPage::SerialControls()};

constexpr int kDigits[] = {edtTimeout};
constexpr int kLimited[] = {edtTimeout};

}  // namespace

TfmDCOMParams::TfmDCOMParams() : TConnectionPage(kLayout, {kDigits, kLimited, true}) {}

std::span<const TControlDef> TfmDCOMParams::Controls() { return kControls; }

void TfmDCOMParams::UpdatePage() {
  UpdateSerial();
  SetText(edtComputerName, GetDriver().Get(&ITamok48::get_ComputerName));
}

void TfmDCOMParams::UpdateObject() {
  UpdateObjectSerial();
  GetDriver().Set(&ITamok48::put_ComputerName, Text(edtComputerName));
}

}  // namespace ui
