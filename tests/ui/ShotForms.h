#pragma once
// The forms that scripts/screenshots.sh renders into docs/, one row each: a name (the PNG's
// file name) and how to open the form modelessly. Whatever a form needs stays alive in the
// session until the screenshot is taken.
#include <windows.h>

#include <memory>
#include <vector>

#include "TamokInterfaces.h"
#include "ui/UiUtil.h"

namespace uitest {

struct TShotSession {
  std::vector<std::shared_ptr<void>> Keep;
  ui::TComPtr<tlb::ITamok48> Driver;
  template <class T>
  T* Hold(std::shared_ptr<T> p) {
    Keep.push_back(p);
    return p.get();
  }
};

struct TShotForm {
  const char* Name;
  HWND (*Open)(TShotSession& session);
};

const std::vector<TShotForm>& ShotForms();

}  // namespace uitest
