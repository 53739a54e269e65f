#include "ui/ConnectionPage.h"

namespace ui {

namespace {

using K = TControlKind;
using namespace fmConnection;

const TControlDef kControls[] = {
    {K::Label, lblComputer, 6, 92, 0, 0, L"Компьютер:"},
    {K::Edit, edtComputerName, 94, 88, 115, 21, L""},
    {K::Button, btnComputerName, 211, 88, 21, 21, L"..."},
    {K::Label, lblTCPPort, 6, 116, 0, 0, L"Порт TCP:"},
    {K::Edit, edtTCPPort, 94, 112, 137, 21, L"211"},
    {K::Label, lblBufferingType, 6, 157, 0, 0, L"Буферизация:"},
    {K::Combo, cbBufferingType, 94, 152, 137, 21, nullptr},
};

// Borderless inside the host's panel: the caption is never shown.
const TFormDef kLayout{L"", 236, 192, 0, 0, TFormPosition::Designed, kControls,
                       TConnectionPage::SerialControls()};

constexpr int kDigits[] = {edtTimeout, edtTCPPort};
constexpr int kLimited[] = {edtTimeout};

}  // namespace

TfmPacketParams::TfmPacketParams() : TConnectionPage(kLayout, {kDigits, kLimited, false}) {}

std::span<const TControlDef> TfmPacketParams::Controls() { return kControls; }

void TfmPacketParams::UpdatePage() {
  UpdateSerial();
  const TDriver d = GetDriver();
  SetText(edtComputerName, d.Get(&ITamok48::get_ComputerName));
  SetInt(edtTCPPort, d.Get(&ITamok48::get_TCPPort));
  SetComboIndex(cbBufferingType, d.Get(&ITamok48::get_BufferingType));
}

void TfmPacketParams::UpdateObject() {
  UpdateObjectSerial();
  const TDriver d = GetDriver();
  d.Set(&ITamok48::put_TCPPort, IntField(edtTCPPort, L"Порт TCP"));
  d.Set(&ITamok48::put_ComputerName, Text(edtComputerName));
  d.Set(&ITamok48::put_BufferingType, ComboIndex(cbBufferingType));
}

}  // namespace ui
