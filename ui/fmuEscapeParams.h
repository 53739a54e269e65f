#pragma once
// TfmEscapeParams: the connection page through an Ethernet adapter; its fields take any text.
#include "ui/ConnectionPage.h"

namespace ui {

class TfmEscapeParams : public TConnectionPage {
 public:
  TfmEscapeParams();
  void UpdatePage() override;
  void UpdateObject() override;
  // The layout table (for layout tests).
  static std::span<const TControlDef> Controls();

 protected:
  void OnCreate() override;
  bool OnCommand(int id, int code, HWND control) override;
};

}  // namespace ui
