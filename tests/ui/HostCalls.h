#pragma once
// A host program's own calls of the driver object beside the settings windows: a timer of the
// host's thread that calls the object every few milliseconds (as a till's status timer or a 1C
// idle handler does), and the fake register's record read back as exchanges, to show whether
// any exchange began before the one before it had ended.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace uitest {

// A timer of the calling thread on window (every periodMs) whose every tick runs call. Ticks
// come only while the thread handles its messages. One lives at a time.
class THostTimer {
 public:
  THostTimer(HWND window, UINT periodMs, std::function<void()> call);
  ~THostTimer();
  THostTimer(const THostTimer&) = delete;
  THostTimer& operator=(const THostTimer&) = delete;
  void Stop();

  // Set by the test around an action of a form: a tick that comes while it is set came from
  // inside that action.
  bool Inside = false;

  int Calls() const { return calls_; }
  // Ticks that came while Inside was set.
  int CallsInside() const { return callsInside_; }
  // Ticks that came while the call of an earlier tick had not returned.
  int Nested() const { return nested_; }
  // Ticks on another thread than the one that made the timer.
  int OtherThread() const { return otherThread_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
  void OnTick();

  HWND window_;
  UINT_PTR id_ = 0;
  DWORD thread_;
  std::function<void()> call_;
  int calls_ = 0, callsInside_ = 0, nested_ = 0, otherThread_ = 0;
  int depth_ = 0;
};

// The fake register's transcript lines ("H 05", "R 15", "H 02 ...", ...) read as exchanges:
// an exchange begins with the host's ENQ or command frame and ends when the host has taken
// (acknowledged or refused) the answer, or the register has refused the frame; an ENQ repeated
// before the register replied belongs to the exchange it repeats. One line for
// every host byte that begins an exchange while another is under way, or acknowledges an
// answer that nobody is waiting for; empty when every exchange began after the one before it
// had ended.
std::vector<std::string> OverlappingExchanges(const std::vector<std::string>& transcript);

// The lines of the test plug-in's record that are notices, with the thread each came on.
struct TNotice {
  std::string Code;  // the command code, two hex digits
  DWORD Thread = 0;
};
std::vector<TNotice> Notices(const std::vector<std::string>& pluginLog);

}  // namespace uitest
