#include "ui/BrowseFolder.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>

#include "ui/SizeableForm.h"
#include "ui/UiUtil.h"

namespace ui {

namespace {

constexpr int kHelpButtonId = 0x7001;
constexpr const wchar_t* kSelfProp = L"TamokBrowseFolderDlg";

// Owns a shell item list.
class TItemList {
 public:
  TItemList() = default;
  explicit TItemList(LPITEMIDLIST p) : p_(p) {}
  TItemList(const TItemList&) = delete;
  TItemList& operator=(const TItemList&) = delete;
  ~TItemList() {
    if (p_) CoTaskMemFree(p_);
  }
  LPITEMIDLIST* Out() { return &p_; }
  LPITEMIDLIST Get() const { return p_; }

 private:
  LPITEMIDLIST p_ = nullptr;
};

bool IsDirectory(const std::wstring& path) {
  if (path.empty()) return false;
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring PathOf(LPCITEMIDLIST item) {
  wchar_t buf[MAX_PATH + 1] = {};
  if (!item || !SHGetPathFromIDListW(item, buf)) return std::wstring();
  return buf;
}

}  // namespace

std::wstring NormalizeFolderName(std::wstring path) {
  auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  while (!path.empty() && separator(path.back())) {
    // "C:\" stays a drive root.
    if (path.size() == 3 && path[1] == L':') break;
    path.pop_back();
  }
  if (path.size() == 2 && path[1] == L':') path += L'\\';
  return path;
}

bool TBrowseFolderDlg::Execute() {
  TItemList root;
  if (BrowseKind == TBrowseKind::bfComputers)
    OleCheck(SHGetSpecialFolderLocation(Owner, CSIDL_NETWORK, root.Out()));
  else if (!DesktopRoot)
    OleCheck(SHGetSpecialFolderLocation(Owner, CSIDL_DRIVES, root.Out()));

  wchar_t display[MAX_PATH] = {};
  BROWSEINFOW info{};
  info.hwndOwner = Owner;
  info.pidlRoot = root.Get();
  info.pszDisplayName = display;
  info.lpszTitle = DialogText.empty() ? nullptr : DialogText.c_str();
  info.ulFlags = BrowseKind == TBrowseKind::bfComputers
                     ? BIF_BROWSEFORCOMPUTER
                     : BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;
  info.lpfn = Callback;
  info.lParam = reinterpret_cast<LPARAM>(this);
  TItemList chosen(SHBrowseForFolderW(&info));
  window_ = nullptr;
  helpButton_ = nullptr;
  if (!chosen.Get()) return false;
  imageIndex_ = info.iImage;
  if (BrowseKind == TBrowseKind::bfComputers) {
    FolderName = display;
  } else {
    std::wstring path = PathOf(chosen.Get());
    if (path.empty()) OleCheck(E_FAIL);
    FolderName = NormalizeFolderName(path);
  }
  return true;
}

int CALLBACK TBrowseFolderDlg::Callback(HWND window, UINT message, LPARAM lParam, LPARAM data) {
  auto* self = reinterpret_cast<TBrowseFolderDlg*>(data);
  try {
    if (message == BFFM_INITIALIZED) self->Initialized(window);
    else if (message == BFFM_SELCHANGED) self->SelectionChanged(window, lParam);
  } catch (...) {
    // The system dialog goes on; nothing may escape into it.
  }
  return 0;
}

void TBrowseFolderDlg::Initialized(HWND window) {
  window_ = window;
  if (Position == TDialogPosition::dpScreenCenter) {
    RECT r{}, area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    GetWindowRect(window, &r);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const int w = r.right - r.left, h = r.bottom - r.top;
    int x = area.left + (area.right - area.left - w) / 2;
    int y = area.top + (area.bottom - area.top - h) / 2;
    x = std::max<int>(area.left, std::min<int>(x, area.right - w));
    y = std::max<int>(area.top, std::min<int>(y, area.bottom - h));
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SetPropW(window, kSelfProp, this);
  oldProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
  if (BrowseKind == TBrowseKind::bfComputers || IsDirectory(FolderName)) {
    if (!FolderName.empty())
      SendMessageW(window, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(FolderName.c_str()));
  }
  if (HelpContext != 0 && !HelpFile.empty()) {
    // At x = 12, with the height and size of the dialog's first push button.
    HWND first = nullptr;
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      if (TSizeableForm::IsPushButton(c)) {
        first = c;
        break;
      }
    if (first) {
      RECT b{};
      GetWindowRect(first, &b);
      MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&b), 2);
      helpButton_ = CreateWindowExW(0, L"BUTTON", L"&Справка", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                                    12, b.top, b.right - b.left, b.bottom - b.top, window,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kHelpButtonId)),
                                    GetModuleHandleW(nullptr), nullptr);
      SendMessageW(helpButton_, WM_SETFONT, SendMessageW(window, WM_GETFONT, 0, 0), FALSE);
    }
  }
  if (OnInitialized) OnInitialized(*this);
}

void TBrowseFolderDlg::SelectionChanged(HWND window, LPARAM item) {
  auto* list = reinterpret_cast<LPCITEMIDLIST>(item);
  if (BrowseKind == TBrowseKind::bfFolders) {
    selection_ = PathOf(list);
    SendMessageW(window, BFFM_ENABLEOK, 0, IsDirectory(selection_) ? TRUE : FALSE);
  } else {
    SHFILEINFOW info{};
    selection_.clear();
    if (list && SHGetFileInfoW(reinterpret_cast<LPCWSTR>(list), 0, &info, sizeof info,
                               SHGFI_PIDL | SHGFI_DISPLAYNAME))
      selection_ = info.szDisplayName;
  }
  if (OnSelChanged) OnSelChanged(*this);
}

LRESULT CALLBACK TBrowseFolderDlg::SubclassProc(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
  auto* self = static_cast<TBrowseFolderDlg*>(GetPropW(window, kSelfProp));
  if (!self || !self->oldProc_) return DefWindowProcW(window, message, wParam, lParam);
  WNDPROC old = self->oldProc_;
  if (message == WM_COMMAND && LOWORD(wParam) == kHelpButtonId && self->helpButton_) {
    WinHelpW(window, self->HelpFile.c_str(), HELP_CONTEXT, self->HelpContext);
    return 0;
  }
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    RemovePropW(window, kSelfProp);
    self->oldProc_ = nullptr;
  }
  return CallWindowProcW(old, window, message, wParam, lParam);
}

bool BrowseForComputer(HWND owner, std::wstring& name, const std::wstring& title, DWORD helpContext) {
  TBrowseFolderDlg dlg(owner);
  dlg.BrowseKind = TBrowseKind::bfComputers;
  dlg.DialogText = title;
  dlg.FolderName = name;
  dlg.HelpContext = helpContext;
  if (!dlg.Execute()) return false;
  name = dlg.FolderName;
  return true;
}

}  // namespace ui
