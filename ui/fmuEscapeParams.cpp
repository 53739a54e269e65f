#include "ui/ConnectionPage.h"

namespace ui {

namespace {

using K = TControlKind;
using namespace fmConnection;

const TControlDef kControls[] = {
    {K::Label, lblEscapeIP, 6, 11, 0, 0, L"Escape IP:"},
    {K::Edit, edtEscapeIP, 94, 8, 137, 21, L"0"},
    {K::Label, lblEscapePort, 6, 35, 0, 0, L"Порт Escape:"},
    {K::Edit, edtEscapePort, 94, 32, 137, 21, L"0"},
    {K::Label, lblEscapeTimeout, 6, 59, 0, 0, L"Таймаут:"},
    {K::Edit, edtEscapeTimeout, 94, 56, 137, 21, L"0"},
};

// Borderless inside the host's panel: the caption is never shown.
const TFormDef kLayout{L"", 272, 148, 0, 0, TFormPosition::Designed, kControls};

constexpr int kLimited[] = {edtEscapeTimeout};

}  // namespace

TfmEscapeParams::TfmEscapeParams() : TConnectionPage(kLayout, {{}, kLimited, false}) {}

std::span<const TControlDef> TfmEscapeParams::Controls() { return kControls; }

void TfmEscapeParams::UpdatePage() {
  const TDriver d = GetDriver();
  SetText(edtEscapeIP, d.Get(&ITamok48::get_EscapeIP));
  SetInt(edtEscapePort, d.Get(&ITamok48::get_EscapePort));
  SetInt(edtEscapeTimeout, d.Get(&ITamok48::get_EscapeTimeout));
}

void TfmEscapeParams::UpdateObject() {
  const TDriver d = GetDriver();
  d.Set(&ITamok48::put_EscapeIP, Text(edtEscapeIP));
  d.Set(&ITamok48::put_EscapePort, IntField(edtEscapePort, L"Порт Escape"));
  d.Set(&ITamok48::put_EscapeTimeout, IntField(edtEscapeTimeout, L"Таймаут"));
}

}  // namespace ui
