// Placeholder until the extended parameters dialog is built: it says so.
#include "ui/fmuParams.h"

namespace ui {

namespace {

class TNotBuiltParams final : public TParamsDialog {
 public:
  explicit TNotBuiltParams(HWND owner) : owner_(owner) {}
  bool Execute() override {
    ShowNotBuiltYet(owner_, L"Дополнительные параметры");
    return false;
  }

 private:
  HWND owner_;
};

}  // namespace

std::unique_ptr<TParamsDialog> CreateParamsDlg(HWND owner, ITamok48*) {
  return std::make_unique<TNotBuiltParams>(owner);
}

}  // namespace ui
