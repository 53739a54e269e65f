#pragma once
// The UI test harness: finds windows and controls with a deadline, clicks, types, selects with
// the notification a user's action would send, reads list texts, drives modal dialogs from a
// helper thread and answers message boxes. Everything here runs in the test's own process (the
// forms and the driver object are in-process), under Wine with the null graphics driver.
//
// Every wait has a deadline; a wait on the test's own thread keeps dispatching its messages, so
// forms driven modelessly and posted completions go on while it waits.
#include <windows.h>

#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "ui/FormLayout.h"

namespace uitest {

// The usual deadline of one wait for a window or a state.
inline constexpr DWORD kWaitMs = 10000;

// Dispatches the pending messages of this thread, as a long run of a form does between two
// commands (ui::ProcessMessages).
void Pump();
// Waits until cond() holds, dispatching this thread's messages; false when the deadline passed.
bool WaitUntil(const std::function<bool()>& cond, DWORD timeoutMs = kWaitMs);

// A visible top-level window of this process with that caption (and class, when given).
HWND FindTopWindow(const std::wstring& caption, const wchar_t* cls = nullptr);
// The same, waiting up to timeoutMs (dispatching messages when called on a UI thread).
HWND WaitForWindow(const std::wstring& caption, DWORD timeoutMs = kWaitMs, const wchar_t* cls = nullptr);
// A visible top-level window of thread with that caption; for helper threads that drive a modal
// dialog of the test thread. Does not dispatch messages.
HWND WaitForThreadWindow(DWORD thread, const std::wstring& caption, DWORD timeoutMs = kWaitMs,
                         const wchar_t* cls = nullptr);
// A message box ("#32770") of thread with that caption.
HWND WaitForMessageBox(DWORD thread, const std::wstring& caption = L"Тамок", DWORD timeoutMs = kWaitMs);
// The text of a message box.
std::wstring MessageBoxText(HWND box);
// Answers a message box with a button (IDOK, IDYES, IDNO ...); from a helper thread it returns
// once the box is gone (or after 5 s).
void Answer(HWND box, int button);
// Waits for the window to be gone.
bool WaitGone(HWND window, DWORD timeoutMs = kWaitMs);

// A control by ID anywhere below parent (also inside embedded pages).
HWND Child(HWND parent, int id);
// The same, only visible controls (embedded pages that are hidden share control IDs).
HWND VisibleChild(HWND parent, int id);

// User actions. Each is delivered with SendMessageTimeout, so a helper thread driving a modal
// dialog cannot hang on a busy form.
void Click(HWND button);
// WM_SETTEXT; a single-line edit notifies its parent (EN_CHANGE) as a user's edit does.
void SetText(HWND control, const std::wstring& text);
// One WM_CHAR per character, as typing does (key filters see them).
void Type(HWND control, const std::wstring& text);
// CB_SETCURSEL, then CBN_SELCHANGE to the parent, which a selection by message does not send.
void SelectCombo(HWND combo, int index);
// LB_SETCURSEL, then LBN_SELCHANGE to the parent.
void SelectList(HWND list, int index);
void Check(HWND button, bool checked);
// Posted rather than sent, for a helper thread whose click or key starts something that waits
// (a modal dialog, a message box, the register): the helper does not wait with it.
void PostClick(HWND button);
void PostKey(HWND control, UINT key);
void PostCommand(HWND window, int id);

std::wstring Text(HWND window);
bool Enabled(HWND window);
bool Visible(HWND window);
int ComboIndex(HWND combo);
std::vector<std::wstring> ComboItems(HWND combo);
int ListIndex(HWND list);
std::vector<std::wstring> ListItems(HWND list);
std::vector<std::wstring> ListViewRow(HWND listView, int row);
int ListViewCount(HWND listView);
bool Checked(HWND button);
// The rectangle of a control in its parent's client coordinates.
RECT ClientRect(HWND control);

// Compares each control of a layout table with its window below parent: rectangle and caption.
// Returns one line per difference (empty when all agree).
std::vector<std::string> CheckLayout(HWND parent, std::span<const ui::TControlDef> controls);

// Runs script on a helper thread while the test thread goes into a modal loop; the destructor
// waits for the script (with a deadline) and reports whether it finished.
class TModalDriver {
 public:
  explicit TModalDriver(std::function<void(DWORD uiThread)> script);
  ~TModalDriver();
  TModalDriver(const TModalDriver&) = delete;
  TModalDriver& operator=(const TModalDriver&) = delete;
  // Waits for the script; false when it did not finish within timeoutMs.
  bool Join(DWORD timeoutMs = kWaitMs);
  // Set by the script to report a failure (checked by the test after Join).
  std::string Failure;

 private:
  std::thread thread_;
  HANDLE done_ = nullptr;
};

// UTF-8 of a window text, for test messages.
std::string U8(const std::wstring& text);

}  // namespace uitest
