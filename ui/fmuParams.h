#pragma once
// TfmParams: the extended parameters dialog ("Дополнительные параметры") with its pages (log,
// cash link, port lock, command time-outs, payment, command retry). The main settings page
// creates it on first use and keeps it, so its pages keep their state between openings; the
// dialog remembers the page shown in the driver's ParamsPageIndex.
//
// OK checks every page first and writes only when all of them can: a value that cannot be
// written is shown, its page comes to the front and the dialog stays open with nothing
// written (Cancel then keeps the driver and its files as they were). Then every page writes
// into the driver, and only when every page has written are the driver's parameters saved
// and the dialog closed.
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
  // The pages read the driver, the dialog shows modally, owned by owner (the window that opens
  // it now); with OK every page has written the driver and the parameters are saved. True for
  // OK.
  virtual bool Execute(HWND owner) = 0;
};

// The dialog over the driver.
std::unique_ptr<TParamsDialog> CreateParamsDlg(ITamok48* driver);

namespace fmParams {
// Apart from the pages' IDs (101 on), so that a control of the shown page can be found from the
// dialog.
enum : int { ListBox = 901, pnlData, bvlBottom, btnSetDefault, btnOK = IDOK, btnCancel = IDCANCEL };
}

class TfmParams : public TSizeableForm, public TParamsDialog {
 public:
  explicit TfmParams(TDriver driver);
  ~TfmParams() override;
  static std::span<const TControlDef> Controls();

  bool Execute(HWND owner) override;

  TParamPages& Pages() { return pages_; }
  int PageIndex() const { return pages_.ItemIndex; }
  // Shows the page at index (none for an index outside the pages) and selects its line.
  void ShowPage(int index);
  void UpdatePages() { pages_.UpdatePages(); }
  // Every page checks its values, then every page writes, in list order; the page that fails
  // comes to the front and its exception is raised.
  void UpdateObjects();

 protected:
  void OnCreate() override;
  void OnDestroy() override;
  bool OnCommand(int id, int code, HWND control) override;
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The dialog opens with OK focused.
  HWND InitialFocus() override { return Item(fmParams::btnOK); }

 private:
  void AddPage(TParamPage* page);
  // Runs step on every page in list order; the page it fails on comes to the front, with the
  // field it named, and the exception goes on.
  void ForEachPage(void (TParamPage::*step)());
  void Accept();

  TDriver driver_;
  TParamPages pages_;
  TAnchorLayout anchors_;
  SIZE minSize_{};
};

}  // namespace ui
