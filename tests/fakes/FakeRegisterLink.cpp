#include "fakes/FakeRegisterLink.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>

#include "fakes/FakeRegisterService.h"

namespace fakereg {

namespace {

constexpr uint8_t STX = 0x02, ENQ = 0x05, ACK = 0x06, NAK = 0x15;

uint8_t Xor(std::string_view bytes) {
  uint8_t x = 0;
  for (char c : bytes) x ^= static_cast<uint8_t>(c);
  return x;
}

// The rates of the exchange parameters' baud-rate index.
constexpr int32_t kRates[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};

int RateIndex(int32_t bps) {
  for (size_t i = 0; i < std::size(kRates); ++i)
    if (kRates[i] == bps) return static_cast<int>(i);
  return -1;
}

constexpr uint8_t kSetExchangeParam = 0x14;

}  // namespace

FakeRegisterLink::FakeRegisterLink(FakeRegister& reg) : reg_(reg) {}

void FakeRegisterLink::SetBaudRate(int32_t bps) {
  std::lock_guard lock(mutex_);
  SetRate(bps);
}

void FakeRegisterLink::SetRate(int32_t bps) {
  bps_ = bps > 0 ? bps : 0;
  // Ten bits a byte: start bit, eight data bits, stop bit.
  byteTime_ = bps_ > 0 ? 10'000'000'000LL / bps_ : 0;
  // The register reports its own port's rate as it runs it.
  const int index = RateIndex(bps_);
  if (index < 0) return;
  auto& params = Service(reg_).ExchangeParams;
  const auto own = params.find(ownPort_);
  if (own == params.end())
    params[ownPort_] = {static_cast<uint8_t>(index), 100};
  else
    own->second.first = static_cast<uint8_t>(index);
}

void FakeRegisterLink::SetFollowSpeed(bool on) {
  std::lock_guard lock(mutex_);
  follow_ = on;
  if (follow_ && hostBps_ > 0) SetRate(hostBps_);
}

bool FakeRegisterLink::FollowsSpeed() const {
  std::lock_guard lock(mutex_);
  return follow_;
}

void FakeRegisterLink::SetOwnPort(uint8_t port) {
  std::lock_guard lock(mutex_);
  ownPort_ = port;
  SetRate(bps_);
}

uint8_t FakeRegisterLink::OwnPort() const {
  std::lock_guard lock(mutex_);
  return ownPort_;
}

bool FakeRegisterLink::HearsHost() const {
  if (bps_ <= 0 || hostBps_ <= 0 || hostBps_ == bps_) return true;
  // The acknowledgement of the answer that moved the rate may still come at the old one.
  return state_ == State::AwaitAck && oldBps_ == hostBps_;
}

void FakeRegisterLink::FollowExchangeParams(const std::string& request, const std::string& answer) {
  if (request.size() < 8 || static_cast<uint8_t>(request[0]) != kSetExchangeParam) return;
  if (answer.size() < 2 || answer[1] != 0) return;
  if (static_cast<uint8_t>(request[5]) != ownPort_) return;
  const uint8_t index = static_cast<uint8_t>(request[6]);
  if (index >= std::size(kRates) || kRates[index] == bps_ || bps_ <= 0) return;
  oldBps_ = bps_;
  SetRate(kRates[index]);
}

int32_t FakeRegisterLink::BaudRate() const {
  std::lock_guard lock(mutex_);
  return bps_;
}

void FakeRegisterLink::SetHostSpeed(int32_t bps) {
  std::lock_guard lock(mutex_);
  hostBps_ = bps;
  if (follow_ && bps > 0 && bps != bps_) SetRate(bps);
}

int32_t FakeRegisterLink::HostSpeed() const {
  std::lock_guard lock(mutex_);
  return hostBps_;
}

void FakeRegisterLink::SetFrameTimeout(Nanos gap) {
  std::lock_guard lock(mutex_);
  frameTimeout_ = gap;
}

std::string FakeRegisterLink::BuildFrame(std::string_view data) {
  std::string frame;
  frame += static_cast<char>(STX);
  frame += static_cast<char>(data.size() & 0xFF);
  frame += data;
  frame += static_cast<char>(Xor(std::string_view(frame).substr(1)));
  return frame;
}

std::string FakeRegisterLink::StaleAnswer() {
  return FakeRegister::MakeAnswer(0x80, 0, std::string(1, '\x1E'));
}

void FakeRegisterLink::HostWrite(std::string_view bytes, Nanos at) {
  std::lock_guard lock(mutex_);
  Nanos t = std::max(rxFree_, at);
  for (char c : bytes) {
    t += byteTime_;
    if (!HearsHost()) {
      // At the wrong speed the register sees noise, not bytes.
      NoteHost(std::string(1, c), t - byteTime_, t);
      continue;
    }
    OnByte(static_cast<uint8_t>(c), std::max(t, busyUntil_));
    if (state_ != State::AwaitAck) oldBps_ = 0;
  }
  rxFree_ = t;
}

void FakeRegisterLink::NoteHost(std::string bytes, Nanos start, Nanos end) {
  transcript_.push_back({start, end, 'H', std::move(bytes)});
}

void FakeRegisterLink::OnByte(uint8_t b, Nanos at) {
  if (state_ == State::InFrame && at - lastRx_ > frameTimeout_) {
    // The rest of the frame never came: the register forgets it.
    NoteHost(frame_, frameStart_, lastRx_);
    frame_.clear();
    state_ = State::Idle;
  }
  lastRx_ = at;
  if (state_ == State::InFrame) {
    frame_ += static_cast<char>(b);
    if (frame_.size() >= 2 && frame_.size() == static_cast<size_t>(static_cast<uint8_t>(frame_[1])) + 3) {
      std::string frame;
      frame.swap(frame_);
      state_ = State::Idle;
      NoteHost(frame, frameStart_, at);
      OnFrame(frame, at);
    }
    return;
  }
  const Nanos start = at - byteTime_;
  switch (b) {
    case STX:
      state_ = State::InFrame;
      frame_.assign(1, static_cast<char>(b));
      frameStart_ = start;
      return;
    case ENQ:
      NoteHost(std::string(1, static_cast<char>(b)), start, at);
      if (silent_) return;
      if (muteEnq_ > 0) {
        --muteEnq_;
        return;
      }
      if (held_.empty()) {
        Reply(std::string(1, static_cast<char>(NAK)), at);
        state_ = State::Idle;
      } else {
        Reply(std::string(1, static_cast<char>(ACK)), at);
        SendAnswer(held_.front(), at);
      }
      return;
    case ACK:
      NoteHost(std::string(1, static_cast<char>(b)), start, at);
      if (state_ == State::AwaitAck) {
        // Collected: the register forgets the answer it sent (not one it still holds).
        if (sentHeld_ && !held_.empty()) held_.pop_front();
        state_ = State::Idle;
      }
      return;
    case NAK:
      NoteHost(std::string(1, static_cast<char>(b)), start, at);
      // The answer stays held; the next ENQ brings it again.
      if (state_ == State::AwaitAck) {
        state_ = State::Idle;
        if (forgetOnNak_ > 0) {
          --forgetOnNak_;
          if (sentHeld_ && !held_.empty()) held_.pop_front();
        }
      }
      return;
    default:
      NoteHost(std::string(1, static_cast<char>(b)), start, at);
      return;
  }
}

void FakeRegisterLink::OnFrame(const std::string& frame, Nanos at) {
  if (silent_) return;
  const std::string_view body = std::string_view(frame).substr(1, frame.size() - 2);
  const bool good = Xor(body) == static_cast<uint8_t>(frame.back());
  const std::string data = frame.substr(2, frame.size() - 3);
  if (!good || data.empty()) {
    Reply(std::string(1, static_cast<char>(NAK)), at);
    return;
  }
  if (muteFrames_ > 0) {
    --muteFrames_;
    return;
  }
  if (nakFrames_ > 0) {
    --nakFrames_;
    Reply(std::string(1, static_cast<char>(NAK)), at);
    return;
  }
  if (!garbageAck_.empty()) {
    std::string g;
    g.swap(garbageAck_);
    Emit(std::move(g), at);
  }
  Reply(std::string(1, static_cast<char>(ACK)), at);
  std::string answer = reg_.Execute(data);
  held_.clear();
  if (dropAnswer_ > 0) {
    --dropAnswer_;
    state_ = State::Idle;
    FollowExchangeParams(data, answer);
    return;
  }
  held_.push_back(answer);
  if (loseAnswer_ > 0) {
    // The command ran, but its answer never reaches the line; the register keeps it.
    --loseAnswer_;
    state_ = State::Idle;
    FollowExchangeParams(data, answer);
    return;
  }
  Nanos ready = at;
  if (slowCount_ > 0) {
    --slowCount_;
    ready = at + slowDelay_;
    busyUntil_ = ready;
  }
  if (foreign_ > 0) {
    // Another command's answer goes out in place of this one's, which stays held.
    --foreign_;
    SendAnswer(StaleAnswer(), ready, false);
  } else {
    SendAnswer(answer, ready);
  }
  // The answer left at the old rate; from now on the new one holds.
  FollowExchangeParams(data, answer);
}

void FakeRegisterLink::SendAnswer(const std::string& data, Nanos ready, bool held) {
  std::string frame = BuildFrame(data);
  if (badCheck_ > 0) {
    --badCheck_;
    frame.back() = static_cast<char>(static_cast<uint8_t>(frame.back()) ^ 0xFF);
  }
  if (shortCount_ > 0) {
    --shortCount_;
    const size_t keep = frame.size() > static_cast<size_t>(shortCut_) + 2 ? frame.size() - shortCut_ : 2;
    frame.resize(keep);
  }
  Emit(std::move(frame), ready);
  state_ = State::AwaitAck;
  sentHeld_ = held;
}

void FakeRegisterLink::Reply(std::string bytes, Nanos ready) {
  if (!garbage_.empty()) {
    std::string g;
    g.swap(garbage_);
    Emit(std::move(g), ready);
  }
  Emit(std::move(bytes), ready);
}

void FakeRegisterLink::Emit(std::string bytes, Nanos ready) {
  if (bytes.empty()) return;
  const Nanos start = std::max(txFree_, ready);
  Nanos t = start;
  for (char c : bytes) {
    t += byteTime_;
    out_.push_back({t, static_cast<uint8_t>(c), bps_});
  }
  txFree_ = t;
  transcript_.push_back({start, t, 'R', std::move(bytes)});
}

Nanos FakeRegisterLink::LineTime() const {
  std::lock_guard lock(mutex_);
  return std::max({rxFree_, txFree_, busyUntil_});
}

std::optional<Nanos> FakeRegisterLink::NextDue() const {
  std::lock_guard lock(mutex_);
  if (out_.empty()) return std::nullopt;
  return out_.front().due;
}

std::string FakeRegisterLink::TakeDue(Nanos now, size_t max) {
  std::lock_guard lock(mutex_);
  std::string bytes;
  while (!out_.empty() && out_.front().due <= now && bytes.size() < max) {
    const TimedByte b = out_.front();
    out_.pop_front();
    // A host listening at another rate hears noise; it is not handed on.
    if (b.bps > 0 && hostBps_ > 0 && b.bps != hostBps_) continue;
    bytes += static_cast<char>(b.value);
  }
  return bytes;
}

void FakeRegisterLink::DropDue(Nanos now) {
  std::lock_guard lock(mutex_);
  while (!out_.empty() && out_.front().due <= now) out_.pop_front();
}

void FakeRegisterLink::Deafen(Nanos delay) {
  std::lock_guard lock(mutex_);
  // On the clock the transports serve the line by (RealNow).
  deafUntil_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch()).count() + delay;
}

Nanos FakeRegisterLink::DeafUntil() const {
  std::lock_guard lock(mutex_);
  return deafUntil_;
}

void FakeRegisterLink::SetSilent(bool on) {
  std::lock_guard lock(mutex_);
  silent_ = on;
}
void FakeRegisterLink::MuteEnq(int count) {
  std::lock_guard lock(mutex_);
  muteEnq_ = count;
}
void FakeRegisterLink::NakFrames(int count) {
  std::lock_guard lock(mutex_);
  nakFrames_ = count;
}
void FakeRegisterLink::MuteFrames(int count) {
  std::lock_guard lock(mutex_);
  muteFrames_ = count;
}
void FakeRegisterLink::DropAnswer(int count) {
  std::lock_guard lock(mutex_);
  dropAnswer_ = count;
}
void FakeRegisterLink::ForgetOnNak(int count) {
  std::lock_guard lock(mutex_);
  forgetOnNak_ = count;
}
void FakeRegisterLink::BadCheck(int count) {
  std::lock_guard lock(mutex_);
  badCheck_ = count;
}
void FakeRegisterLink::HoldStale(int count) {
  std::lock_guard lock(mutex_);
  for (int i = 0; i < count; ++i) held_.push_back(StaleAnswer());
}
void FakeRegisterLink::LoseAnswer(int count) {
  std::lock_guard lock(mutex_);
  loseAnswer_ = count;
}
void FakeRegisterLink::SlowAnswer(Nanos delay, int count) {
  std::lock_guard lock(mutex_);
  slowDelay_ = delay;
  slowCount_ = count;
}
void FakeRegisterLink::Garbage(std::string bytes) {
  std::lock_guard lock(mutex_);
  garbage_ = std::move(bytes);
}
void FakeRegisterLink::GarbageBeforeAck(std::string bytes) {
  std::lock_guard lock(mutex_);
  garbageAck_ = std::move(bytes);
}
void FakeRegisterLink::ForeignAnswer(int count) {
  std::lock_guard lock(mutex_);
  foreign_ = count;
}
void FakeRegisterLink::ShortAnswer(int count, int cut) {
  std::lock_guard lock(mutex_);
  shortCount_ = count;
  shortCut_ = cut > 0 ? cut : 1;
}

void FakeRegisterLink::Reset() {
  std::lock_guard lock(mutex_);
  silent_ = false;
  deafUntil_ = 0;
  muteEnq_ = nakFrames_ = muteFrames_ = dropAnswer_ = forgetOnNak_ = badCheck_ = loseAnswer_ = slowCount_ = shortCount_ = 0;
  foreign_ = 0;
  slowDelay_ = 0;
  shortCut_ = 2;
  garbage_.clear();
  garbageAck_.clear();
  held_.clear();
  out_.clear();
  frame_.clear();
  state_ = State::Idle;
  sentHeld_ = true;
  oldBps_ = 0;
  transcript_.clear();
}

void FakeRegisterLink::SetInputDrain(std::function<void()> drain) {
  std::lock_guard lock(drainMutex_);
  drain_ = std::move(drain);
}

void FakeRegisterLink::TakeInPendingInput() {
  std::lock_guard lock(drainMutex_);
  if (drain_) drain_();
}

std::vector<TranscriptEntry> FakeRegisterLink::Transcript() const {
  std::lock_guard lock(mutex_);
  return transcript_;
}

void FakeRegisterLink::ClearTranscript() {
  std::lock_guard lock(mutex_);
  transcript_.clear();
}

std::vector<std::string> FakeRegisterLink::FormatTranscript(const std::vector<TranscriptEntry>& t,
                                                            bool withTimes) {
  std::vector<std::string> lines;
  const Nanos origin = t.empty() ? 0 : t.front().start;
  for (const TranscriptEntry& e : t) {
    std::string line;
    if (withTimes) {
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "%10.3f ms ", static_cast<double>(e.start - origin) / 1e6);
      line += stamp;
    }
    line += e.dir;
    for (char c : e.bytes) {
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02X", static_cast<uint8_t>(c));
      line += hex;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace fakereg
