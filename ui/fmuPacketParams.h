#pragma once
// TfmPacketParams: the connection page through a print server.
#include "ui/ConnectionPage.h"

namespace ui {

class TfmPacketParams : public TConnectionPage {
 public:
  TfmPacketParams();
  void UpdatePage() override;
  void UpdateObject() override;
  // The layout table (for layout tests).
  static std::span<const TControlDef> Controls();

 protected:
  void OnCreate() override;
  bool OnCommand(int id, int code, HWND control) override;
};

}  // namespace ui
