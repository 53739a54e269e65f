#pragma once
// The fake register's side of the frame protocol, as a state machine over the byte stream of
// the line, independent of the transport (in-process port, pty, TCP). It also models the
// line's timing: every byte takes ten bit times at the configured bit rate in each direction,
// so a transport that has no line timing of its own (a pty, a socket, a function call) still
// delivers the register's bytes when a real line would. Times are nanoseconds on whatever
// clock the transport uses (real or virtual).
//
// Line speed: the register runs at its own bit rate (SetBaudRate) and makes out only bytes the
// host sends at that rate, and the host hears only bytes the register sends while both rates
// agree. A transport that knows the host's rate reports it (SetHostSpeed; the pty reads it
// from the terminal settings, which Wine's SetCommState sets). With SetFollowSpeed the register
// takes whatever rate the host sets as its own instead. The register changes its own rate
// when it accepts the exchange-parameter command 14h for its own port (OwnPort, 0 unless set):
// the answer goes out at the old rate, the new one holds from then on, and while the host's
// acknowledgement of that answer is due, bytes at the old rate are still made out (a host
// moves to the new rate within microseconds of that last byte).
//
// Faults are armed through the API (or the control lines of FakeControl) and each is used up
// by the exchanges it spoils. Everything is guarded by one mutex, so a control thread may arm
// faults while a transport thread runs the line.
#include <cstdint>
#include <deque>
#include <functional>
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
  int32_t bps;  // the register's rate when it sent the byte (0: no line timing)
};

class FakeRegisterLink {
 public:
  explicit FakeRegisterLink(FakeRegister& reg);

  FakeRegister& Register() { return reg_; }
  std::mutex& Mutex() { return mutex_; }

  // The register's own rate; 0: no line timing at all (and no rate to disagree with).
  void SetBaudRate(int32_t bps);
  int32_t BaudRate() const;
  // The speed the host set on its side of the line (0: unknown). When both are known and
  // differ, neither side makes out the other's bytes.
  void SetHostSpeed(int32_t bps);
  int32_t HostSpeed() const;
  // The register takes the host's rate as its own whenever the host sets one.
  void SetFollowSpeed(bool on);
  bool FollowsSpeed() const;
  // The register's port the host is attached to: a 14h for it moves the register's rate.
  void SetOwnPort(uint8_t port);
  uint8_t OwnPort() const;
  // Gap after which the register forgets a frame it has partly received.
  void SetFrameTimeout(Nanos gap);

  // The host handed these bytes to the line at `at`.
  void HostWrite(std::string_view bytes, Nanos at);
  // When both directions of the line are free again: a port opened on the line later starts
  // its clock there.
  Nanos LineTime() const;
  // The earliest time a byte for the host is due, if any.
  std::optional<Nanos> NextDue() const;
  // Removes and returns the bytes due at or before `now`.
  std::string TakeDue(Nanos now, size_t max = SIZE_MAX);
  // The host purged its input: bytes that had arrived by `now` are gone.
  void DropDue(Nanos now);

  // ---- faults ----
  void SetSilent(bool on);           // no reply to anything
  // The transport reads nothing of the host's for the next delay (the bytes wait in the line,
  // as behind a register that is busy printing); what it reads afterwards counts as usual.
  void Deafen(Nanos delay);
  Nanos DeafUntil() const;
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
  // The next commands run, but another command's answer goes out in place of each one's,
  // which stays held until an ENQ collects it.
  void ForeignAnswer(int count = 1);
  // Clears every fault, the held answers and the transcript; the register's state stays.
  void Reset();
  // A transport that reads the host's bytes on a thread of its own installs here how to take
  // in, at once, whatever the host has already written. Control lines that clear the
  // transcript call it first, so that the last byte of a host that has gone away (a test
  // process before this one) is never counted as the next host's.
  void SetInputDrain(std::function<void()> drain);
  void TakeInPendingInput();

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
  // held: the answer sent is the first held one (an ACK of it lets it go).
  void SendAnswer(const std::string& data, Nanos ready, bool held = true);
  void NoteHost(std::string bytes, Nanos start, Nanos end);
  void SetRate(int32_t bps);  // with the mutex held
  bool HearsHost() const;     // the host's bytes arrive at a rate the register makes out
  // After a command ran: a 14h accepted for the own port moves the register's rate.
  void FollowExchangeParams(const std::string& request, const std::string& answer);

  FakeRegister& reg_;
  mutable std::mutex mutex_;
  int32_t bps_ = 0;
  int32_t hostBps_ = 0;
  int32_t oldBps_ = 0;  // the rate before a 14h moved it, heard until that answer is collected
  bool follow_ = false;
  uint8_t ownPort_ = 0;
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
  Nanos deafUntil_ = 0;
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
  int foreign_ = 0;
  bool sentHeld_ = true;
  int shortCut_ = 2;
  std::string garbage_;
  std::string garbageAck_;

  std::vector<TranscriptEntry> transcript_;

  std::mutex drainMutex_;
  std::function<void()> drain_;
};

}  // namespace fakereg
