#pragma once
// TfmTCPParams: the connection page through a fiscal-register server reached over TCP.
#include "ui/ConnectionPage.h"

namespace ui {

class TfmTCPParams : public TConnectionPage {
 public:
  TfmTCPParams();
  void UpdatePage() override;
  void UpdateObject() override;
  // The layout table (for layout tests).
  static std::span<const TControlDef> Controls();

 protected:
  void OnCreate() override;
  bool OnCommand(int id, int code, HWND control) override;
};

}  // namespace ui
