#pragma once
// The time the engine's waiting loops see. Every wait of the engine asks this clock for the
// time and sleeps through it, so tests replace it and count sleeps instead of sleeping.
#include <cstdint>

class TEngineClock {
 public:
  virtual ~TEngineClock() = default;
  // Milliseconds on a monotonic clock; only differences mean anything.
  virtual int64_t NowMs() = 0;
  // Sleeps for ms milliseconds (nothing for 0 or less).
  virtual void Sleep(int32_t ms) = 0;
};

// The steady clock of the process and a real sleep. Shared by every engine; it keeps no state.
TEngineClock& SystemEngineClock();
