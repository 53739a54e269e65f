#include "ui/fmuAbout.h"

#include "ui/UiUtil.h"

namespace ui {

namespace {

using K = TControlKind;
using namespace fmAbout;

const TControlDef kControls[] = {
    {K::Bevel, Shape1, 8, 8, 72, 72, nullptr},
    {K::Image, Image, 12, 12, 64, 64, nullptr},
    {K::Label, NameLabel, 96, 16, 233, 16, L""},
    {K::HLine, bvlInfo, 96, 40, 233, 2, nullptr},
    {K::ListBox, lbVersion, 96, 52, 233, 116, nullptr, 0, 0},
    {K::HLine, Bevel2, 8, 182, 321, 2, nullptr},
    {K::DefButton, btnOK, 254, 192, 75, 25, L"OK"},
};

const TFormDef kLayout{L"О программе", 337, 225,
                       WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_DLGMODALFRAME,
                       TFormPosition::ScreenCenter, kControls};

}  // namespace

TfmAbout::TfmAbout(std::wstring name, std::vector<std::wstring> lines)
    : TSizeableForm(kLayout), name_(std::move(name)), lines_(std::move(lines)) {}

void TfmAbout::OnCreate() {
  // The list holds text only: no tab stop.
  HWND list = Item(lbVersion);
  SetWindowLongPtrW(list, GWL_STYLE, GetWindowLongPtrW(list, GWL_STYLE) & ~WS_TABSTOP);
  SendDlgItemMessageW(Handle(), Image, STM_SETICON,
                      reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_INFORMATION)), 0);
  SetDlgItemTextW(Handle(), NameLabel, name_.c_str());
  for (const std::wstring& line : lines_)
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

bool TfmAbout::OnCommand(int id, int code, HWND control) {
  if (id == btnOK || id == IDCANCEL) {
    Close(IDOK);
    return true;
  }
  return TSizeableForm::OnCommand(id, code, control);
}

void ShowAboutBox(HWND owner, const std::wstring& name, const std::vector<std::wstring>& lines) {
  TfmAbout form(name, lines);
  form.ShowModal(owner);
}

}  // namespace ui
