#pragma once
// TfmCashParams: the page "Cash Control" of the extended parameters: the cash-monitoring
// link's settings, common to all ports or one item per serial port.
//
// The page edits a copy of the settings the driver's own link works with (ui::ICashSettings
// of the driver object) and gives the copy back when it is written; the driver then saves
// them in their file. So what the user typed is what the next command sends with, and a later
// save of the driver's parameters keeps it. A driver object without that interface (or without
// a link) leaves the page working on the settings file alone.
#include <span>

#include "cashlink/CashParams.h"
#include "ui/ParamPage.h"

namespace ui {

namespace fmCashParams {
enum : int {
  chbCashControl = 101, gbCashMode, rbCommonParams, rbPortParams, lblComPorts, ListBox, gsParams,
  lblProt, cbCashProtocol, lblProtocol, cbNetProtocol, lblHost, edtHost, lblPort, edtPort,
  lblPassword, edtPassword, chbUseTextAsWareName, lblWareNameLineNumber, edtWareNameLineNumber,
  udWareNameLineNumber, lblHeaderLineCount, edtHeaderLineCount, udHeaderLineCount,
};
}

class TfmCashParams : public TParamPage {
 public:
  TfmCashParams();
  static std::span<const TControlDef> Controls();
  // Copies the driver's settings and shows them.
  void UpdatePage() override;
  // The defaults into the page's copy (written only by UpdateObject).
  void SetDefaults() override;
  // A password that is no number is shown (once) and ends with EAbort; so does a line number
  // that is none (the conversion error).
  void CheckObject() override;
  // Stores the item shown, then hands the settings back to the driver, which saves them.
  void UpdateObject() override;

  // The page's copy of the settings.
  const TCashParams& Params() const { return params_; }

 protected:
  void OnCreate() override;
  bool OnCommand(int id, int code, HWND control) override;

 private:
  void ShowParams();
  void ShowItem(int index);
  // The item shown and the page-wide switches into the copy; false when the password was not
  // a number (the item keeps its password; the user has been told).
  bool StoreItem();
  // Whether the password field holds a number; when not, the field is focused and the user is
  // told.
  bool CheckPassword();

  TCashParams params_;
  bool ownFile_ = false;  // the driver has no link: the page works on the file itself
  bool fileLoaded_ = false;
};

}  // namespace ui
