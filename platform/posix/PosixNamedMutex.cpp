// A named mutex between processes: an advisory lock (flock) on a file of the user's own in
// the temporary folder. The kernel drops the lock of a process that dies, so a dead holder
// never blocks the others. Inside the process the objects of one name share one descriptor
// and behave like handles of one Windows mutex: owned by a thread, recursive for it.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/Platform.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Mutex names may hold anything but a file name may not: keep the plain characters, write
// the others as %XX (and '%' itself), so different names never share a file.
std::string FileNameFor(const std::string& name) {
  std::string out = "tamok-" + std::to_string(::getuid()) + "-";
  std::string encoded;
  for (unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
        c == '.') {
      encoded.push_back(static_cast<char>(c));
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      encoded += buf;
    }
  }
  if (encoded.size() > 180) {
    // Too long for a file name: a hash of the whole name in place of its tail.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    encoded = encoded.substr(0, 160) + "~" + buf;
  }
  return out + encoded + ".lock";
}

// What the objects of one name share.
struct SharedState {
  std::mutex m;
  std::condition_variable cv;
  int fd = -1;
  int openError = 0;
  bool busy = false;  // owned, or a thread of ours is taking the file lock
  std::optional<std::thread::id> owner;
  uint32_t count = 0;

  ~SharedState() {
    if (fd >= 0) ::close(fd);
  }
};

std::mutex g_registryMutex;
std::map<std::string, std::weak_ptr<SharedState>> g_registry;

std::shared_ptr<SharedState> StateFor(const std::string& name) {
  // An unnamed mutex belongs to this process alone.
  if (name.empty()) return std::make_shared<SharedState>();
  std::lock_guard lock(g_registryMutex);
  auto& weak = g_registry[name];
  if (auto s = weak.lock()) return s;
  auto s = std::make_shared<SharedState>();
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  const std::filesystem::path file = dir / FileNameFor(name);
  // O_NOFOLLOW: a link planted under this name in the shared folder is refused, not followed.
  s->fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (s->fd < 0) s->openError = errno;
  weak = s;
  return s;
}

class PosixNamedMutex : public NamedMutex {
 public:
  explicit PosixNamedMutex(const std::string& name) : named_(!name.empty()), state_(StateFor(name)) {
    if (named_ && state_->fd < 0) lastError_ = static_cast<uint32_t>(state_->openError);
  }

  bool Valid() const override { return !named_ || state_->fd >= 0; }

  WaitResult Wait(uint32_t timeoutMs) override {
    if (!Valid()) {
      lastError_ = static_cast<uint32_t>(state_->openError);
      return WaitResult::Failed;
    }
    const bool infinite = timeoutMs == kInfiniteWait;
    const auto deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);
    const auto self = std::this_thread::get_id();

    std::unique_lock lock(state_->m);
    if (state_->owner == self) {
      ++state_->count;
      return WaitResult::Signaled;
    }
    auto free = [&] { return !state_->busy; };
    if (infinite) {
      state_->cv.wait(lock, free);
    } else if (!state_->cv.wait_until(lock, deadline, free)) {
      return WaitResult::Timeout;
    }
    state_->busy = true;
    lock.unlock();

    WaitResult result = named_ ? TakeFileLock(infinite, deadline) : WaitResult::Signaled;

    lock.lock();
    if (result == WaitResult::Signaled) {
      state_->owner = self;
      state_->count = 1;
    } else {
      state_->busy = false;
      state_->cv.notify_one();
    }
    return result;
  }

  void Release() override {
    std::lock_guard lock(state_->m);
    if (state_->owner != std::this_thread::get_id()) {
      lastError_ = EPERM;
      return;
    }
    if (--state_->count > 0) return;
    if (named_) ::flock(state_->fd, LOCK_UN);
    state_->owner.reset();
    state_->busy = false;
    state_->cv.notify_one();
  }

  uint32_t LastError() const override { return lastError_; }

 private:
  // Another process holds the lock for as long as it likes, so this polls with short pauses
  // rather than block in flock past the deadline.
  WaitResult TakeFileLock(bool infinite, Clock::time_point deadline) {
    auto pause = std::chrono::milliseconds(1);
    while (::flock(state_->fd, LOCK_EX | LOCK_NB) != 0) {
      int err = errno;
      if (err == EINTR) continue;
      if (err != EWOULDBLOCK) {
        lastError_ = static_cast<uint32_t>(err);
        return WaitResult::Failed;
      }
      auto now = Clock::now();
      if (!infinite && now >= deadline) return WaitResult::Timeout;
      auto step = infinite ? pause : std::min<Clock::duration>(pause, deadline - now);
      std::this_thread::sleep_for(step);
      pause = std::min(pause * 2, std::chrono::milliseconds(10));
    }
    return WaitResult::Signaled;
  }

  bool named_;
  std::shared_ptr<SharedState> state_;
  std::atomic<uint32_t> lastError_{0};
};

}  // namespace

std::unique_ptr<NamedMutex> CreateNamedMutex(const std::string& name) {
  return std::make_unique<PosixNamedMutex>(name);
}

}  // namespace platform
