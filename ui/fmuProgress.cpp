#include "ui/fmuProgress.h"

#include <commctrl.h>

#include <algorithm>

#include "engine/FiscalPrinter.h"
#include "ui/UiUtil.h"

namespace ui {

namespace {

using K = TControlKind;
using namespace fmProgress;

const TControlDef kControls[] = {
    {K::Label, Description, 8, 8, 313, 16, L""},
    {K::ProgressBar, ProgressBar, 8, 30, 313, 17, nullptr},
    {K::Button, btnBreak, 127, 58, 75, 25, L"Отмена"},
};

// No border icons: a caption only.
const TFormDef kLayout{L"Прогресс операции", 329, 91, WS_POPUP | WS_CAPTION | DS_MODALFRAME,
                       WS_EX_DLGMODALFRAME, TFormPosition::ScreenCenter, kControls};

}  // namespace

TfmProgress::TfmProgress() : TSizeableForm(kLayout) {}

TfmProgress::~TfmProgress() {
  if (shown_) HideProgress();
}

bool TfmProgress::OnCommand(int id, int code, HWND control) {
  if (id == btnBreak) {  // also Esc
    Cancelled = true;
    return true;
  }
  return TSizeableForm::OnCommand(id, code, control);
}

INT_PTR TfmProgress::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Alt+F4 (or anyone's WM_CLOSE) never takes the window from the run that shows it: it asks
  // the run to stop, as "Отмена" does.
  if (message == WM_CLOSE) {
    Cancelled = true;
    return TRUE;
  }
  return TSizeableForm::HandleMessage(message, wParam, lParam);
}

void TfmProgress::ShowProgress(const std::wstring& text, int32_t maximum) {
  Cancelled = false;
  if (!Handle()) {
    // The dialog manager focuses (and so activates) a new dialog even while it is hidden; the
    // window active before stays the one to come back to.
    HWND before = GetActiveWindow();
    CreateModeless(nullptr, false);
    if (before && GetActiveWindow() != before) SetActiveWindow(before);
  }
  HWND bar = Item(ProgressBar);
  SendMessageW(bar, PBM_SETRANGE32, 0, std::max<int32_t>(maximum, 0));
  SendMessageW(bar, PBM_SETSTEP, 1, 0);
  SetDlgItemTextW(Handle(), Description, text.c_str());
  SendMessageW(bar, PBM_SETPOS, 0, 0);
  Showing();
  UpdateWindow(Handle());
}

void TfmProgress::Showing() {
  if (shown_ || !Handle()) return;
  savedActiveWindow_ = GetActiveWindow();
  // Every other enabled top-level window of this thread is disabled for the run.
  disabledWindows_ = DisableThreadWindows(Handle());
  if (savedActiveWindow_ && savedActiveWindow_ != Handle())
    SetWindowLongPtrW(Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(savedActiveWindow_));
  ApplyGeometry();
  ShowWindow(Handle(), SW_SHOW);
  SetActiveWindow(Handle());
  shown_ = true;
}

void TfmProgress::UpdateProgress() {
  if (Handle()) SendDlgItemMessageW(Handle(), ProgressBar, PBM_STEPIT, 0, 0);
  ProcessMessages();
}

void TfmProgress::HideProgress() {
  if (!shown_) return;
  shown_ = false;
  if (GetActiveWindow() != Handle()) savedActiveWindow_ = nullptr;
  // Hidden without activating another window: the one to activate is chosen below.
  if (Handle())
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  EnableWindows(disabledWindows_);
  disabledWindows_.clear();
  if (savedActiveWindow_ && IsWindow(savedActiveWindow_)) SetActiveWindow(savedActiveWindow_);
}

// ---- the engine's progress view -------------------------------------------------------------

namespace {

class TProgressAdapter final : public TProgressView {
 public:
  void Show(const std::string& text, int32_t maximum) override { form_.ShowProgress(Wide(text), maximum); }
  void Step() override { form_.UpdateProgress(); }
  bool Cancelled() override { return form_.Cancelled; }
  void ClearCancel() override { form_.Cancelled = false; }

 private:
  TfmProgress form_;
};

}  // namespace

std::unique_ptr<TProgressView> CreateProgressView() { return std::make_unique<TProgressAdapter>(); }

bool AskYesNo(const std::string& text, const std::string& caption) {
  return MessageBoxW(GetActiveWindow(), Wide(text).c_str(), Wide(caption).c_str(),
                     MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

}  // namespace ui
