#include "ui/fmuParams.h"

#include <algorithm>

#include "ui/fmuCashParams.h"
#include "ui/fmuCommandRetry.h"
#include "ui/fmuLockParams.h"
#include "ui/fmuLogParams.h"
#include "ui/fmuPayMobile.h"
#include "ui/fmuTimeouts.h"

namespace ui {

namespace {

using K = TControlKind;
using namespace fmParams;

const TControlDef kControls[] = {
    {K::ListBox, ListBox, 8, 6, 97, 299, nullptr},
    {K::Panel, pnlData, 105, 0, 368, 311, nullptr},
    {K::HLine, bvlBottom, 8, 312, 458, 2, nullptr},
    {K::Button, btnSetDefault, 8, 320, 97, 25, L"По умолчанию"},
    {K::DefButton, btnOK, 310, 320, 75, 25, L"OK"},
    {K::Button, btnCancel, 390, 320, 75, 25, L"Отмена"},
};

// Only the system menu among the border icons; the border can be sized.
const TFormDef kLayout{L"Дополнительные параметры", 471, 350,
                       WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME,
                       WS_EX_DLGMODALFRAME, TFormPosition::ScreenCenter, kControls};

const TAnchorDef kAnchors[] = {
    {ListBox, akLeft | akTop | akBottom},
    {pnlData, akAll},
    {bvlBottom, akLeft | akRight | akBottom},
    {btnSetDefault, akLeft | akBottom},
    {btnOK, akRight | akBottom},
    {btnCancel, akRight | akBottom},
};

constexpr int kPanelWidth = 368, kPanelHeight = 311;

}  // namespace

std::unique_ptr<TParamsDialog> CreateParamsDlg(ITamok48* driver) {
  return std::make_unique<TfmParams>(TDriver(driver));
}

TfmParams::TfmParams(TDriver driver)
    : TSizeableForm(kLayout),
      driver_(std::move(driver)),
      pages_(driver_),
      anchors_(kControls, kAnchors, kLayout.ClientWidth, kLayout.ClientHeight) {
  AddPage(new TfmLogParams);
  AddPage(new TfmCashParams);
  AddPage(new TfmLockParams);
  AddPage(new TfmTimeouts);
  AddPage(new TfmPayMobile);
  AddPage(new TfmCommandRetry);
}

TfmParams::~TfmParams() {
  // The pages go before the form's window (their windows are inside it).
  while (pages_.Count() > 0) delete pages_.Items(0);
}

std::span<const TControlDef> TfmParams::Controls() { return kControls; }

void TfmParams::AddPage(TParamPage* page) {
  page->SetPages(&pages_);
  // The dialog grows so that its largest page fits the panel.
  const TFormDef& l = page->Layout();
  layout_.ClientWidth = std::max(layout_.ClientWidth, kLayout.ClientWidth + l.ClientWidth - kPanelWidth);
  layout_.ClientHeight = std::max(layout_.ClientHeight, kLayout.ClientHeight + l.ClientHeight - kPanelHeight);
}

bool TfmParams::Execute(HWND owner) { return ShowModal(owner) == IDOK; }

void TfmParams::OnCreate() {
  anchors_.Arrange(Handle());
  minSize_ = WindowSize(Handle());
  // The pages' windows live as long as this window; the pages themselves stay.
  HWND panel = Item(pnlData);
  HWND list = Item(ListBox);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (int i = 0; i < pages_.Count(); ++i) {
    TParamPage* page = pages_.Items(i);
    page->CreateChild(panel);
    page->SetFont(Font());
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(page->Layout().Caption));
  }
  pages_.ItemIndex = -1;
  ShowPage(driver_.Get(&ITamok48::get_ParamsPageIndex));
  pages_.UpdatePages();
}

void TfmParams::OnDestroy() { pages_.ItemIndex = -1; }

void TfmParams::ShowPage(int index) {
  ShowParamPage(pages_, Item(pnlData), index);
  if (index >= 0 && index < pages_.Count())
    SendDlgItemMessageW(Handle(), ListBox, LB_SETCURSEL, WPARAM(index), 0);
}

INT_PTR TfmParams::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      anchors_.Arrange(Handle());
      if (TParamPage* page = pages_.Current(); page && page->Handle()) {
        RECT r{};
        GetClientRect(Item(pnlData), &r);
        SetWindowPos(page->Handle(), nullptr, 0, 0, r.right, r.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
      }
      break;
    case WM_GETMINMAXINFO: SetMinTrackSize(lParam, minSize_); return TRUE;
    default: break;
  }
  return TSizeableForm::HandleMessage(message, wParam, lParam);
}

bool TfmParams::OnCommand(int id, int code, HWND control) {
  if (id == ListBox && code == LBN_SELCHANGE) {
    const int index = int(SendDlgItemMessageW(Handle(), ListBox, LB_GETCURSEL, 0, 0));
    ShowPage(index);
    driver_.Set(&ITamok48::put_ParamsPageIndex, index);
    return true;
  }
  if (code == BN_CLICKED && id == btnSetDefault) {
    if (TParamPage* page = pages_.Current()) page->SetDefaults();
    return true;
  }
  if (code == BN_CLICKED && id == btnOK) {
    Accept();
    return true;
  }
  return TSizeableForm::OnCommand(id, code, control);
}

void TfmParams::UpdateObjects() {
  ForEachPage(&TParamPage::CheckObject);
  ForEachPage(&TParamPage::UpdateObject);
}

void TfmParams::ForEachPage(void (TParamPage::*step)()) {
  for (int i = 0; i < pages_.Count(); ++i) {
    try {
      (pages_.Items(i)->*step)();
    } catch (...) {
      // The page that could not write comes to the front, with the field it named.
      HWND focus = GetFocus();
      ShowPage(i);
      driver_.Set(&ITamok48::put_ParamsPageIndex, i);
      if (focus && IsChild(pages_.Items(i)->Handle(), focus)) SetFocus(focus);
      throw;
    }
  }
}

void TfmParams::Accept() {
  UpdateObjects();  // an exception is shown by the form, which stays open
  const int32_t saved = driver_.Call(&ITamok48::SaveParams);
  // Parameters that did not reach the registry are said so; the dialog stays for another try.
  if (saved != 0) throw EUiError(driver_.ResultText());
  Close(IDOK);
}

}  // namespace ui
