// The named mutex of the Windows build: a system mutex, shared by every process of the session.
#include <windows.h>

#include <atomic>

#include "platform/CodePage.h"
#include "platform/Platform.h"

namespace platform {
namespace {

// Wraps one kernel mutex handle for its whole life: the constructor creates or opens it, Wait
// takes ownership, Release gives it back and the destructor closes the handle. A failed creation
// leaves the handle null, after which Wait returns Failed and Release does nothing. Failures store
// a system code in lastError_, which later successes do not reset.
class Win32NamedMutex : public NamedMutex {
 public:
  explicit Win32NamedMutex(const std::string& name) {
    const std::wstring w = cp::Cp1251ToWide(name);
    // FALSE means the creator does not own the mutex yet, so it must call Wait like everyone else.
    handle_ = CreateMutexW(nullptr, FALSE, name.empty() ? nullptr : w.c_str());
    if (!handle_) lastError_ = GetLastError();
  }
  Win32NamedMutex(const Win32NamedMutex&) = delete;
  Win32NamedMutex& operator=(const Win32NamedMutex&) = delete;
  ~Win32NamedMutex() override {
    if (handle_) CloseHandle(handle_);
  }

  bool Valid() const override { return handle_ != nullptr; }

  WaitResult Wait(uint32_t timeoutMs) override {
    if (!handle_) return WaitResult::Failed;
    switch (WaitForSingleObject(handle_, timeoutMs)) {
      case WAIT_OBJECT_0: return WaitResult::Signaled;
      case WAIT_TIMEOUT: return WaitResult::Timeout;
      // An abandoned mutex now belongs to the caller too, so it still needs a Release.
      case WAIT_ABANDONED: return WaitResult::Abandoned;
      default:
        lastError_ = GetLastError();
        return WaitResult::Failed;
    }
  }

  void Release() override {
    if (handle_ && !ReleaseMutex(handle_)) lastError_ = GetLastError();
  }

  uint32_t LastError() const override { return lastError_; }

 private:
  HANDLE handle_ = nullptr;
  std::atomic<uint32_t> lastError_{0};
};

}  // namespace

std::unique_ptr<NamedMutex> CreateNamedMutex(const std::string& name) {
  return std::make_unique<Win32NamedMutex>(name);
}

}  // namespace platform
