// The UI tests run on one single-threaded apartment, as a settings window's host does.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include "fakes/StartedThreads.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // GoogleTest's watcher of this thread, before any test (fakes/StartedThreads.h says why).
  tamok_test::WaitForThreadsStartedBy([] { SCOPED_TRACE("the main thread's per-thread values"); });
  if (FAILED(OleInitialize(nullptr))) return 2;
  INITCOMMONCONTROLSEX cc{sizeof cc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&cc);
  const int rc = RUN_ALL_TESTS();
  OleUninitialize();
  return rc;
}
