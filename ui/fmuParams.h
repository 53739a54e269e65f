#pragma once
// TfmParams: the extended parameters dialog ("Дополнительные параметры") with its pages (log,
// cash link, port lock, command time-outs, payment, command retry). The main settings page
// creates it on first use and keeps it, so its pages keep their state between openings.
#include <windows.h>

#include <memory>

#include "ui/TamokDriver.h"

namespace ui {

class TParamsDialog {
 public:
  virtual ~TParamsDialog() = default;
  // The pages read the driver, the dialog shows modally; with OK every page has written the
  // driver and the parameters are saved. True for OK.
  virtual bool Execute() = 0;
};

// The dialog owned by owner over the driver.
std::unique_ptr<TParamsDialog> CreateParamsDlg(HWND owner, ITamok48* driver);

}  // namespace ui
