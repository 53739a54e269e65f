#pragma once
// TfmLogParams: the page "Лог" of the extended parameters: the driver's log switch. What the
// log writes is set in the log configuration file beside the module.
#include <span>

#include "ui/ParamPage.h"

namespace ui {

namespace fmLogParams {
enum : int { chbComLog = 101, lblInfo };
}

class TfmLogParams : public TParamPage {
 public:
  TfmLogParams();
  static std::span<const TControlDef> Controls();
  void UpdatePage() override;
  void UpdateObject() override;
};

}  // namespace ui
