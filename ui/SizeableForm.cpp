#include "ui/SizeableForm.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "link/StringUtils.h"
#include "ui/UiUtil.h"

namespace ui {

// ---- fonts ----------------------------------------------------------------------------------

int FontPixelHeight(int points) { return -MulDiv(points, 96, 72); }

int ScreenDpi() {
  HDC dc = GetDC(nullptr);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
  if (dc) ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : 96;
}

TFontHandle::TFontHandle(const TFontData& data) {
  std::wstring name = Wide(data.Name);
  h_ = CreateFontW(FontPixelHeight(data.Size), 0, 0, 0, data.Bold ? FW_BOLD : FW_NORMAL,
                   data.Italic, data.Underline, data.StrikeOut, BYTE(data.CharSet),
                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                   DEFAULT_PITCH | FF_DONTCARE, name.c_str());
}

TFontHandle& TFontHandle::operator=(TFontHandle&& o) noexcept {
  if (this != &o) {
    if (h_) DeleteObject(h_);
    h_ = o.h_;
    o.h_ = nullptr;
  }
  return *this;
}

TFontHandle::~TFontHandle() {
  if (h_) DeleteObject(h_);
}

namespace {

BOOL CALLBACK SetFontOne(HWND child, LPARAM font) {
  SendMessageW(child, WM_SETFONT, WPARAM(font), TRUE);
  return TRUE;
}

BOOL CALLBACK CollectButton(HWND child, LPARAM list) {
  if (TSizeableForm::IsPushButton(child)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
  return TRUE;
}

}  // namespace

void SetFontRecursive(HWND window, HFONT font) {
  if (!window || !font) return;
  EnumChildWindows(window, SetFontOne, LPARAM(font));
}

// ---- the form -------------------------------------------------------------------------------

TSizeableForm::TSizeableForm(const TFormDef& layout) : layout_(layout) {
  TRegistryUtils::LoadFont(font_);
  fontHandle_ = TFontHandle(font_);
}

TSizeableForm::~TSizeableForm() {
  if (handle_) {
    HWND h = handle_;
    SetWindowLongPtrW(h, DWLP_USER, 0);
    handle_ = nullptr;
    if (modal_) EndDialog(h, IDCANCEL);
    else DestroyWindow(h);
  }
}

namespace {

// An empty dialog template: the controls come from the layout table.
struct alignas(4) TEmptyTemplate {
  WORD words[16] = {};
};

TEmptyTemplate MakeTemplate(DWORD style, DWORD exStyle) {
  TEmptyTemplate t;
  DLGTEMPLATE head{};
  head.style = style;
  head.dwExtendedStyle = exStyle;
  head.cdit = 0;
  std::memcpy(t.words, &head, sizeof head);  // menu, class and title words stay 0
  return t;
}

}  // namespace

HWND TSizeableForm::Create(HWND parent, DWORD style, DWORD exStyle, TMode mode) {
  modal_ = mode == TMode::Modal;
  child_ = mode == TMode::Child;
  modalResult_ = 0;
  TEmptyTemplate t = MakeTemplate(style, exStyle);
  const auto* templ = reinterpret_cast<LPCDLGTEMPLATEW>(t.words);
  const LPARAM self = reinterpret_cast<LPARAM>(this);
  if (modal_) {
    modalResult_ = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), templ, parent, DialogProc, self);
    modal_ = false;
    return nullptr;
  }
  return CreateDialogIndirectParamW(GetModuleHandleW(nullptr), templ, parent, DialogProc, self);
}

INT_PTR TSizeableForm::ShowModal(HWND owner) {
  if (handle_) return -1;
  Create(owner, layout_.Style & ~WS_VISIBLE, layout_.ExStyle, TMode::Modal);
  return modalResult_;
}

HWND TSizeableForm::CreateModeless(HWND owner, bool show) {
  if (handle_) return handle_;
  HWND h = Create(owner, layout_.Style & ~WS_VISIBLE, layout_.ExStyle, TMode::Modeless);
  if (h && show) ShowWindow(h, SW_SHOW);
  return h;
}

HWND TSizeableForm::CreateChild(HWND parent) {
  if (handle_) return handle_;
  return Create(parent, WS_CHILD | WS_CLIPSIBLINGS | DS_CONTROL, WS_EX_CONTROLPARENT, TMode::Child);
}

void TSizeableForm::Close(INT_PTR result) {
  if (busy_ > 0) {
    CloseWhileBusy(result);
    return;
  }
  modalResult_ = result;
  if (!handle_) return;
  if (modal_) EndDialog(handle_, result);
  else if (!child_) DestroyWindow(handle_);
}

void TSizeableForm::ApplyGeometry() {
  if (!handle_) return;
  if (child_) {
    SetWindowPos(handle_, nullptr, 0, 0, layout_.ClientWidth, layout_.ClientHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    return;
  }
  RECT r{0, 0, layout_.ClientWidth, layout_.ClientHeight};
  const DWORD style = DWORD(GetWindowLongPtrW(handle_, GWL_STYLE));
  const DWORD exStyle = DWORD(GetWindowLongPtrW(handle_, GWL_EXSTYLE));
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  const int width = r.right - r.left, height = r.bottom - r.top;
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  RECT centre = area;
  HWND owner = GetWindow(handle_, GW_OWNER);
  if (layout_.Position == TFormPosition::OwnerCenter && owner) GetWindowRect(owner, &centre);
  int x = 0, y = 0;
  if (layout_.Position == TFormPosition::Designed) {
    RECT now{};
    GetWindowRect(handle_, &now);
    x = now.left;
    y = now.top;
  } else {
    x = centre.left + (centre.right - centre.left - width) / 2;
    y = centre.top + (centre.bottom - centre.top - height) / 2;
  }
  // Never outside the screen.
  x = std::max<int>(area.left, std::min<int>(x, area.right - width));
  y = std::max<int>(area.top, std::min<int>(y, area.bottom - height));
  SetWindowPos(handle_, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TSizeableForm::SetFont(const TFontData& font) {
  font_ = font;
  fontHandle_ = TFontHandle(font_);
  if (handle_) {
    SendMessageW(handle_, WM_SETFONT, WPARAM(fontHandle_.Get()), FALSE);
    SetFontRecursive(handle_, fontHandle_.Get());
    for (const auto& [label, def] : textSized_) {
      if (!IsWindow(label)) continue;
      const SIZE size = LabelSize(handle_, *def, fontHandle_.Get());
      SetWindowPos(label, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    InvalidateRect(handle_, nullptr, TRUE);
  }
}

// ---- buttons --------------------------------------------------------------------------------

bool TSizeableForm::IsPushButton(HWND window) {
  wchar_t cls[16] = {};
  if (!GetClassNameW(window, cls, 16) || _wcsicmp(cls, L"Button") != 0) return false;
  const LONG_PTR type = GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
}

void TSizeableForm::EnableButton(HWND control, bool enable) {
  if (!control || !IsPushButton(control)) return;
  auto it = std::find(disabledButtons_.begin(), disabledButtons_.end(), control);
  if (!enable) {
    if (IsWindowEnabled(control)) {
      if (it == disabledButtons_.end()) disabledButtons_.push_back(control);
      EnableWindow(control, FALSE);
    }
  } else if (it != disabledButtons_.end()) {
    disabledButtons_.erase(it);
    EnableWindow(control, TRUE);
  }
}

void TSizeableForm::EnableButtons(bool enable) {
  if (!handle_) return;
  std::vector<HWND> buttons;
  EnumChildWindows(handle_, CollectButton, LPARAM(&buttons));
  // EnumChildWindows lists a parent before its children; the children go first.
  std::reverse(buttons.begin(), buttons.end());
  for (HWND b : buttons) {
    if (!enable) {
      if (GetFocus() == b) focusedButton_ = b;
      EnableButton(b, false);
    } else {
      EnableButton(b, true);
    }
  }
  if (enable && focusedButton_ && IsWindow(focusedButton_) && IsWindowEnabled(focusedButton_) &&
      IsWindowVisible(focusedButton_))
    SetFocus(focusedButton_);
}

// ---- errors ---------------------------------------------------------------------------------

void TSizeableForm::ShowError(const std::exception& e) { ShowError(ExceptionText(e).c_str()); }

void TSizeableForm::ShowError(const wchar_t* message) {
  MessageBoxW(handle_ ? handle_ : GetActiveWindow(), message, kAppTitle, MB_OK | MB_ICONERROR);
}

// ---- runs of commands ----------------------------------------------------------------------

namespace {

struct TCollect {
  HWND except;
  std::vector<HWND>* list;
};

BOOL CALLBACK CollectEnabled(HWND w, LPARAM p) {
  auto* c = reinterpret_cast<TCollect*>(p);
  if (w != c->except && IsWindowVisible(w) && IsWindowEnabled(w)) c->list->push_back(w);
  return TRUE;
}

}  // namespace

std::vector<HWND> DisableThreadWindows(HWND except) {
  std::vector<HWND> windows;
  TCollect collect{except, &windows};
  EnumThreadWindows(GetCurrentThreadId(), CollectEnabled, LPARAM(&collect));
  for (HWND w : windows) EnableWindow(w, FALSE);
  return windows;
}

void EnableWindows(const std::vector<HWND>& windows) {
  for (HWND w : windows)
    if (IsWindow(w)) EnableWindow(w, TRUE);
}

void ProcessMessages() {
  MSG msg;
  // A timer whose handler takes longer than its period is due again at once: its second tick in
  // one call is dropped and ends the call (it comes again at the next step).
  std::vector<std::pair<HWND, WPARAM>> ticked;
  for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(int(msg.wParam));
      return;
    }
    if (msg.message == WM_TIMER) {
      const std::pair<HWND, WPARAM> timer{msg.hwnd, msg.wParam};
      if (std::find(ticked.begin(), ticked.end(), timer) != ticked.end()) return;
      ticked.push_back(timer);
    }
    HWND top = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (top && IsDialogMessageW(top, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

TBusyRun::TBusyRun(TSizeableForm& form) : form_(form) {
  ++form_.busy_;
  disabled_ = DisableThreadWindows(form_.Handle());
}

TBusyRun::~TBusyRun() {
  EnableWindows(disabled_);
  --form_.busy_;
}

// ---- messages -------------------------------------------------------------------------------

void TSizeableForm::SetMessageResult(LRESULT value) {
  if (handle_) SetWindowLongPtrW(handle_, DWLP_MSGRESULT, value);
}

bool TSizeableForm::OnCommand(int id, int, HWND) {
  if (id == IDCANCEL && !child_) {
    Close(IDCANCEL);
    return true;
  }
  return false;
}

bool TSizeableForm::OnNotify(NMHDR*, LRESULT*) { return false; }

INT_PTR TSizeableForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowTextW(handle_, layout_.Caption ? layout_.Caption : L"");
      SendMessageW(handle_, WM_SETFONT, WPARAM(fontHandle_.Get()), FALSE);
      ApplyGeometry();
      textSized_.clear();
      for (std::span<const TControlDef> controls : {layout_.CommonControls, layout_.Controls})
        for (const TControlDef& def : controls) {
          HWND control = CreateControl(handle_, def, fontHandle_.Get());
          if (control && SizedToText(def)) textSized_.emplace_back(control, &def);
        }
      OnCreate();
      if (HWND focus = InitialFocus()) {
        // Through the dialog manager, so that a button given the focus is the default one.
        SendMessageW(handle_, WM_NEXTDLGCTL, WPARAM(focus), TRUE);
        return FALSE;
      }
      return TRUE;
    }
    case WM_COMMAND:
      return OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)) ? TRUE : FALSE;
    case WM_NOTIFY: {
      LRESULT result = 0;
      if (OnNotify(reinterpret_cast<NMHDR*>(lParam), &result)) {
        SetMessageResult(result);
        return TRUE;
      }
      return FALSE;
    }
    case WM_CLOSE:
      if (!child_) Close(IDCANCEL);
      return TRUE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
      // The settings font has a colour of its own.
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, COLORREF(font_.Color));
      const bool window = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
      const int colour = window ? COLOR_WINDOW : COLOR_BTNFACE;
      SetBkColor(dc, GetSysColor(colour));
      return reinterpret_cast<INT_PTR>(GetSysColorBrush(colour));
    }
    case WM_DESTROY:
      OnDestroy();
      return FALSE;
    default: return FALSE;
  }
}

INT_PTR TSizeableForm::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    return HandleMessage(message, wParam, lParam);
  } catch (const EAbort&) {
    // Already shown to the user.
  } catch (const std::exception& e) {
    ShowError(e);
  } catch (...) {
    ShowError(L"Неизвестная ошибка");
  }
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

INT_PTR CALLBACK TSizeableForm::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TSizeableForm* self = nullptr;
  if (message == WM_INITDIALOG) {
    self = reinterpret_cast<TSizeableForm*>(lParam);
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    self->handle_ = window;
  } else {
    self = reinterpret_cast<TSizeableForm*>(GetWindowLongPtrW(window, DWLP_USER));
  }
  if (!self) return FALSE;
  INT_PTR r = self->Dispatch(message, wParam, lParam);
  // The dialog manager does not always pass WM_NCDESTROY on: the window is gone for the form
  // from WM_DESTROY on.
  if (message == WM_DESTROY || message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, DWLP_USER, 0);
    self->handle_ = nullptr;
  }
  return r;
}

bool IsChangeNotification(int code, HWND control) {
  if (!control) return false;
  switch (code) {
    case EN_CHANGE:
    case CBN_SELCHANGE: return true;  // also LBN_SELCHANGE (the same code)
    case BN_CLICKED: return !TSizeableForm::IsPushButton(control);
    default: return false;
  }
}

namespace {

LRESULT CALLBACK DigitFilterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                 UINT_PTR, DWORD_PTR) {
  if (message == WM_CHAR && (wParam > 0xFF || !IsDigitKey(static_cast<char>(wParam)))) return 0;
  if (message == WM_NCDESTROY) RemoveWindowSubclass(window, DigitFilterProc, 1);
  return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

void SetDigitFilter(HWND edit) {
  if (edit) SetWindowSubclass(edit, DigitFilterProc, 1, 0);
}

}  // namespace ui
