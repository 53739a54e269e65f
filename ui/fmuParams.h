#pragma once
// TfmParams: the extended parameters dialog ("Дополнительные параметры") with its pages (log,
// cash link, port lock, command time-outs, payment, command retry). The main settings page
// creates it on first use and keeps it, so its pages keep their state between openings; the
// dialog remembers the page shown in the driver's ParamsPageIndex.
//
// OK writes every page into the driver while the dialog is still open: a value that cannot be
// written is shown, its page comes to the front and the dialog stays open. Only when every
// page has written are the driver's parameters saved and the dialog closed.
#include <windows.h>

#include <memory>
#include <span>

#include "ui/Anchors.h"
#include "ui/ParamPage.h"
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

namespace fmParams {
// Apart from the pages' IDs (101 on), so that a control of the shown page can be found from the
// dialog.
enum : int { ListBox = 901, pnlData, bvlBottom, btnSetDefault, btnOK = IDOK, btnCancel = IDCANCEL };
}

class TfmParams : public TSizeableForm, public TParamsDialog {
 public:
  TfmParams(HWND owner, TDriver driver);
  ~TfmParams() override;
  static std::span<const TControlDef> Controls();

  bool Execute() override;

  TParamPages& Pages() { return pages_; }
  int PageIndex() const { return pages_.ItemIndex; }
  // Shows the page at index (none for an index outside the pages) and selects its line.
  void ShowPage(int index);
  void UpdatePages() { pages_.UpdatePages(); }
  // Every page writes, in list order; a failing page is shown and its exception raised.
  void UpdateObjects();

 protected:
  void OnCreate() override;
  void OnDestroy() override;
  bool OnCommand(int id, int code, HWND control) override;
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void AddPage(TParamPage* page);
  void Accept();

  HWND owner_;
  TDriver driver_;
  TParamPages pages_;
  TAnchorLayout anchors_;
  SIZE minSize_{};
};

}  // namespace ui
