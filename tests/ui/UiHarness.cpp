/*
 * Finds windows by caption, drives and reads their controls with window messages, and runs a
 * script on a second thread beside a modal loop. Clicks, typing and control state go through Send,
 * which limits the wait; the Post functions and Answer queue a message instead. WaitForWindow and
 * WaitGone ask IsUiThread how to wait: a thread with windows dispatches through WaitUntil, another
 * one sleeps between looks. TModalDriver hands its creator's thread id to the script, ready for
 * WaitForThreadWindow.
 */
#include "tests/ui/UiHarness.h"

#include <commctrl.h>

#include <algorithm>

#include "Units/CodePage.h"
#include "ui/SizeableForm.h"

namespace uitest {

namespace {

constexpr UINT kSendTimeoutMs = 5000;

// A timeout or failure gives 0, the same as a real zero answer, so Text then reads as empty and
// Items as no items. For a window of the calling thread Windows calls the window procedure
// directly and the timeout does not apply.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, kSendTimeoutMs, &result))
    return 0;
  return LRESULT(result);
}

BOOL CALLBACK AnyWindow(HWND, LPARAM p) {
  *reinterpret_cast<bool*>(p) = true;
  return FALSE;
}

bool IsUiThread() {
  // A thread with windows dispatches; a helper thread only polls.
  bool found = false;
  EnumThreadWindows(GetCurrentThreadId(), AnyWindow, LPARAM(&found));
  return found;
}

bool ClassIs(HWND w, const wchar_t* cls) {
  if (!cls) return true;
  // GetClassNameW cuts a longer name to 63 characters, so a longer cls never matches.
  wchar_t buf[64] = {};
  GetClassNameW(w, buf, 64);
  return _wcsicmp(buf, cls) == 0;
}

struct TFind {
  std::wstring caption;
  const wchar_t* cls;
  // 0 accepts any process; WaitForThreadWindow passes it because the thread already limits the
  // search.
  DWORD process;
  HWND found;
};

BOOL CALLBACK MatchTop(HWND w, LPARAM p) {
  auto* f = reinterpret_cast<TFind*>(p);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (f->process && pid != f->process) return TRUE;
  if (!IsWindowVisible(w) || !ClassIs(w, f->cls)) return TRUE;
  // Read after the other tests, since GetWindowTextW sends WM_GETTEXT to a window of this process.
  // A wanted caption above 511 characters never matches.
  wchar_t text[512] = {};
  GetWindowTextW(w, text, 512);
  if (f->caption == text) {
    f->found = w;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

std::string U8(const std::wstring& text) { return cp::Utf16ToUtf8(cp::FromWide(text)); }

void Pump() { ui::ProcessMessages(); }

bool WaitUntil(const std::function<bool()>& cond, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    Pump();
    if (cond()) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    // Sleeps until input arrives, but at most 20 ms, so that a condition no message announces is
    // noticed too. With 7 ms left it waits 7; the return above keeps the subtraction from
    // wrapping.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(std::min<ULONGLONG>(deadline - now, 20)),
                              QS_ALLINPUT);
  }
}

HWND FindTopWindow(const std::wstring& caption, const wchar_t* cls) {
  TFind f{caption, cls, GetCurrentProcessId(), nullptr};
  EnumWindows(MatchTop, LPARAM(&f));
  return f.found;
}

HWND WaitForWindow(const std::wstring& caption, DWORD timeoutMs, const wchar_t* cls) {
  HWND found = nullptr;
  if (IsUiThread()) {
    WaitUntil([&] { return (found = FindTopWindow(caption, cls)) != nullptr; }, timeoutMs);
    return found;
  }
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (!(found = FindTopWindow(caption, cls)) && GetTickCount64() < deadline) Sleep(10);
  return found;
}

HWND WaitForThreadWindow(DWORD thread, const std::wstring& caption, DWORD timeoutMs, const wchar_t* cls) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    TFind f{caption, cls, 0, nullptr};
    EnumThreadWindows(thread, MatchTop, LPARAM(&f));
    if (f.found) return f.found;
    if (GetTickCount64() >= deadline) return nullptr;
    Sleep(10);
  }
}

HWND WaitForMessageBox(DWORD thread, const std::wstring& caption, DWORD timeoutMs) {
  return WaitForThreadWindow(thread, caption, timeoutMs, L"#32770");
}

std::wstring MessageBoxText(HWND box) {
  // The text of a message box is its static control 0xFFFF.
  HWND text = GetDlgItem(box, 0xFFFF);
  if (text) return Text(text);
  std::wstring all;
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (ClassIs(c, L"Static")) all += Text(c);
  return all;
}

void Answer(HWND box, int button) {
  // Posted, so the caller is not held inside the box's handler. BN_CLICKED is 0, which leaves the
  // plain button ID in wParam.
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
  // From a helper thread: until the box is gone, so that a watcher does not see it twice.
  if (!IsUiThread()) WaitGone(box, 5000);
}

// A hidden window counts as gone, so true does not prove that the window was destroyed.
bool WaitGone(HWND window, DWORD timeoutMs) {
  if (IsUiThread()) return WaitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, timeoutMs);
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (IsWindow(window) && IsWindowVisible(window)) {
    if (GetTickCount64() >= deadline) return false;
    Sleep(10);
  }
  return true;
}

namespace {

struct TChildFind {
  int id;
  bool visibleOnly;
  HWND found;
};

BOOL CALLBACK MatchChild(HWND w, LPARAM p) {
  auto* f = reinterpret_cast<TChildFind*>(p);
  if (GetDlgCtrlID(w) == f->id && (!f->visibleOnly || IsWindowVisible(w))) {
    f->found = w;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND Child(HWND parent, int id) {
  if (!parent) return nullptr;
  // A direct child, even a hidden one, wins over a deeper control with the same ID. Otherwise the
  // search below covers all levels.
  if (HWND direct = GetDlgItem(parent, id)) return direct;
  TChildFind f{id, false, nullptr};
  EnumChildWindows(parent, MatchChild, LPARAM(&f));
  return f.found;
}

HWND VisibleChild(HWND parent, int id) {
  if (!parent) return nullptr;
  // No GetDlgItem shortcut here: it could return a hidden direct child and end the search.
  // IsWindowVisible also looks at the ancestors, so a control on a hidden page is passed over.
  TChildFind f{id, true, nullptr};
  EnumChildWindows(parent, MatchChild, LPARAM(&f));
  return f.found;
}

void Click(HWND button) { Send(button, BM_CLICK, 0, 0); }

void PostClick(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

void PostKey(HWND control, UINT key) {
  PostMessageW(control, WM_KEYDOWN, key, 1);
  // In lParam of a key release Windows sets bits 30 and 31 (key was down, now released); the low
  // word is the repeat count 1.
  PostMessageW(control, WM_KEYUP, key, LPARAM(0xC0000001));
}

void SetText(HWND control, const std::wstring& text) {
  Send(control, WM_SETTEXT, 0, LPARAM(text.c_str()));
}

void Type(HWND control, const std::wstring& text) {
  for (wchar_t c : text) Send(control, WM_CHAR, WPARAM(c), 1);
}

void SelectCombo(HWND combo, int index) {
  Send(combo, CB_SETCURSEL, WPARAM(index), 0);
  // The parent is told even if index was selected already, so its handler runs on each call.
  Send(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE), LPARAM(combo));
}

void SelectList(HWND list, int index) {
  Send(list, LB_SETCURSEL, WPARAM(index), 0);
  Send(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), LPARAM(list));
}

void Check(HWND button, bool checked) {
  // A click, unlike BM_SETCHECK, also notifies the parent. A button already in the wanted state
  // gets none, so its handler does not run.
  if (Checked(button) != checked) Click(button);
}

void PostCommand(HWND window, int id) { PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

std::wstring Text(HWND window) {
  if (!window) return std::wstring();
  const int n = int(Send(window, WM_GETTEXTLENGTH, 0, 0));
  // One extra place for the terminator: for "abc" n is 3 and the buffer holds 4. WM_GETTEXTLENGTH
  // may report more than the real length, so the final size comes from the copy.
  std::wstring text(size_t(n) + 1, L'\0');
  const int got = int(Send(window, WM_GETTEXT, WPARAM(n + 1), LPARAM(text.data())));
  text.resize(size_t(got < 0 ? 0 : got));
  return text;
}

bool Enabled(HWND window) { return window && IsWindowEnabled(window); }
bool Visible(HWND window) { return window && IsWindowVisible(window); }
int ComboIndex(HWND combo) { return int(Send(combo, CB_GETCURSEL, 0, 0)); }

namespace {

// The item texts of a combo box or a list box, by its count, length and text messages.
std::vector<std::wstring> Items(HWND control, UINT count, UINT length, UINT text) {
  std::vector<std::wstring> items;
  const int n = int(Send(control, count, 0, 0));
  for (int i = 0; i < n; ++i) {
    // The text message takes no buffer size, so the length has to be asked first. An error answer
    // of -1 becomes 0, and the item keeps its place as an empty string.
    const int len = std::max(0, int(Send(control, length, WPARAM(i), 0)));
    std::wstring s(size_t(len) + 1, L'\0');
    Send(control, text, WPARAM(i), LPARAM(s.data()));
    s.resize(size_t(len));
    items.push_back(s);
  }
  return items;
}

}  // namespace

std::vector<std::wstring> ComboItems(HWND combo) {
  return Items(combo, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT);
}

int ListIndex(HWND list) { return int(Send(list, LB_GETCURSEL, 0, 0)); }

std::vector<std::wstring> ListItems(HWND list) { return Items(list, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT); }

int ListViewCount(HWND listView) { return int(Send(listView, LVM_GETITEMCOUNT, 0, 0)); }

std::vector<std::wstring> ListViewRow(HWND listView, int row) {
  std::vector<std::wstring> cells;
  HWND header = HWND(Send(listView, LVM_GETHEADER, 0, 0));
  const int columns = header ? int(Send(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
  for (int c = 0; c < columns; ++c) {
    wchar_t buf[512] = {};
    LVITEMW item{};
    item.iSubItem = c;
    item.pszText = buf;
    item.cchTextMax = 512;
    Send(listView, LVM_GETITEMTEXTW, WPARAM(row), LPARAM(&item));
    cells.emplace_back(buf);
  }
  return cells;
}

bool Checked(HWND button) { return Send(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

RECT ClientRect(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  // Maps the two corners from screen to parent coordinates: with the parent's client origin at
  // 100,50 a corner at 110,70 becomes 10,20.
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::vector<std::string> CheckLayout(HWND parent, std::span<const ui::TControlDef> controls) {
  std::vector<std::string> problems;
  for (const ui::TControlDef& def : controls) {
    if (def.Id == 0) continue;
    HWND w = GetDlgItem(parent, def.Id);
    const std::string name = "control " + std::to_string(def.Id);
    if (!w) {
      problems.push_back(name + ": missing");
      continue;
    }
    RECT r = ClientRect(w);
    // A label without a width in the table has no size to compare; its position and caption still
    // count.
    const bool autoSize = def.Kind == ui::TControlKind::Label && def.Width <= 0;
    if (r.left != def.Left || r.top != def.Top)
      problems.push_back(name + ": at " + std::to_string(r.left) + "," + std::to_string(r.top));
    if (!autoSize && def.Kind != ui::TControlKind::HLine && r.right - r.left != def.Width)
      problems.push_back(name + ": width " + std::to_string(r.right - r.left));
    // A closed combo box is as high as its font makes it.
    if (!autoSize && def.Kind != ui::TControlKind::Combo && def.Kind != ui::TControlKind::HLine &&
        r.bottom - r.top != def.Height)
      problems.push_back(name + ": height " + std::to_string(r.bottom - r.top));
    const bool hasCaption = def.Kind == ui::TControlKind::Label || def.Kind == ui::TControlKind::Button ||
                            def.Kind == ui::TControlKind::DefButton ||
                            def.Kind == ui::TControlKind::CheckBox ||
                            def.Kind == ui::TControlKind::Radio ||
                            def.Kind == ui::TControlKind::GroupBox;
    // A caption left empty in the table is filled at run time.
    if (hasCaption && def.Caption && *def.Caption && Text(w) != def.Caption)
      problems.push_back(name + ": caption '" + U8(Text(w)) + "'");
  }
  return problems;
}

TModalDriver::TModalDriver(std::function<void(DWORD uiThread)> script)
    : done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  const DWORD ui = GetCurrentThreadId();
  HANDLE done = done_;
  // Started in the body, not in the initializer list: thread_ is declared before done_ and would
  // be initialized before the event exists. An exception leaving the script would end the program.
  thread_ = std::thread([script = std::move(script), ui, done] {
    script(ui);
    // The event is manual-reset and stays set, so Join can be called again after a timeout.
    SetEvent(done);
  });
}

bool TModalDriver::Join(DWORD timeoutMs) {
  if (!thread_.joinable()) return true;
  // The test thread may own the windows the script talks to: keep dispatching.
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    DWORD r = MsgWaitForMultipleObjects(1, &done_, FALSE, DWORD(deadline - now), QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) break;
    Pump();
  }
  thread_.join();
  return true;
}

TModalDriver::~TModalDriver() {
  if (thread_.joinable()) {
    // Waits up to 30000 ms. Destroying a std::thread that is still joinable ends the program,
    // hence the detach.
    if (!Join(kWaitMs * 3)) thread_.detach();
  }
  if (done_) CloseHandle(done_);
}

}  // namespace uitest
