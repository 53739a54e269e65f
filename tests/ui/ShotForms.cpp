#include "tests/ui/ShotForms.h"

#include "ui/fmuAbout.h"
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

}  // namespace

const std::vector<TShotForm>& ShotForms() {
  static const std::vector<TShotForm> forms = {
      {"about", OpenAbout},
      {"progress", OpenProgress},
  };
  return forms;
}

}  // namespace uitest
