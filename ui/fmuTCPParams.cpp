#include "ui/ConnectionPage.h"

namespace ui {

namespace {

using K = TControlKind;
using namespace fmConnection;

const TControlDef kControls[] = {
    {K::Radio, rbComputer, 6, 92, 85, 17, L"Компьютер:", WS_GROUP},
    {K::Edit, edtComputerName, 94, 88, 115, 21, L""},
    {K::Button, btnComputerName, 211, 88, 21, 21, L"..."},
    {K::Radio, rbIPAddress, 6, 114, 85, 17, L"IP адрес"},
    {K::Edit, edtIPAddress, 94, 112, 137, 21, L""},
    {K::Label, lblTCPPort, 6, 140, 0, 0, L"Порт TCP:"},
    {K::Edit, edtTCPPort, 94, 136, 137, 21, L"211"},
};

// Borderless inside the host's panel: the caption is never shown.
const TFormDef kLayout{L"", 238, 245, 0, 0, TFormPosition::Designed, kControls,
                       TConnectionPage::SerialControls()};

constexpr int kDigits[] = {edtTimeout, edtTCPPort};
constexpr int kLimited[] = {edtTimeout};

}  // namespace

TfmTCPParams::TfmTCPParams() : TConnectionPage(kLayout, {kDigits, kLimited, true}) {}

std::span<const TControlDef> TfmTCPParams::Controls() { return kControls; }

void TfmTCPParams::UpdatePage() {
  UpdateSerial();
  const TDriver d = GetDriver();
  SetText(edtComputerName, d.Get(&ITamok48::get_ComputerName));
  const bool useIp = d.Get(&ITamok48::get_UseIPAddress);
  SetChecked(rbComputer, !useIp);
  SetChecked(rbIPAddress, useIp);
  SetInt(edtTCPPort, d.Get(&ITamok48::get_TCPPort));
  SetText(edtIPAddress, d.Get(&ITamok48::get_IPAddress));
}

void TfmTCPParams::UpdateObject() {
  UpdateObjectSerial();
  const TDriver d = GetDriver();
  d.Set(&ITamok48::put_TCPPort, IntField(edtTCPPort, L"Порт TCP"));
  d.Set(&ITamok48::put_IPAddress, Text(edtIPAddress));
  d.Set(&ITamok48::put_ComputerName, Text(edtComputerName));
  d.Set(&ITamok48::put_UseIPAddress, Checked(rbIPAddress));
}

}  // namespace ui
