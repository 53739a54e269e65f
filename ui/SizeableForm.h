#pragma once
// TSizeableForm: the base of every dialog and page of the settings interface. A form is a
// dialog-manager window (so Tab, Enter and Esc work as in any dialog) built from an empty
// in-memory template; its controls come from its layout table (FormLayout.h) in pixels, and
// its font is the settings font from the registry, set on every control at run time.
//
// A form can be
//   - modal:     ShowModal(owner) runs the dialog manager's loop until Close;
//   - modeless:  CreateModeless(owner) returns the window at once (what tests use to drive a
//                form by window messages);
//   - a child:   CreateChild(parent) for pages embedded in a host (property page, sub-pages).
//
// Every message goes through one wrapper: an exception that escapes a handler is shown in a
// message box titled "Тамок" and the form goes on.
//
// The forms call the caller's driver object on the caller's thread, synchronously: the object
// lives in the caller's apartment and its members run one at a time there. A single device
// action holds the form for its exchanges (bounded by the command time-outs) with its buttons
// off. A long run of commands (a picture load, a table read) lets window messages run between
// two of its commands and nowhere else (TBusyRun, ProcessMessages), so that a call of the
// host's own that comes in meanwhile (a timer, a posted notice) runs between two commands,
// never inside an exchange. While such a run lasts the form cannot be closed underneath it.
#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "link/RegistryUtils.h"
#include "ui/FormLayout.h"

namespace ui {

// The caption of every message box of the settings interface.
inline constexpr const wchar_t* kAppTitle = L"Тамок";

// An owned GDI font made from the settings font data.
class TFontHandle {
 public:
  TFontHandle() = default;
  explicit TFontHandle(const TFontData& data);
  TFontHandle(const TFontHandle&) = delete;
  TFontHandle& operator=(const TFontHandle&) = delete;
  TFontHandle(TFontHandle&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  TFontHandle& operator=(TFontHandle&& o) noexcept;
  ~TFontHandle();
  HFONT Get() const { return h_; }

 private:
  HFONT h_ = nullptr;
};

// Font height in pixels at the 96 dpi of the layouts, for a size in points.
int FontPixelHeight(int points);
// The screen's dpi (LOGPIXELSY), at which the system's font dialog measures heights.
int ScreenDpi();

class TSizeableForm {
 public:
  explicit TSizeableForm(const TFormDef& layout);
  virtual ~TSizeableForm();
  TSizeableForm(const TSizeableForm&) = delete;
  TSizeableForm& operator=(const TSizeableForm&) = delete;

  // Runs the form modally (the owner is disabled meanwhile); the result given to Close.
  INT_PTR ShowModal(HWND owner);
  // Creates the form without waiting (shown unless show is false); the window, or nullptr on
  // failure. Tests open forms this way and drive them by window messages.
  HWND CreateModeless(HWND owner, bool show = true);
  // Creates the form hidden as a child window of parent (DS_CONTROL).
  HWND CreateChild(HWND parent);
  // Ends a modal run with the result, or destroys a modeless window. While the form is busy
  // (the title-bar button, Esc, Alt+F4 and WM_CLOSE come here too) only CloseWhileBusy runs.
  void Close(INT_PTR result);
  INT_PTR ModalResult() const { return modalResult_; }

  HWND Handle() const { return handle_; }
  HWND Item(int id) const { return handle_ ? GetDlgItem(handle_, id) : nullptr; }
  const TFormDef& Layout() const { return layout_; }

  // The form's font: set on the form and every control in it; the labels sized to their text
  // take the size of their text in it.
  const TFontData& Font() const { return font_; }
  virtual void SetFont(const TFontData& font);
  HFONT FontHandle() const { return fontHandle_.Get(); }

  // Disables (false) or re-enables (true) every push button of the form and of the windows in
  // it. Buttons that were already disabled stay disabled; the focused button gets the focus
  // back.
  virtual void EnableButtons(bool enable);
  void EnableButton(HWND control, bool enable);
  HWND FocusedButton() const { return focusedButton_; }

  // A message box owned by the form with the exception's message, "Тамок" and the error icon.
  virtual void ShowError(const std::exception& e);
  void ShowError(const wchar_t* message);

  // A run of commands is under way (TBusyRun): a close asked for meanwhile goes to
  // CloseWhileBusy instead.
  bool Busy() const { return busy_ > 0; }

  static bool IsPushButton(HWND window);

 protected:
  // The window exists and its controls are created; fill them here.
  virtual void OnCreate() {}
  // The control that has the focus when the form opens (and is its default button when it is
  // a button); none: the first control of the tab order.
  virtual HWND InitialFocus() { return nullptr; }
  // WM_COMMAND from a control or the keyboard; true when handled.
  virtual bool OnCommand(int id, int code, HWND control);
  // WM_NOTIFY; true when handled (result in *result).
  virtual bool OnNotify(NMHDR* header, LRESULT* result);
  // Every message; the default handles creation, commands, notifications, colours and close.
  // Return as a dialog procedure does; set a message result with SetMessageResult.
  virtual INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void SetMessageResult(LRESULT value);
  // The window is being destroyed.
  virtual void OnDestroy() {}
  // A close asked for while a run of commands lasts: nothing, unless the form makes it the
  // run's cancel.
  virtual void CloseWhileBusy(INT_PTR) {}
  // Sets the form's client size (pixels) and, for a top-level form, its place on the screen.
  void ApplyGeometry();

  TFormDef layout_;

 private:
  enum class TMode { Modal, Modeless, Child };
  // The window from an empty template (a modal run returns when it ends, with nullptr).
  HWND Create(HWND parent, DWORD style, DWORD exStyle, TMode mode);
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
  friend class TBusyRun;

  HWND handle_ = nullptr;
  bool modal_ = false;
  bool child_ = false;
  INT_PTR modalResult_ = 0;
  TFontData font_;
  TFontHandle fontHandle_;
  HWND focusedButton_ = nullptr;
  std::vector<HWND> disabledButtons_;  // the buttons EnableButtons(false) disabled
  // The labels sized to their text, with their rows: sized again when the font changes.
  std::vector<std::pair<HWND, const TControlDef*>> textSized_;
  int busy_ = 0;
};

// A run of commands on the form's thread that lets window messages run between two commands:
// while it lives the form is busy (it cannot be closed underneath the run) and every other
// enabled top-level window of the thread is disabled, so that only the form itself and what
// the host does without input (its timers, posted notices) can act meanwhile. Runs nest.
class TBusyRun {
 public:
  explicit TBusyRun(TSizeableForm& form);
  ~TBusyRun();
  TBusyRun(const TBusyRun&) = delete;
  TBusyRun& operator=(const TBusyRun&) = delete;

 private:
  TSizeableForm& form_;
  std::vector<HWND> disabled_;
};

// Runs the pending window messages of this thread, with the dialog keys of the window they are
// for: the re-entry point of a long run between two of its commands. Bounded, so that a flood
// cannot hold the run up: at most a thousand messages, and each timer ticks once.
void ProcessMessages();

// Disables every visible, enabled top-level window of this thread but except; the windows it
// disabled. EnableWindows gives them back (those that still exist).
std::vector<HWND> DisableThreadWindows(HWND except);
void EnableWindows(const std::vector<HWND>& windows);

// Whether a WM_COMMAND notification tells that a control's content changed (an edit's text, a
// list's selection, a check box or radio button clicked).
bool IsChangeNotification(int code, HWND control);

// Lets only the keys of IsDigitKey into an edit: the digits, backspace and 0Ch.
void SetDigitFilter(HWND edit);

// Applies the font to a window and, recursively, to every window in it.
void SetFontRecursive(HWND window, HFONT font);

}  // namespace ui
