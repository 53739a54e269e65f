// Closes a dialog that a script under cscript opened, for the scenario scripts:
//
//   uiclose CAPTION PROGRAM LISTID SECONDS
//
// waits up to SECONDS for a visible top-level window with the caption CAPTION whose process
// runs PROGRAM (the file name of its executable, for example cscript.exe), prints "rows N"
// with the number of rows of its list view LISTID (0: none), sends it IDCANCEL and waits for it
// to go. Exit code 0 when the window came and went, 1 otherwise. Matching the program keeps it
// off the windows of other processes in the same prefix.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct TFind {
  std::wstring caption, program;
  HWND found = nullptr;
};

std::wstring ProgramOf(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return {};
  wchar_t path[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  const BOOL ok = QueryFullProcessImageNameW(process, 0, path, &size);
  CloseHandle(process);
  if (!ok) return {};
  std::wstring p(path, size);
  const size_t slash = p.find_last_of(L"\\/");
  return slash == std::wstring::npos ? p : p.substr(slash + 1);
}

BOOL CALLBACK Match(HWND w, LPARAM p) {
  auto* f = reinterpret_cast<TFind*>(p);
  if (!IsWindowVisible(w)) return TRUE;
  wchar_t text[512] = {};
  GetWindowTextW(w, text, 512);
  if (f->caption != text || _wcsicmp(ProgramOf(w).c_str(), f->program.c_str()) != 0) return TRUE;
  f->found = w;
  return FALSE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: uiclose CAPTION PROGRAM LISTID SECONDS\n");
    return 2;
  }
  TFind find{argv[1], argv[2]};
  const int listId = _wtoi(argv[3]);
  const ULONGLONG deadline = GetTickCount64() + ULONGLONG(_wtoi(argv[4])) * 1000;
  while (!find.found && GetTickCount64() < deadline) {
    EnumWindows(Match, LPARAM(&find));
    if (!find.found) Sleep(50);
  }
  if (!find.found) {
    std::printf("no window\n");
    return 1;
  }
  DWORD_PTR rows = 0;
  if (listId != 0)
    SendMessageTimeoutW(GetDlgItem(find.found, listId), LVM_GETITEMCOUNT, 0, 0, SMTO_NORMAL, 5000, &rows);
  std::printf("rows %u\n", unsigned(rows));
  PostMessageW(find.found, WM_COMMAND, IDCANCEL, 0);
  while (IsWindow(find.found) && GetTickCount64() < deadline) Sleep(50);
  if (IsWindow(find.found)) {
    std::printf("still open\n");
    return 1;
  }
  std::printf("closed\n");
  return 0;
}
