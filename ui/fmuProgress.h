#pragma once
// TfmProgress: the progress window of long operations (the engine's picture load, the table
// manager). While it shows, the other top-level windows of the thread are disabled; its
// "Отмена" (also Esc, and a close of the window) sets Cancelled, which the running operation
// reads between its steps. Its step is where the run lets window messages run: the only
// re-entry point while the run lasts.
#include <memory>
#include <string>
#include <vector>

#include "ui/SizeableForm.h"

class TProgressView;

namespace ui {

namespace fmProgress {
enum : int { Description = 101, ProgressBar, btnBreak = IDCANCEL };
}

class TfmProgress : public TSizeableForm {
 public:
  TfmProgress();
  ~TfmProgress() override;

  // Starts a run: clears Cancelled, sets the maximum and the text, the bar to 0, and shows the
  // window (once, however often it is called).
  void ShowProgress(const std::wstring& text, int32_t maximum);
  // One step of the bar, then lets pending window messages run (the cancel button acts here).
  void UpdateProgress();
  // Ends the run: hides the window, enables the windows it disabled and activates the window
  // that was active before.
  void HideProgress();

  bool Cancelled = false;
  HWND SavedActiveWindow() const { return savedActiveWindow_; }
  const std::vector<HWND>& DisabledWindows() const { return disabledWindows_; }

 protected:
  bool OnCommand(int id, int code, HWND control) override;
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Showing();
  HWND savedActiveWindow_ = nullptr;
  std::vector<HWND> disabledWindows_;
  bool shown_ = false;
};

// The engine's view of the progress window (its picture load shows it).
std::unique_ptr<TProgressView> CreateProgressView();
// A Yes/No question in a message box titled caption, owned by the active window, with the
// exclamation icon (the engine's "Прервать выполнение ?"). Texts in Windows-1251.
bool AskYesNo(const std::string& text, const std::string& caption);

}  // namespace ui
