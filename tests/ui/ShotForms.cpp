#include "tests/ui/ShotForms.h"

#include <ocidl.h>

#include "tests/ui/DriverFixture.h"
#include "tests/ui/UiHarness.h"
#include "ui/fmuAbout.h"
#include "ui/fmuLogicDevice.h"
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
  };
  return forms;
}

}  // namespace uitest
