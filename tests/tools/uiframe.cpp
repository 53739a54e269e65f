// Finds the OLE property frame that a script's ShowProperties opened (a dialog of a process
// running cscript.exe that holds the settings page) and closes it with Cancel.
//
//   uiframe close [TIMEOUT_MS]
//   uiframe shot RECTFILE [TIMEOUT_MS]   first writes "x y width height" of the frame into
//                                        RECTFILE and waits (at most 60 s) for RECTFILE.done
//
// Prints "caption=<frame caption>" and "page=<caption of the page>" (UTF-8), exit code 0
// when the frame was found and went away within the time-out.
#ifndef _WIN32
#include <cstdio>
int main() {
  std::puts("uiframe: Windows build only");
  return 0;
}
#else
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Units/CodePage.h"

namespace {

std::string U8(const std::wstring& w) { return cp::Utf16ToUtf8(cp::FromWide(w)); }

std::wstring Text(HWND w) {
  wchar_t buf[512] = {};
  GetWindowTextW(w, buf, 512);
  return buf;
}

bool OfCscript(HWND w) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!p) return false;
  wchar_t path[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  const bool ok = QueryFullProcessImageNameW(p, 0, path, &size) != 0;
  CloseHandle(p);
  if (!ok) return false;
  std::wstring name = path;
  name = name.substr(name.find_last_of(L"\\/") + 1);
  return _wcsicmp(name.c_str(), L"cscript.exe") == 0;
}

struct TSearch {
  HWND frame = nullptr;
  HWND check = nullptr;  // the page's "Проверка связи"
};

BOOL CALLBACK FindCheck(HWND w, LPARAM p) {
  if (Text(w) == L"Проверка связи") {
    reinterpret_cast<TSearch*>(p)->check = w;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK FindFrame(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<TSearch*>(p);
  wchar_t cls[32] = {};
  GetClassNameW(w, cls, 32);
  if (!IsWindowVisible(w) || wcscmp(cls, L"#32770") != 0 || !OfCscript(w)) return TRUE;
  TSearch inner;
  EnumChildWindows(w, FindCheck, LPARAM(&inner));
  if (!inner.check) return TRUE;
  s->frame = w;
  s->check = inner.check;
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const bool shot = mode == "shot" && argc > 2;
  if (mode != "close" && !shot) {
    std::fprintf(stderr, "usage: uiframe close [TIMEOUT_MS] | uiframe shot RECTFILE [TIMEOUT_MS]\n");
    return 2;
  }
  const int timeoutArg = shot ? 3 : 2;
  const DWORD timeout = argc > timeoutArg ? DWORD(std::atoi(argv[timeoutArg])) : 30000;
  ULONGLONG deadline = GetTickCount64() + timeout;
  TSearch s;
  while (!s.frame && GetTickCount64() < deadline) {
    EnumWindows(FindFrame, LPARAM(&s));
    if (!s.frame) Sleep(50);
  }
  if (!s.frame) {
    std::printf("FAIL no property frame with the settings page\n");
    return 1;
  }
  std::printf("caption=%s\n", U8(Text(s.frame)).c_str());
  std::printf("page=%s\n", U8(Text(GetParent(s.check))).c_str());
  if (shot) {
    Sleep(500);  // painted
    RECT r{};
    GetWindowRect(s.frame, &r);
    const std::string file = argv[2];
    if (FILE* f = std::fopen(file.c_str(), "w")) {
      std::fprintf(f, "%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
      std::fclose(f);
    }
    const std::string done = file + ".done";
    const ULONGLONG shotDeadline = GetTickCount64() + 60000;
    while (GetFileAttributesA(done.c_str()) == INVALID_FILE_ATTRIBUTES && GetTickCount64() < shotDeadline)
      Sleep(50);
  }
  deadline = GetTickCount64() + timeout;
  PostMessageW(s.frame, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  while (IsWindow(s.frame) && GetTickCount64() < deadline) Sleep(50);
  if (IsWindow(s.frame)) {
    std::printf("FAIL the frame did not close\n");
    return 1;
  }
  std::printf("closed\n");
  return 0;
}
#endif
