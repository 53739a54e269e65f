#include "ui/fmuPlugins.h"

#include "ui/PluginManager.h"

namespace ui {

namespace {

using K = TControlKind;
using namespace fmPlugins;

const TControlDef kControls[] = {
    {K::ListBox, clbPlugins, 8, 8, 419, 164, nullptr},
    {K::Bevel, Panel2, 8, 180, 419, 76, nullptr},
    {K::Label, lblAuthor, 16, 188, 0, 0, L"Автор: "},
    {K::Label, labAuthor, 96, 188, 323, 16, L""},
    {K::Label, lblDescription, 16, 208, 0, 0, L"Описание:"},
    {K::Label, labDescription, 96, 208, 323, 44, L""},
    {K::Button, btnConfigure, 264, 267, 75, 25, L"Настроить"},
    {K::Button, btnClose, 352, 267, 75, 25, L"Закрыть"},
};

const TFormDef kLayout{L"Загруженные модули", 435, 300,
                       WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_DLGMODALFRAME,
                       TFormPosition::ScreenCenter, kControls};

}  // namespace

TfmPlugins::TfmPlugins() : TSizeableForm(kLayout), manager_(GetPluginManager()) {}

TfmPlugins::~TfmPlugins() { ReleasePluginManager(); }

void TfmPlugins::OnCreate() {
  HWND list = Item(clbPlugins);
  for (const std::wstring& name : manager_.Names())
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
}

void TfmPlugins::ShowDetails() {
  const int index = int(SendDlgItemMessageW(Handle(), clbPlugins, LB_GETCURSEL, 0, 0));
  if (index < 0) return;
  const TPluginManager::TPlugin p = manager_.Plugin(index);
  SetDlgItemTextW(Handle(), labAuthor, p.Author.c_str());
  SetDlgItemTextW(Handle(), labDescription, p.Description.c_str());
}

void TfmPlugins::ConfigureSelected() {
  const int index = int(SendDlgItemMessageW(Handle(), clbPlugins, LB_GETCURSEL, 0, 0));
  if (index >= 0) manager_.Configure(index, Handle());
}

bool TfmPlugins::OnCommand(int id, int code, HWND control) {
  switch (id) {
    case clbPlugins:
      if (code == LBN_SELCHANGE) ShowDetails();
      else if (code == LBN_DBLCLK) ConfigureSelected();
      return true;
    case btnConfigure:
      if (code == BN_CLICKED) ConfigureSelected();
      return true;
    case btnClose:
      Close(IDCANCEL);
      return true;
    default: return TSizeableForm::OnCommand(id, code, control);
  }
}

void ShowPluginsDlg(HWND parent, ITamok48*) {
  TfmPlugins form;
  form.ShowModal(parent);
}

}  // namespace ui
