#include "ui/fmuLogParams.h"

namespace ui {

namespace {

using K = TControlKind;
using namespace fmLogParams;

const TControlDef kControls[] = {
    {K::CheckBox, chbComLog, 16, 16, 97, 17, L"Вести лог"},
    {K::Label, lblInfo, 16, 40, 361, 30,
     L"Настройка параметров лога осуществляется с помощью файла Tamok.log4d"},
};

const TFormDef kLayout{L"Лог", 398, 292, 0, 0, TFormPosition::Designed, kControls};

}  // namespace

TfmLogParams::TfmLogParams() : TParamPage(kLayout) {}

std::span<const TControlDef> TfmLogParams::Controls() { return kControls; }

void TfmLogParams::UpdatePage() { SetChecked(chbComLog, GetDriver().Get(&ITamok48::get_LogOn)); }

void TfmLogParams::UpdateObject() { GetDriver().Set(&ITamok48::put_LogOn, Checked(chbComLog)); }

}  // namespace ui
