#pragma once
// TfmSerialParams: the connection page the register on a serial port of this computer.
#include "ui/ConnectionPage.h"

namespace ui {

class TfmSerialParams : public TConnectionPage {
 public:
  TfmSerialParams();
  void UpdatePage() override;
  void UpdateObject() override;
  // The layout table (for layout tests).
  static std::span<const TControlDef> Controls();

 protected:
  void OnCreate() override;
  bool OnCommand(int id, int code, HWND control) override;
};

}  // namespace ui
