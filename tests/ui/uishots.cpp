// Opens one form of the settings interface for a screenshot (scripts/screenshots.sh runs it
// under Xvfb):
//
//   uishots list              the names of the forms, one a line
//   uishots NAME RECTFILE     opens the form, writes "x y width height" of its window (screen
//                             pixels) into RECTFILE, and keeps it on the screen until the file
//                             RECTFILE.done exists (at most 60 s)
//
// A form is added to the screenshots by one row of kShots below.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/ui/DriverFixture.h"
#include "tests/ui/ShotForms.h"
#include "tests/ui/UiHarness.h"

namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (FAILED(OleInitialize(nullptr))) return 2;
  INITCOMMONCONTROLSEX cc{sizeof cc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&cc);
  const auto& shots = uitest::ShotForms();
  if (argc == 2 && std::wstring(argv[1]) == L"list") {
    for (const auto& s : shots) std::printf("%s\n", s.Name);
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: uishots list | uishots NAME RECTFILE\n");
    return 2;
  }
  const std::string name = uitest::U8(argv[1]);
  for (const auto& s : shots) {
    if (name != s.Name) continue;
    uitest::TShotSession session;
    HWND w = s.Open(session);
    if (!w) {
      std::fprintf(stderr, "uishots: %s did not open\n", s.Name);
      return 1;
    }
    SetForegroundWindow(w);
    uitest::WaitUntil([] { return false; }, 300);  // let it paint
    RECT r{};
    GetWindowRect(w, &r);
    const std::wstring rectFile = argv[2];
    if (FILE* f = _wfopen(rectFile.c_str(), L"w")) {
      std::fprintf(f, "%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
      std::fclose(f);
    }
    uitest::WaitUntil([&] { return Exists(rectFile + L".done"); }, 60000);
    return 0;
  }
  std::fprintf(stderr, "uishots: no form %s\n", name.c_str());
  return 2;
}
