/*
 * Opens the program's windows filled with sample content, so that each can be pictured, and lists
 * the openers by name in ShotForms. An opener builds its form, creates it modeless and returns the
 * window handle, or null where a step it checks has failed. The windows outlive the opener, so
 * forms, drivers, sites and COM objects are handed to the session, which keeps them alive. Table
 * editors work on a model held in memory, while the settings page, parameters, logical devices and
 * placed control use a real driver object.
 */
#include "tests/ui/ShotForms.h"

#include <commctrl.h>
#include <ocidl.h>

#include <filesystem>
#include <fstream>

#include "engine/TableManager.h"
#include "tests/fakes/ControlHost.h"
#include "tests/fakes/TestBitmaps.h"
#include "tests/ui/DriverFixture.h"
#include "tests/ui/MemoryTables.h"
#include "tests/ui/UiHarness.h"
#include "ui/fmuAbout.h"
#include "ui/fmuDeviceSearch.h"
#include "ui/fmuLogicDevice.h"
#include "ui/fmuParams.h"
#include "ui/fmuPicture.h"
#include "ui/fmuPlugins.h"
#include "ui/fmuProgress.h"
#include "ui/fmuPropertyPage.h"
#include "ui/fmuSelTbl.h"
#include "ui/fmuTable.h"
#include "ui/fmuTables.h"
#include "ui/fmuVTable.h"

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
  // Four updates after a start with 10 leave the bar part of the way along.
  for (int i = 0; i < 4; ++i) form->UpdateProgress();
  return form->Handle();
}

// ---- the extended parameters, one picture per page ------------------------------------------

template <int Page>
HWND OpenParams(TShotSession& s) {
  // The session's driver is reused if there is one. The page number is a template argument, so
  // each instance is a plain function that fits the list of forms, and it is set on the driver
  // before the form is built from it.
  if (!s.Driver) s.Driver = NewDriver();
  if (!s.Driver) return nullptr;
  ui::TDriver d(s.Driver.Get());
  d.Set(&tlb::ITamok48::put_ParamsPageIndex, Page);
  auto* form = s.Hold(std::make_shared<ui::TfmParams>(d));
  return form->CreateModeless(nullptr);
}

// ---- the table editors over a model filled here (no register) -------------------------------

struct TTablesShot {
  // The order of these members matters: the manager is built on the driver and the form on the
  // manager's tables. Members are destroyed in reverse, so the form goes first and the driver
  // last.
  TMemoryTables driver;  // no register behind the pictures
  TTableManager manager{driver};
  std::shared_ptr<ui::TSizeableForm> form;

  TTablesShot() {
    // In the tables below, fields of type 1 hold text and leave min and max at 0, while fields of
    // type 0 hold numbers with their range.
    struct TField {
      const char* name;
      int type, size, min, max;
    };
    // Adds one table and fills each cell with the text that value(row, field) returns. Rows and
    // fields count from 1, hence f - 1 for the vector. Items are stored field by field: table 2,
    // with 30 rows and 2 fields, gets 30 passwords and then 30 names.
    auto add = [&](int number, const char* name, int rows, std::vector<TField> fields, auto value) {
      TPrinterTable& t = manager.Tables().Add({name, number, rows, int32_t(fields.size())});
      for (int f = 1; f <= int(fields.size()); ++f)
        for (int r = 1; r <= rows; ++r) {
          // The local TField hides the global type of the same name, so the item's type is written
          // with a leading ::. The item takes size before type, the reverse of the local struct.
          const TField& d = fields[size_t(f - 1)];
          ::TField& item = t.Fields.Add({number, r, f, d.name, d.size, d.type, d.min, d.max});
          item.Value = value(r, f);
        }
    };
    add(1, "Тип и режим кассы", 1,
        {{"Номер кассы в магазине", 0, 1, 1, 99},
         {"Автоматическое обнуление денежной наличности", 0, 1, 0, 1},
         {"Звуковой сигнал", 0, 1, 0, 1},
         {"Открывать денежный ящик", 0, 1, 0, 1},
         {"Сумма в кассе для сигнала", 0, 5, 0, 999999999},
         {"Печать заголовка документа", 0, 1, 0, 2},
         {"Версия таблиц", 0, 2, 0, 65535}},
        [](int, int f) { return std::string(f == 1 || f == 3 ? "1" : f == 7 ? "12" : "0"); });
    add(2, "Пароли кассиров и администраторов", 30, {{"Пароль", 0, 4, 0, 99999999}, {"Имя", 1, 21, 0, 0}},
        [](int r, int f) {
          // The password equals the row number. Rows 29 and 30 are named as administrators, the
          // others as numbered cashiers.
          if (f == 1) return std::to_string(r);
          return r == 29 ? std::string("АДМИНИСТРАТОР") : r == 30 ? std::string("СИСТЕМНЫЙ АДМИНИСТРАТОР")
                                                                   : "Кассир " + std::to_string(r);
        });
    add(4, "Текст в чеке", 12, {{"Строка", 1, 40, 0, 0}},
        [](int r, int) { return std::string(r == 4 ? "  ООО \"РОМАШКА\"" : r == 6 ? "  ДОБРО ПОЖАЛОВАТЬ!" : ""); });
    // Rates are in hundredths of a percent: 1800 stands beside the name for 18%. Rows 3 and 4 stay
    // empty in both fields, because r > 2 is tested first.
    add(6, "Налоговые ставки", 4, {{"Налоговая ставка", 0, 2, 0, 9999}, {"Название налога", 1, 10, 0, 0}},
        [](int r, int f) { return std::string(r > 2 ? "" : f == 1 ? (r == 1 ? "1800" : "1000") : r == 1 ? "НДС 18%" : "НДС 10%"); });
    // One table is left unselected, so the model holds both states.
    manager.Tables().FindByNumber(4)->Selected = false;
  }
};

template <class Form, int Table>
HWND OpenTableForm(TShotSession& s) {
  auto* shot = s.Hold(std::make_shared<TTablesShot>());
  // The forms have different constructors, and if constexpr compiles only the branch that fits the
  // instance. Table 0 means a form over the whole manager. TfmSelTbl takes the table collection
  // and ignores the number, which just has to differ from 0 to get past the first test, hence -1
  // in the list.
  if constexpr (Table == 0) shot->form = std::make_shared<Form>(shot->manager);
  else if constexpr (std::is_same_v<Form, ui::TfmSelTbl>) shot->form = std::make_shared<Form>(shot->manager.Tables());
  else shot->form = std::make_shared<Form>(shot->manager, *shot->manager.Tables().FindByNumber(Table));
  return shot->form->CreateModeless(nullptr);
}

// The search as it looks when it has gone through three ports.
HWND OpenDeviceSearch(TShotSession& s) {
  // The form gets an empty driver and no search is run; the rows are written straight into its
  // list.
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
    // Inserting an item sets only its first column, so the other two are filled by separate
    // messages.
    for (int c = 1; c < 3; ++c) {
      item.iSubItem = c;
      item.pszText = const_cast<wchar_t*>(rows[i][c]);
      SendMessageW(list, LVM_SETITEMTEXTW, i, LPARAM(&item));
    }
  }
  // Done after the rows are in, so that the width takes their text into account as well as the
  // header.
  SendMessageW(list, LVM_SETCOLUMNWIDTH, 2, LVSCW_AUTOSIZE_USEHEADER);
  return w;
}

// A generated picture: rings around the centre, reduced to black and white when opened.
HWND OpenPicture(TShotSession& s) {
  auto* form = s.Hold(std::make_shared<ui::TfmPicture>(ui::TDriver()));
  HWND w = form->CreateModeless(nullptr);
  // The squared distance from the centre is divided by 400 as an integer, and even results are one
  // colour. At the centre it gives 0, true; 20 pixels away 400 / 400 = 1, false; 29 pixels away
  // 841 / 400 = 2, true again.
  const auto rings = [](int x, int y) {
    const int dx = x - 150, dy = y - 100;
    return ((dx * dx + dy * dy) / 400) % 2 == 0;
  };
  wchar_t dir[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, dir);
  const std::filesystem::path path = std::filesystem::path(dir) / L"tamok-shot-picture.bmp";
  // The stream is a temporary, so it is closed at the end of this statement and the file is
  // complete before OpenPicture reads it.
  std::ofstream(path, std::ios::binary) << testbmp::MakeBmp(300, 200, 24, rings, false, false, 0x203080, 0xF0F0D0);
  form->OpenPicture(path);
  SendDlgItemMessageW(w, ui::fmPicture::ProgressBar, PBM_SETPOS, 40, 0);
  return w;
}

HWND OpenPlugins(TShotSession& s) {
  auto* form = s.Hold(std::make_shared<ui::TfmPlugins>());
  HWND w = form->CreateModeless(nullptr);
  HWND list = GetDlgItem(w, ui::fmPlugins::clbPlugins);
  // With no plugins listed there is nothing to select, and the form is shown as it opened.
  if (SendMessageW(list, LB_GETCOUNT, 0, 0) > 0) {
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    // LB_SETCURSEL does not send LBN_SELCHANGE to the parent, so the notification is sent by hand
    // to make the form react as it would to a click.
    SendMessageW(w, WM_COMMAND, MAKEWPARAM(ui::fmPlugins::clbPlugins, LBN_SELCHANGE), LPARAM(list));
  }
  return w;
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
  // The object is set before Activate, which reads the values to show from it.
  page->SetObjects(1, &object);
  RECT r{0, 0, 430, 391};
  page->Activate(host->Handle(), &r, TRUE);
  page->Show(SW_SHOW);
  // The connection type as a user picks it.
  SelectCombo(Child(host->Handle(), ui::fmPropertyPage::cbConnectionType), connectionType);
  // Detach passes the page's reference to the session, otherwise it would be released on return.
  // The deleter deactivates the page before giving that reference up.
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
  // The name is set first because AddLD creates the device from the current LD properties.
  d.Set(&tlb::ITamok48::put_LDName, L"Касса 2");
  d.Call(&tlb::ITamok48::AddLD);
  auto* form = s.Hold(std::make_shared<ui::TfmLogicDevice>(d));
  return form->CreateModeless(nullptr);
}

// ---- the driver control on a form at design time --------------------------------------------

const ui::TFormDef kDesignForm{L"Форма1", 240, 110};

// The driver control placed on a form by a designer's site (ambient UserMode false).
HWND OpenPlacedControl(TShotSession& s) {
  s.Driver = NewDriver();
  if (!s.Driver) return nullptr;
  auto* form = s.Hold(std::make_shared<ui::TSizeableForm>(kDesignForm));
  if (!form->CreateModeless(nullptr)) return nullptr;
  auto* site = s.Hold(std::make_shared<tamok_test::TControlSite>(form->Handle(), false));
  site->Position = {24, 24, 64, 64};
  ui::TComPtr<IOleObject> ole;
  if (FAILED(s.Driver->QueryInterface(IID_IOleObject, ole.OutVoid()))) return nullptr;
  // The site must be set before the verb runs, since in-place activation works through it. The
  // position is a rectangle of left, top, right and bottom, so the control is 40 by 40.
  ole->SetClientSite(site);
  if (FAILED(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, form->Handle(), &site->Position)))
    return nullptr;
  // Closed first, while its site and its form are still there.
  s.Keep.insert(s.Keep.begin(), std::shared_ptr<void>(ole.Detach(), [](void* p) {
    auto* o = static_cast<IOleObject*>(p);
    // Close comes while the site is still set, then the control lets go of the site, and the last
    // reference held here is released at the end.
    o->Close(OLECLOSE_NOSAVE);
    o->SetClientSite(nullptr);
    o->Release();
  }));
  return form->Handle();
}

}  // namespace

const std::vector<TShotForm>& ShotForms() {
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid. The page entries pass the index in the connection type list, from 0 for local to 4 for
  // the print server.
  static const std::vector<TShotForm> forms = {
      {"page-local", [](TShotSession& s) { return OpenPage(s, 0); }},
      {"page-tcp", [](TShotSession& s) { return OpenPage(s, 1); }},
      {"page-dcom", [](TShotSession& s) { return OpenPage(s, 2); }},
      {"page-escape", [](TShotSession& s) { return OpenPage(s, 3); }},
      {"page-printserver", [](TShotSession& s) { return OpenPage(s, 4); }},
      {"logic-devices", OpenLogicDevices},
      {"about", OpenAbout},
      {"progress", OpenProgress},
      {"params-log", OpenParams<0>},
      {"params-cash", OpenParams<1>},
      {"params-lock", OpenParams<2>},
      {"params-timeouts", OpenParams<3>},
      {"params-paymobile", OpenParams<4>},
      {"params-retry", OpenParams<5>},
      {"tables", OpenTableForm<ui::TfmTables, 0>},
      {"seltbl", OpenTableForm<ui::TfmSelTbl, -1>},
      {"table", OpenTableForm<ui::TfmTable, 2>},
      {"vtable", OpenTableForm<ui::TfmVTable, 1>},
      {"device_search", OpenDeviceSearch},
      {"picture", OpenPicture},
      {"plugins", OpenPlugins},
      {"activex-design", OpenPlacedControl},
  };
  return forms;
}

}  // namespace uitest
