#pragma once
// TfmDCOMParams: the connection page through a fiscal-register server reached over DCOM.
#include "ui/ConnectionPage.h"

namespace ui {

class TfmDCOMParams : public TConnectionPage {
 public:
  TfmDCOMParams();
  void UpdatePage() override;
  void UpdateObject() override;
  // The layout table (for layout tests).
  static std::span<const TControlDef> Controls();

 protected:
  void OnCreate() override;
  bool OnCommand(int id, int code, HWND control) override;
};

}  // namespace ui
