#include "ui/fmuLockParams.h"

namespace ui {

namespace {

using K = TControlKind;
using namespace fmLockParams;

const TControlDef kControls[] = {
    {K::Label, lblLockTimeout, 8, 20, 0, 0, L"Таймаут блокировки порта, мс:"},
    {K::Edit, edtLockTimeout, 184, 16, 105, 21, L"0"},
};

const TFormDef kLayout{L"Блокировка", 300, 63, 0, 0, TFormPosition::Designed, kControls};

}  // namespace

TfmLockParams::TfmLockParams() : TParamPage(kLayout) {}

std::span<const TControlDef> TfmLockParams::Controls() { return kControls; }

void TfmLockParams::UpdatePage() { SetInt(edtLockTimeout, GetDriver().Get(&ITamok48::get_LockTimeout)); }

void TfmLockParams::CheckObject() { IntValue(edtLockTimeout); }

void TfmLockParams::UpdateObject() {
  GetDriver().Set(&ITamok48::put_LockTimeout, IntValue(edtLockTimeout));
}

}  // namespace ui
