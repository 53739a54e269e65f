#include "tests/ui/ShotForms.h"

#include <commctrl.h>
#include <ocidl.h>

#include <filesystem>
#include <fstream>

#include "tests/fakes/TestBitmaps.h"
#include "tests/ui/DriverFixture.h"
#include "tests/ui/UiHarness.h"
#include "ui/fmuAbout.h"
#include "ui/fmuDeviceSearch.h"
#include "ui/fmuLogicDevice.h"
#include "ui/fmuPicture.h"
#include "ui/fmuPlugins.h"
#include "ui/fmuProgress.h"
#include "ui/fmuPropertyPage.h"

namespace uitest {

namespace {

HWND OpenAbout(TShotSession& s) {
  auto* form = s.Hold(std::make_shared<ui::TfmAbout>(
      L"Тамок", std::vector<std::wstring>{L"Версия Тамок: 1.3.0.0", L"Версия Vardo: недоступна"}));
  return form->CreateModeless(nullptr);
}

HWND OpenProgress(TShotSession& s) {
  auto* form = s.Hold(std::make_shared<ui::TfmProgress>());
  form->ShowProgress(L"Загрузка картинки", 10);
  for (int i = 0; i < 4; ++i) form->UpdateProgress();
  return form->Handle();
}

const ui::TFormDef kPageHost{L"Тамок", 430, 391, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                             WS_EX_DLGMODALFRAME, ui::TFormPosition::ScreenCenter};

// The settings page object of Tamok.dll in a window of its own size, on a connection type.
HWND OpenPage(TShotSession& s, int connectionType) {
  s.Driver = NewDriver();
  if (!s.Driver) return nullptr;
  auto* host = s.Hold(std::make_shared<ui::TSizeableForm>(kPageHost));
  if (!host->CreateModeless(nullptr)) return nullptr;
  ui::TComPtr<IPropertyPage> page;
  if (FAILED(CreateFromModule(ui::kClsidPropertyPage, IID_IPropertyPage, page.OutVoid()))) return nullptr;
  IUnknown* object = s.Driver.Get();
  page->SetObjects(1, &object);
  RECT r{0, 0, 430, 391};
  page->Activate(host->Handle(), &r, TRUE);
  page->Show(SW_SHOW);
  // The connection type as a user picks it.
  SelectCombo(Child(host->Handle(), ui::fmPropertyPage::cbConnectionType), connectionType);
  s.Keep.push_back(std::shared_ptr<void>(page.Detach(), [](void* p) {
    auto* pp = static_cast<IPropertyPage*>(p);
    pp->Deactivate();
    pp->Release();
  }));
  return host->Handle();
}

HWND OpenLogicDevices(TShotSession& s) {
  s.Driver = NewDriver();
  if (!s.Driver) return nullptr;
  ui::TDriver d(s.Driver.Get());
  d.Set(&tlb::ITamok48::put_LDName, L"Касса 2");
  d.Call(&tlb::ITamok48::AddLD);
  auto* form = s.Hold(std::make_shared<ui::TfmLogicDevice>(d));
  return form->CreateModeless(nullptr);
}

// The search as it looks when it has gone through three ports.
HWND OpenDeviceSearch(TShotSession& s) {
  auto* form = s.Hold(std::make_shared<ui::TfmDeviceSearch>(ui::TDriver()));
  HWND w = form->CreateModeless(nullptr);
  HWND list = GetDlgItem(w, ui::fmDeviceSearch::ListView);
  const wchar_t* rows[][3] = {{L"COM1", L"", L"СOM порт не доступен"},
                              {L"COM3", L"9600", L"ФР-К"},
                              {L"COM4", L"115200", L"не найдено"}};
  for (int i = 0; i < 3; ++i) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = const_cast<wchar_t*>(rows[i][0]);
    SendMessageW(list, LVM_INSERTITEMW, 0, LPARAM(&item));
    ListView_SetCheckState(list, i, TRUE);
    for (int c = 1; c < 3; ++c) {
      item.iSubItem = c;
      item.pszText = const_cast<wchar_t*>(rows[i][c]);
      SendMessageW(list, LVM_SETITEMTEXTW, i, LPARAM(&item));
    }
  }
  SendMessageW(list, LVM_SETCOLUMNWIDTH, 2, LVSCW_AUTOSIZE_USEHEADER);
  return w;
}

// A generated picture: rings around the centre, reduced to black and white when opened.
HWND OpenPicture(TShotSession& s) {
  auto* form = s.Hold(std::make_shared<ui::TfmPicture>(ui::TDriver()));
  HWND w = form->CreateModeless(nullptr);
  const auto rings = [](int x, int y) {
    const int dx = x - 150, dy = y - 100;
    return ((dx * dx + dy * dy) / 400) % 2 == 0;
  };
  wchar_t dir[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, dir);
  const std::filesystem::path path = std::filesystem::path(dir) / L"tamok-shot-picture.bmp";
  std::ofstream(path, std::ios::binary) << testbmp::MakeBmp(300, 200, 24, rings, false, false, 0x203080, 0xF0F0D0);
  form->OpenPicture(path);
  SendDlgItemMessageW(w, ui::fmPicture::ProgressBar, PBM_SETPOS, 40, 0);
  return w;
}

HWND OpenPlugins(TShotSession& s) {
  auto* form = s.Hold(std::make_shared<ui::TfmPlugins>());
  HWND w = form->CreateModeless(nullptr);
  HWND list = GetDlgItem(w, ui::fmPlugins::clbPlugins);
  if (SendMessageW(list, LB_GETCOUNT, 0, 0) > 0) {
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    SendMessageW(w, WM_COMMAND, MAKEWPARAM(ui::fmPlugins::clbPlugins, LBN_SELCHANGE), LPARAM(list));
  }
  return w;
}

}  // namespace

const std::vector<TShotForm>& ShotForms() {
  static const std::vector<TShotForm> forms = {
      {"page-local", [](TShotSession& s) { return OpenPage(s, 0); }},
      {"page-tcp", [](TShotSession& s) { return OpenPage(s, 1); }},
      {"page-dcom", [](TShotSession& s) { return OpenPage(s, 2); }},
      {"page-escape", [](TShotSession& s) { return OpenPage(s, 3); }},
      {"page-printserver", [](TShotSession& s) { return OpenPage(s, 4); }},
      {"logic-devices", OpenLogicDevices},
      {"about", OpenAbout},
      {"progress", OpenProgress},
      {"device_search", OpenDeviceSearch},
      {"picture", OpenPicture},
      {"plugins", OpenPlugins},
  };
  return forms;
}

}  // namespace uitest
