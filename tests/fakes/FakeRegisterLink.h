#pragma once
// The fake register's side of the frame protocol, as a state machine over the byte stream of
// the line, independent of the transport (in-process port, pty, TCP). It also models the
// line's timing: every byte takes ten bit times at the configured bit rate in each direction,
// so a transport that has no line timing of its own (a pty, a socket, a function call) still
// delivers the register's bytes when a real line would. Times are nanoseconds on whatever
// clock the transport uses (real or virtual).
//
// Faults are armed through the API (or the control lines of FakeControl) and each is used up
// by the exchanges it spoils. Everything is guarded by one mutex, so a control thread may arm
// faults while a transport thread runs the line.
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/FakeRegister.h"

namespace fakereg {

using Nanos = int64_t;

struct TranscriptEntry {
  Nanos start = 0;  // the first bit on the line
  Nanos end = 0;    // the last byte complete
  char dir = 'H';   // 'H' host to register, 'R' register to host
  std::string bytes;
};

struct TimedByte {
  Nanos due;  // when the byte has fully arrived at the host
  uint8_t value;
};

class FakeRegisterLink {
 public:
  explicit FakeRegisterLink(FakeRegister& reg);

  FakeRegister& Register() { return reg_; }
  std::mutex& Mutex() { return mutex_; }

  // 0: no line timing at all.
  void SetBaudRate(int32_t bps);
  int32_t BaudRate() const;
  // The speed the host set on its side of the line (0: unknown). When both are known and
  // differ, the register cannot make out the host's bytes and ignores them.
  void SetHostSpeed(int32_t bps);
  int32_t HostSpeed() const;
  // Gap after which the register forgets a frame it has partly received.
  void SetFrameTimeout(Nanos gap);

  // The host handed these bytes to the line at `at`.
  void HostWrite(std::string_view bytes, Nanos at);
  // The earliest time a byte for the host is due, if any.
  std::optional<Nanos> NextDue() const;
  // Removes and returns the bytes due at or before `now`.
  std::string TakeDue(Nanos now, size_t max = SIZE_MAX);
  // The host purged its input: bytes that had arrived by `now` are gone.
  void DropDue(Nanos now);

  // ---- faults ----
  void SetSilent(bool on);           // no reply to anything
  void MuteEnq(int count);           // the next ENQs go unanswered
  void NakFrames(int count);         // the next frames get NAK and are not executed
  void MuteFrames(int count);        // the next frames get no reply and are not executed
  void BadCheck(int count = 1);      // the next answers go out with a wrong check byte
  void HoldStale(int count = 1);     // answers of earlier commands wait to be collected
  void LoseAnswer(int count = 1);    // after the next commands ran, their answers stay held
  void DropAnswer(int count = 1);    // the next commands run, but their answers are gone
  void ForgetOnNak(int count = 1);   // an answer the host rejects is not kept for a repeat
  void SlowAnswer(Nanos delay, int count = 1);  // the next answers come late
  void Garbage(std::string bytes);   // sent before the next reply
  void GarbageBeforeAck(std::string bytes);  // sent before the next frame's acknowledgement
  void ShortAnswer(int count = 1, int cut = 2);  // the next answers lose their last bytes
  // Clears every fault, the held answers and the transcript; the register's state stays.
  void Reset();

  // The stale answer HoldStale queues: a sale's answer, which must never be lost silently.
  static std::string StaleAnswer();

  // ---- transcript ----
  std::vector<TranscriptEntry> Transcript() const;
  void ClearTranscript();
  // "H 05", "R 15", ... one line per entry; with times, "+12.345 ms" of the entry's end
  // relative to the first entry before it.
  static std::vector<std::string> FormatTranscript(const std::vector<TranscriptEntry>& t,
                                                   bool withTimes = false);

  static std::string BuildFrame(std::string_view data);

 private:
  enum class State { Idle, InFrame, AwaitAck };

  void OnByte(uint8_t b, Nanos at);
  void OnFrame(const std::string& frame, Nanos at);
  void Emit(std::string bytes, Nanos ready);
  void Reply(std::string bytes, Nanos ready);  // with any armed garbage before it
  void SendAnswer(const std::string& data, Nanos ready);
  void NoteHost(std::string bytes, Nanos start, Nanos end);

  FakeRegister& reg_;
  mutable std::mutex mutex_;
  int32_t bps_ = 0;
  int32_t hostBps_ = 0;
  Nanos byteTime_ = 0;
  Nanos frameTimeout_ = 50'000'000;

  State state_ = State::Idle;
  std::string frame_;
  Nanos frameStart_ = 0;
  Nanos lastRx_ = 0;
  Nanos rxFree_ = 0;  // when the host-to-register wire is free
  Nanos txFree_ = 0;  // when the register-to-host wire is free
  Nanos busyUntil_ = 0;
  std::deque<TimedByte> out_;
  std::deque<std::string> held_;  // answers (data fields) waiting to be collected

  bool silent_ = false;
  int muteEnq_ = 0;
  int nakFrames_ = 0;
  int muteFrames_ = 0;
  int dropAnswer_ = 0;
  int forgetOnNak_ = 0;
  int badCheck_ = 0;
  int loseAnswer_ = 0;
  int slowCount_ = 0;
  Nanos slowDelay_ = 0;
  int shortCount_ = 0;
  int shortCut_ = 2;
  std::string garbage_;
  std::string garbageAck_;

  std::vector<TranscriptEntry> transcript_;
};

}  // namespace fakereg
