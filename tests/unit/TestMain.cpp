// The main of the unit tests: GoogleTest's own, with one more step on Windows.
//
// GoogleTest on Windows keeps its per-thread values (the trace stack, the result reporter)
// with a watcher thread for every thread that touches them, and starts that thread at the
// first assertion of the thread without waiting for it to run. A test process is often over a
// moment later; Wine kills the threads of an exiting process with a signal, and a thread that
// is still starting (no thread block yet) dies of it inside Wine's signal handler: the whole
// process ends with SIGSEGV after its tests have passed. So the main thread's watcher is
// started here, before any test, and waited for until it has come through its start. Tests
// assert on the main thread only: a worker thread reports what it saw, the test asserts on it.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <set>

namespace {

// Threads of this process that have come through their start: the loader calls this
// program's thread callback for each of them once every module has seen the thread attach.
CRITICAL_SECTION gAttachedLock;
std::set<DWORD> gAttached;

void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_PROCESS_ATTACH) InitializeCriticalSection(&gAttachedLock);
  if (reason != DLL_THREAD_ATTACH) return;
  EnterCriticalSection(&gAttachedLock);
  gAttached.insert(GetCurrentThreadId());
  LeaveCriticalSection(&gAttachedLock);
}

std::set<DWORD> ThreadsOfThisProcess() {
  std::set<DWORD> ids;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ids.insert(entry.th32ThreadID);
  CloseHandle(snapshot);
  return ids;
}

bool AllAttached(const std::set<DWORD>& ids) {
  EnterCriticalSection(&gAttachedLock);
  const bool all = std::includes(gAttached.begin(), gAttached.end(), ids.begin(), ids.end());
  LeaveCriticalSection(&gAttachedLock);
  return all;
}

void StartTheMainThreadsWatcher() {
  const std::set<DWORD> before = ThreadsOfThisProcess();
  { SCOPED_TRACE("the main thread's per-thread values"); }
  std::set<DWORD> started;
  for (DWORD id : ThreadsOfThisProcess())
    if (before.count(id) == 0) started.insert(id);
  // Every wait has a deadline; a watcher that never comes through would show as a crash again.
  for (int i = 0; i < 1000 && !AllAttached(started); ++i) Sleep(10);
}

}  // namespace

extern "C" {
// The thread callback of this program (the CRT gathers the .CRT$XL* entries into the TLS
// directory's callback list).
__attribute__((section(".CRT$XLT"), used)) const PIMAGE_TLS_CALLBACK kTamokThreadEvent =
    OnThreadEvent;
}
#endif

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
#ifdef _WIN32
  StartTheMainThreadsWatcher();
#endif
  return RUN_ALL_TESTS();
}
