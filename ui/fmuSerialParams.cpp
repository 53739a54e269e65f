#include "ui/ConnectionPage.h"

namespace ui {

namespace {

using namespace fmConnection;

// Only the shared rows. Borderless inside the host's panel: the caption is never shown.
const TFormDef kLayout{L"", 265, 267, 0, 0, TFormPosition::Designed, {},
                       TConnectionPage::SerialControls()};

constexpr int kDigits[] = {edtTimeout};
constexpr int kLimited[] = {edtTimeout};

}  // namespace

TfmSerialParams::TfmSerialParams() : TConnectionPage(kLayout, {kDigits, kLimited, false}) {}

std::span<const TControlDef> TfmSerialParams::Controls() { return {}; }

void TfmSerialParams::UpdatePage() { UpdateSerial(); }

void TfmSerialParams::UpdateObject() { UpdateObjectSerial(); }

}  // namespace ui
