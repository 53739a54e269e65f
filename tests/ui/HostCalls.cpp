/*
 * Drives a host's periodic calls from a window timer and counts how the ticks fall, then turns
 * recorded text lines into findings. Windows hands the timer procedure no object, so the
 * constructor leaves the timer in a namespace-level pointer that the static procedure reads. The
 * two log readers keep nothing between calls: one walks the transcript as a state machine, the
 * other picks out the plug-in's notices.
 */
#include "tests/ui/HostCalls.h"

#include <cstdlib>
#include <sstream>

namespace uitest {

namespace {

THostTimer* gTimer = nullptr;

}  // namespace

THostTimer::THostTimer(HWND window, UINT periodMs, std::function<void()> call)
    : window_(window), thread_(GetCurrentThreadId()), call_(std::move(call)) {
  gTimer = this;
  id_ = SetTimer(window_, 0x7A31, periodMs, Tick);
}

THostTimer::~THostTimer() {
  Stop();
  if (gTimer == this) gTimer = nullptr;
}

void THostTimer::Stop() {
  if (id_) KillTimer(window_, id_);
  id_ = 0;
}

void CALLBACK THostTimer::Tick(HWND, UINT, UINT_PTR, DWORD) {
  if (gTimer) gTimer->OnTick();
}

void THostTimer::OnTick() {
  // KillTimer leaves a WM_TIMER that is already queued, so a tick can still arrive after Stop; the
  // zero id drops it uncounted.
  if (!id_) return;
  ++calls_;
  if (Inside) ++callsInside_;
  if (depth_ > 0) ++nested_;
  if (GetCurrentThreadId() != thread_) ++otherThread_;
  // If call_ handles messages, the next tick enters here with depth 1 and counts as nested.
  ++depth_;
  call_();
  --depth_;
}

std::vector<std::string> OverlappingExchanges(const std::vector<std::string>& transcript) {
  // A plain exchange "H 05", "R 15", "H 02", "R 06", "R 02", "H 06" goes Enquired, Idle,
  // AwaitAnswer, unchanged, AwaitHostAck, Idle.
  enum class State { Idle, Enquired, AwaitAnswer, AwaitHostAck } state = State::Idle;
  std::vector<std::string> found;
  for (size_t i = 0; i < transcript.size(); ++i) {
    const std::string& line = transcript[i];
    if (line.size() < 4) continue;
    const char dir = line[0];
    const std::string first = line.substr(2, 2);
    auto overlap = [&](const char* what) {
      found.push_back("entry " + std::to_string(i) + " (" + line.substr(0, 40) + "): " + what);
    };
    if (dir == 'H') {
      if (first == "05" && state == State::Enquired) {
        // An ENQ that got no reply within the byte time-out is repeated: the same exchange.
      } else if (first == "05" || first == "02") {
        if (state != State::Idle) overlap("begins an exchange inside another");
        state = first == "05" ? State::Enquired : State::AwaitAnswer;
      } else if (first == "06" || first == "15") {
        if (state != State::AwaitHostAck) overlap("takes an answer nobody waits for");
        state = State::Idle;
      }
    } else if (dir == 'R') {
      if (first == "15" && (state == State::Enquired || state == State::AwaitAnswer)) state = State::Idle;
      else if (first == "06" && state == State::Enquired) state = State::AwaitAnswer;  // a held answer
      else if (first == "02" && state == State::AwaitAnswer) state = State::AwaitHostAck;
    }
  }
  return found;
}

std::vector<TNotice> Notices(const std::vector<std::string>& pluginLog) {
  std::vector<TNotice> notices;
  for (const std::string& line : pluginLog) {
    if (line.rfind("notice ", 0) != 0) continue;
    TNotice n;
    std::istringstream in(line);
    std::string word;
    // Words other than the two keys, "notice" included, are passed over, so the order of the pairs
    // does not matter.
    while (in >> word) {
      if (word == "code") in >> n.Code;
      else if (word == "thread") in >> n.Thread;
    }
    notices.push_back(n);
  }
  return notices;
}

}  // namespace uitest
