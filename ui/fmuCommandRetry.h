#pragma once
// TfmCommandRetry: the page "Повтор команд" of the extended parameters: how often the driver
// repeats a status query that got no answer.
#include <span>

#include "ui/ParamPage.h"

namespace ui {

namespace fmCommandRetry {
enum : int { lblCommandRetryCount = 101, edtCommandRetryCount, udCommandRetryCount, lblNote };
}

class TfmCommandRetry : public TParamPage {
 public:
  TfmCommandRetry();
  static std::span<const TControlDef> Controls();
  void UpdatePage() override;
  void CheckObject() override;
  void UpdateObject() override;

 protected:
  void OnCreate() override;
};

}  // namespace ui
