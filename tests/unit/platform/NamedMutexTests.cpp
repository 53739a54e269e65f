// The named mutex inside one process: ownership by thread, recursion, names kept apart.
// Between processes: tests/scripts/named_mutex_processes.sh.
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <thread>

#include "fakes/TempFolder.h"
#include "platform/Platform.h"

#ifndef _WIN32
#include <unistd.h>

#include <cstdlib>
#endif

namespace {

using platform::CreateNamedMutex;
using platform::WaitResult;

// Generous: a wait that should succeed never gets near it; one that should time out uses
// kShort and is decided by who holds the mutex, not by the clock.
constexpr uint32_t kLong = 20000;
constexpr uint32_t kShort = 50;

std::string UniqueName(const std::string& tag = {}) {
  return "TamokTest-" + std::to_string(platform::CurrentProcessId()) + "-" +
         testing::UnitTest::GetInstance()->current_test_info()->name() + tag;
}

// Natively the lock files of these tests go to a folder of their own, removed afterwards.
class NamedMutexTest : public testing::Test {
 protected:
#ifndef _WIN32
  void SetUp() override {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", folder_.path().c_str(), 1);
  }
  void TearDown() override {
    if (old_)
      ::setenv("TMPDIR", old_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  tamok_test::TempFolder folder_;
  std::optional<std::string> old_;
#endif
};

// Waits on a mutex of that name from another thread (a thread of its own owns nothing).
WaitResult WaitElsewhere(const std::string& name, uint32_t timeoutMs, bool release = true) {
  return std::async(std::launch::async, [&] {
           auto m = CreateNamedMutex(name);
           WaitResult r = m->Wait(timeoutMs);
           if (release && (r == WaitResult::Signaled || r == WaitResult::Abandoned)) m->Release();
           return r;
         })
      .get();
}

TEST_F(NamedMutexTest, KeepsOthersOutUntilReleased) {
  const std::string name = UniqueName();
  auto m = CreateNamedMutex(name);
  ASSERT_TRUE(m->Valid());
  ASSERT_EQ(m->Wait(kLong), WaitResult::Signaled);
  EXPECT_EQ(WaitElsewhere(name, kShort), WaitResult::Timeout);
  EXPECT_EQ(WaitElsewhere(name, 0), WaitResult::Timeout);
  m->Release();
  EXPECT_EQ(WaitElsewhere(name, kLong), WaitResult::Signaled);
  // Released by the other thread, so it is free again here.
  EXPECT_EQ(m->Wait(0), WaitResult::Signaled);
  m->Release();
}

TEST_F(NamedMutexTest, TheOwnerMayWaitAgainAndReleasesAsOften) {
  const std::string name = UniqueName();
  auto m = CreateNamedMutex(name);
  ASSERT_EQ(m->Wait(kLong), WaitResult::Signaled);
  ASSERT_EQ(m->Wait(0), WaitResult::Signaled);
  // A second object of the same name is the same mutex.
  auto again = CreateNamedMutex(name);
  ASSERT_EQ(again->Wait(0), WaitResult::Signaled);
  m->Release();
  again->Release();
  EXPECT_EQ(WaitElsewhere(name, kShort), WaitResult::Timeout);
  m->Release();
  EXPECT_EQ(WaitElsewhere(name, kLong), WaitResult::Signaled);
}

TEST_F(NamedMutexTest, OneObjectSharedByThreadsBelongsToOneOfThem) {
  auto m = CreateNamedMutex(UniqueName());
  ASSERT_EQ(m->Wait(kLong), WaitResult::Signaled);
  auto other = std::async(std::launch::async, [&] {
    WaitResult r = m->Wait(kShort);
    // Not its own: the release must change nothing.
    m->Release();
    return std::make_pair(r, m->LastError());
  });
  auto [result, error] = other.get();
  EXPECT_EQ(result, WaitResult::Timeout);
  EXPECT_NE(error, 0u);
  EXPECT_EQ(WaitElsewhere(UniqueName(), kShort), WaitResult::Timeout);
  m->Release();
}

TEST_F(NamedMutexTest, AWaiterWithoutTimeLimitGetsItOnRelease) {
  const std::string name = UniqueName();
  auto m = CreateNamedMutex(name);
  ASSERT_EQ(m->Wait(kLong), WaitResult::Signaled);
  std::promise<void> started;
  auto waiter = std::async(std::launch::async, [&] {
    auto mine = CreateNamedMutex(name);
    started.set_value();
    WaitResult r = mine->Wait(platform::kInfiniteWait);
    mine->Release();
    return r;
  });
  started.get_future().wait();
  m->Release();
  EXPECT_EQ(waiter.get(), WaitResult::Signaled);
}

TEST_F(NamedMutexTest, DifferentNamesAreDifferentMutexes) {
  // Names that a careless mapping to file names would make one.
  const std::string names[] = {UniqueName("a/b"), UniqueName("a_b"), UniqueName("a%2Fb"), UniqueName("A_B"),
                               UniqueName("мьютекс")};
  std::vector<std::unique_ptr<platform::NamedMutex>> held;
  for (const auto& n : names) {
    SCOPED_TRACE(n);
    held.push_back(CreateNamedMutex(n));
    ASSERT_TRUE(held.back()->Valid());
    EXPECT_EQ(WaitElsewhere(n, kLong), WaitResult::Signaled);
    EXPECT_EQ(held.back()->Wait(kLong), WaitResult::Signaled);
  }
  for (auto& m : held) m->Release();
}

TEST_F(NamedMutexTest, AnUnnamedMutexStillExcludesThreads) {
  auto m = CreateNamedMutex("");
  ASSERT_TRUE(m->Valid());
  ASSERT_EQ(m->Wait(kLong), WaitResult::Signaled);
  auto other = std::async(std::launch::async, [&] { return m->Wait(kShort); });
  EXPECT_EQ(other.get(), WaitResult::Timeout);
  m->Release();
}

#ifdef _WIN32
TEST_F(NamedMutexTest, AHolderThatEndsWithoutReleaseLeavesItAbandoned) {
  const std::string name = UniqueName();
  // Opened first: the mutex must outlive the holder's handle.
  auto m = CreateNamedMutex(name);
  WaitResult first = WaitResult::Failed;
  std::thread holder([&] {
    auto mine = CreateNamedMutex(name);
    first = mine->Wait(kLong);
  });
  holder.join();
  EXPECT_EQ(first, WaitResult::Signaled);
  EXPECT_EQ(m->Wait(kLong), WaitResult::Abandoned);
  // Abandoned means owned.
  EXPECT_EQ(WaitElsewhere(name, kShort), WaitResult::Timeout);
  m->Release();
}
#else
TEST_F(NamedMutexTest, ALinkPlantedInItsPlaceIsNotFollowed) {
  const std::string name = UniqueName();
  const auto lockFile = folder_ / ("tamok-" + std::to_string(::getuid()) + "-" + name + ".lock");
  std::filesystem::create_symlink(folder_ / "victim", lockFile);
  auto m = CreateNamedMutex(name);
  EXPECT_FALSE(m->Valid());
  EXPECT_EQ(m->Wait(0), WaitResult::Failed);
  EXPECT_NE(m->LastError(), 0u);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "victim"));
}
#endif

}  // namespace
