#pragma once
// TfmLockParams: the page "Блокировка" of the extended parameters: how long the driver waits
// for a serial port that another process holds.
#include <span>

#include "ui/ParamPage.h"

namespace ui {

namespace fmLockParams {
enum : int { lblLockTimeout = 101, edtLockTimeout };
}

class TfmLockParams : public TParamPage {
 public:
  TfmLockParams();
  static std::span<const TControlDef> Controls();
  void UpdatePage() override;
  // Raises the conversion error for text that is not a decimal integer (the edit is selected).
  void CheckObject() override;
  void UpdateObject() override;
};

}  // namespace ui
