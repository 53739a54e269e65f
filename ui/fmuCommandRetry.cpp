#include "ui/fmuCommandRetry.h"

namespace ui {

namespace {

using K = TControlKind;
using namespace fmCommandRetry;

const TControlDef kControls[] = {
    {K::Label, lblCommandRetryCount, 8, 20, 0, 0, L"Масимальное количество повторов:"},
    {K::Edit, edtCommandRetryCount, 216, 16, 81, 21, L"1"},
    {K::UpDown, udCommandRetryCount, 281, 16, 16, 21, nullptr},
    {K::Label, lblNote, 8, 60, 357, 45,
     L"Повтор команд работает для комад, не изменяющих состояние ФР.\r\n"
     L"Это запросы состояния, запрос параметров устройства и т.д."},
};

const TFormDef kLayout{L"Повтор команд", 365, 225, 0, 0, TFormPosition::Designed, kControls};

// The up-down control's own upper bound.
constexpr int32_t kUpDownMax = 100;

}  // namespace

TfmCommandRetry::TfmCommandRetry() : TParamPage(kLayout) {}

std::span<const TControlDef> TfmCommandRetry::Controls() { return kControls; }

void TfmCommandRetry::OnCreate() {
  SetUpDownRange(udCommandRetryCount, 1, kUpDownMax);
  SetUpDownPosition(udCommandRetryCount, 1);
}

void TfmCommandRetry::UpdatePage() {
  SetUpDownPosition(udCommandRetryCount, GetDriver().Get(&ITamok48::get_CommandRetryCount));
}

void TfmCommandRetry::CheckObject() { UpDownPosition(udCommandRetryCount); }

void TfmCommandRetry::UpdateObject() {
  GetDriver().Set(&ITamok48::put_CommandRetryCount, UpDownPosition(udCommandRetryCount));
}

}  // namespace ui
