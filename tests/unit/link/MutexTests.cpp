/*
 * Checks that a named TMutex shuts out other threads, and how it turns each wait outcome into
 * true, false or an EDriverError. The contention tests use the system mutex and try it from a
 * second thread, because a Windows mutex lets its owning thread acquire it again. The outcome test
 * hands TMutex a scripted double instead, with a shared counter for the releases that reach it.
 */
#include "link/Mutex.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <thread>

#include "link/DriverError.h"
#include "platform/Platform.h"

namespace {

// Long enough never to expire on a loaded machine; a passing test never waits this long.
constexpr uint32_t kGenerousMs = 30000;

// The process id keeps test programs running at the same time from blocking each other.
std::string UniqueName(const char* what) {
  return std::string("TamokUtilTest.") + what + "." + std::to_string(platform::CurrentProcessId());
}

TEST(Mutex, ExcludesAnotherThreadUntilReleased) {
  const std::string name = UniqueName("exclude");
  TMutex owner(name);
  ASSERT_TRUE(owner.Valid());
  ASSERT_TRUE(owner.WaitFor(kGenerousMs));

  std::promise<void> tried;
  std::promise<void> released;
  auto releasedSignal = released.get_future();
  // The async policy forces a real thread; a deferred call would run inside get() on the owner's
  // thread.
  auto other = std::async(std::launch::async, [&] {
    TMutex second(name);
    const bool atOnce = second.WaitFor(0);
    const bool withTimeout = second.WaitFor(50);
    // Signalled only after both short waits, so the owner cannot release while they are still
    // being tried.
    tried.set_value();
    releasedSignal.wait();
    const bool afterRelease = second.WaitFor(kGenerousMs);
    if (afterRelease) second.Release();
    return std::array<bool, 3>{atOnce, withTimeout, afterRelease};
  });
  // The wait is bounded and its result is checked only after the release, because the other thread
  // needs the released signal to finish; stopping here would leave the future's destructor waiting
  // for it.
  const bool triedInTime = tried.get_future().wait_for(std::chrono::milliseconds(kGenerousMs)) ==
                           std::future_status::ready;
  owner.Release();
  released.set_value();
  EXPECT_TRUE(triedInTime);
  const std::array<bool, 3> result = other.get();
  EXPECT_FALSE(result[0]) << "acquired at once while another thread held it";
  EXPECT_FALSE(result[1]) << "acquired within 50 ms while another thread held it";
  EXPECT_TRUE(result[2]) << "not acquired after the owner released it";

  // And the first owner gets it back once the other thread has let go.
  EXPECT_TRUE(owner.WaitFor(kGenerousMs));
  owner.Release();
}

TEST(Mutex, DifferentNamesDoNotExclude) {
  TMutex a(UniqueName("a"));
  ASSERT_TRUE(a.WaitFor(kGenerousMs));
  // The attempt runs on another thread while the first mutex is held, so ignoring the name would
  // make it fail.
  const bool got = std::async(std::launch::async, [&] {
                     TMutex b(UniqueName("b"));
                     const bool ok = b.WaitFor(0);
                     if (ok) b.Release();
                     return ok;
                   }).get();
  EXPECT_TRUE(got);
  a.Release();
}

// A double of the system mutex that answers each wait as told.
class ScriptedMutex : public platform::NamedMutex {
 public:
  // The counter belongs to the test, so it can still be read after the TMutex has destroyed its
  // double.
  ScriptedMutex(bool valid, platform::WaitResult result, int* releases)
      : valid_(valid), result_(result), releases_(releases) {}
  bool Valid() const override { return valid_; }
  platform::WaitResult Wait(uint32_t) override { return result_; }
  void Release() override { ++*releases_; }
  uint32_t LastError() const override { return 5; }

 private:
  bool valid_;
  platform::WaitResult result_;
  int* releases_;
};

TEST(Mutex, WaitOutcomes) {
  using platform::WaitResult;
  int releases = 0;
  auto make = [&](bool valid, WaitResult r) {
    return TMutex("scripted", std::make_unique<ScriptedMutex>(valid, r, &releases));
  };
  EXPECT_TRUE(make(true, WaitResult::Signaled).WaitFor(1));
  EXPECT_FALSE(make(true, WaitResult::Timeout).WaitFor(1));
  // The last owner ended without releasing: the caller owns the mutex now.
  {
    TMutex abandoned = make(true, WaitResult::Abandoned);
    EXPECT_TRUE(abandoned.WaitFor(1));
    abandoned.Release();
    // The signaled mutex above was destroyed without a Release call, so a count of 1 also shows
    // that destroying a TMutex does not release it.
    EXPECT_EQ(releases, 1);
  }
  try {
    make(true, WaitResult::Failed).WaitFor(1);
    ADD_FAILURE() << "a failed wait raised nothing";
  } catch (const EDriverError& e) {
    EXPECT_EQ(e.Code, E_UNKNOWN);
    EXPECT_FALSE(std::string(e.what()).empty());
  }
  // Without a system mutex the lock is skipped rather than failing every caller.
  TMutex none = make(false, WaitResult::Failed);
  EXPECT_TRUE(none.WaitFor(1));
  none.Release();
  // Still 1: releasing without a valid system mutex must not reach the double.
  EXPECT_EQ(releases, 1);
  TMutex null("null", nullptr);
  EXPECT_FALSE(null.Valid());
  EXPECT_TRUE(null.WaitFor(1));
}

#ifdef _WIN32
TEST(Mutex, OwnerThreadEndingWithoutReleaseLeavesItAcquirable) {
  const std::string name = UniqueName("abandon");
  TMutex first(name);
  bool taken = false;
  // The join makes sure that the owning thread has ended, still holding the mutex, before the
  // second wait.
  std::thread([&] { taken = first.WaitFor(kGenerousMs); }).join();
  ASSERT_TRUE(taken);
  TMutex second(name);
  EXPECT_TRUE(second.WaitFor(kGenerousMs));
  second.Release();
}
#endif

}  // namespace
