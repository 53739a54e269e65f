#include "tests/ui/ShotForms.h"

#include <commctrl.h>

#include <filesystem>
#include <fstream>

#include "tests/fakes/TestBitmaps.h"
#include "ui/fmuAbout.h"
#include "ui/fmuDeviceSearch.h"
#include "ui/fmuPicture.h"
#include "ui/fmuPlugins.h"
#include "ui/fmuProgress.h"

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
      {"about", OpenAbout},
      {"progress", OpenProgress},
      {"device_search", OpenDeviceSearch},
      {"picture", OpenPicture},
      {"plugins", OpenPlugins},
  };
  return forms;
}

}  // namespace uitest
