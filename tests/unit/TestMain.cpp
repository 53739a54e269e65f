// The main of the test programs: GoogleTest's own, with the main thread's GoogleTest watcher
// started and waited for before the tests (fakes/StartedThreads.h says why).
#include <gtest/gtest.h>

#include "fakes/StartedThreads.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  tamok_test::WaitForThreadsStartedBy([] { SCOPED_TRACE("the main thread's per-thread values"); });
  return RUN_ALL_TESTS();
}
