/*
 * Reads steady time in milliseconds and blocks the calling thread for real sleeps.
 */
#include "engine/EngineClock.h"

#include <chrono>
#include <thread>

namespace {

class TSystemEngineClock : public TEngineClock {
 public:
  int64_t NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void Sleep(int32_t ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};

}  // namespace

TEngineClock& SystemEngineClock() {
  // Constructed on the first call; the language guarantees one construction under concurrent
  // calls.
  static TSystemEngineClock clock;
  return clock;
}
