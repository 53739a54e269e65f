#include "ui/FormLayout.h"

#include <commctrl.h>

#include <string>

namespace ui {

const wchar_t* ControlClass(TControlKind kind) {
  switch (kind) {
    case TControlKind::Label:
    case TControlKind::Bevel:
    case TControlKind::HLine:
    case TControlKind::Panel:
    case TControlKind::Image: return L"STATIC";
    case TControlKind::Edit: return L"EDIT";
    case TControlKind::Combo: return L"COMBOBOX";
    case TControlKind::ListBox: return L"LISTBOX";
    case TControlKind::ListView: return WC_LISTVIEWW;
    case TControlKind::ProgressBar: return PROGRESS_CLASSW;
    case TControlKind::UpDown: return UPDOWN_CLASSW;
    case TControlKind::Button:
    case TControlKind::DefButton:
    case TControlKind::CheckBox:
    case TControlKind::Radio:
    case TControlKind::GroupBox: return L"BUTTON";
  }
  return L"STATIC";
}

DWORD ControlStyle(TControlKind kind) {
  const DWORD base = WS_CHILD | WS_VISIBLE;
  switch (kind) {
    case TControlKind::Label: return base | SS_LEFT | SS_NOPREFIX;
    case TControlKind::Bevel: return base | SS_ETCHEDFRAME;
    case TControlKind::HLine: return base | SS_ETCHEDHORZ;
    case TControlKind::Panel: return base;
    case TControlKind::Image: return base | SS_ICON | SS_CENTERIMAGE;
    case TControlKind::Edit: return base | WS_TABSTOP | ES_AUTOHSCROLL;
    case TControlKind::Combo: return base | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
    case TControlKind::ListBox: return base | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    case TControlKind::ListView:
      return base | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS;
    case TControlKind::ProgressBar: return base | PBS_SMOOTH;
    case TControlKind::UpDown:
      return base | UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
    case TControlKind::Button: return base | WS_TABSTOP | BS_PUSHBUTTON;
    case TControlKind::DefButton: return base | WS_TABSTOP | BS_DEFPUSHBUTTON;
    case TControlKind::CheckBox: return base | WS_TABSTOP | BS_AUTOCHECKBOX;
    case TControlKind::Radio: return base | WS_TABSTOP | BS_AUTORADIOBUTTON;
    case TControlKind::GroupBox: return base | BS_GROUPBOX;
  }
  return base;
}

DWORD ControlExStyle(TControlKind kind) {
  switch (kind) {
    case TControlKind::Edit:
    case TControlKind::ListBox:
    case TControlKind::ListView: return WS_EX_CLIENTEDGE;
    case TControlKind::Panel: return WS_EX_CONTROLPARENT;
    default: return 0;
  }
}

namespace {

SIZE TextSize(HWND parent, const wchar_t* text, HFONT font) {
  SIZE size{0, 13};
  HDC dc = GetDC(parent);
  if (!dc) return size;
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  std::wstring s = text ? text : L"";
  if (!GetTextExtentPoint32W(dc, s.c_str(), int(s.size()), &size)) size = SIZE{int(s.size()) * 6, 13};
  if (old) SelectObject(dc, old);
  ReleaseDC(parent, dc);
  return size;
}

}  // namespace

bool SizedToText(const TControlDef& def) {
  return def.Kind == TControlKind::Label && (def.Width <= 0 || def.Height <= 0);
}

SIZE LabelSize(HWND parent, const TControlDef& def, HFONT font) {
  const SIZE text = TextSize(parent, def.Caption, font);
  return SIZE{def.Width > 0 ? def.Width : text.cx, def.Height > 0 ? def.Height : text.cy};
}

HWND CreateControl(HWND parent, const TControlDef& def, HFONT font) {
  int width = def.Width, height = def.Height;
  if (SizedToText(def)) {
    const SIZE size = LabelSize(parent, def, font);
    width = size.cx;
    height = size.cy;
  }
  if (def.Kind == TControlKind::HLine) height = 2;
  // A combo box's window height is its dropped-down height.
  if (def.Kind == TControlKind::Combo) height = def.Height * kComboDropRows;
  HWND h = CreateWindowExW(ControlExStyle(def.Kind) | def.ExStyle, ControlClass(def.Kind),
                           def.Caption ? def.Caption : L"", ControlStyle(def.Kind) | def.Style,
                           def.Left, def.Top, width, height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(def.Id)),
                           GetModuleHandleW(nullptr), nullptr);
  if (h && font) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  if (h && def.Kind == TControlKind::ListView)
    SendMessageW(h, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  return h;
}

}  // namespace ui
