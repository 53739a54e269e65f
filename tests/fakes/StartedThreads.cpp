#include "fakes/StartedThreads.h"

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <set>

namespace {

// Threads of this process that have come through their start: the loader calls the thread
// callback below for each of them once the modules have seen the thread attach.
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

}  // namespace

extern "C" {
// The program's thread callback (the CRT gathers the .CRT$XL* entries into the TLS
// directory's callback list); it comes with the program because the function below is used.
__attribute__((section(".CRT$XLT"), used)) const PIMAGE_TLS_CALLBACK kTamokThreadEvent =
    OnThreadEvent;
}

namespace tamok_test {

void WaitForThreadsStartedBy(const std::function<void()>& start) {
  const std::set<DWORD> before = ThreadsOfThisProcess();
  start();
  std::set<DWORD> started;
  for (DWORD id : ThreadsOfThisProcess())
    if (before.count(id) == 0) started.insert(id);
  for (int i = 0; i < 1000 && !AllAttached(started); ++i) Sleep(10);
}

}  // namespace tamok_test
#else
namespace tamok_test {

void WaitForThreadsStartedBy(const std::function<void()>& start) { start(); }

}  // namespace tamok_test
#endif
