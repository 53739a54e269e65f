#pragma once
// TfmTimeouts: the page "Таймауты" of the extended parameters: the answer time-out of every
// register command. It works on a copy of the driver's command table; the buttons change only
// the copy, and writing the page puts every time-out into the driver, which saves its
// time-out file ("Timeouts.cfg" beside the module).
#include <span>

#include "link/PrinterCommand.h"
#include "ui/Anchors.h"
#include "ui/ParamPage.h"

namespace ui {

namespace fmTimeouts {
enum : int {
  lblTimeouts = 101, ListView, lblTimeoutValue, edtTimeout, btnSetTimeout, btnSetAll, btnSetDefaults,
  bvlUsing, rbUseForUnknown, rbUseForAll,
};
}

class TfmTimeouts : public TParamPage {
 public:
  TfmTimeouts();
  ~TfmTimeouts() override;
  static std::span<const TControlDef> Controls();
  // Reads the driver's table into the copy and shows it.
  void UpdatePage() override;
  // Every time-out and the choice of models into the driver, then its file.
  void UpdateObject() override;

  const TPrinterCommands& Commands() const { return commands_; }

 protected:
  void OnCreate() override;
  bool OnCommand(int id, int code, HWND control) override;
  bool OnNotify(NMHDR* header, LRESULT* result) override;
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void ReadCommands();
  void WriteCommands();
  void FillListView();
  int SelectedRow() const;
  void SetTimeout();
  void SetAll();
  void SetDefaultTimeouts();

  TPrinterCommands commands_;
  TAnchorLayout anchors_;
  bool filling_ = false;
};

}  // namespace ui
