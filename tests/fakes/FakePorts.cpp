#include "fakes/FakePorts.h"

#include <algorithm>

#include "link/DriverError.h"

namespace fakereg {

namespace {

constexpr Nanos kMs = 1'000'000;

Nanos Millis(int32_t ms) { return static_cast<Nanos>(ms > 0 ? ms : 1) * kMs; }

}  // namespace

void InProcessPort::Open() {
  open_ = true;
  ++opens_;
  // A port opened again (by a new driver, too) goes on from where the line is, never back.
  now_ = std::max(now_, link_.LineTime());
  if (BaudRate > 0) link_.SetHostSpeed(BaudRate);
}

void InProcessPort::RequireOpen() const {
  if (!open_) RaiseDriverError(E_NOHARDWARE);
}

void InProcessPort::Purge() {
  RequireOpen();
  link_.DropDue(now_);
}

void InProcessPort::SetTimeout(int32_t ms) {
  CurrentTimeout = ms;
  timeouts_.push_back(ms);
}

void InProcessPort::Write(const std::string& data) {
  if (data.empty()) return;
  RequireOpen();
  link_.HostWrite(data, now_);
}

bool InProcessPort::ReadTimed(int32_t count, std::string& data) {
  data.clear();
  if (count <= 0) return true;
  RequireOpen();
  const Nanos total = now_ + Millis(CurrentTimeout);
  const Nanos interval = ByteTimeout > 0 ? static_cast<Nanos>(ByteTimeout) * kMs : 0;
  Nanos last = 0;
  while (static_cast<int32_t>(data.size()) < count) {
    Nanos deadline = total;
    if (!data.empty() && interval > 0) deadline = std::min(deadline, last + interval);
    const std::optional<Nanos> next = link_.NextDue();
    if (!next || *next > deadline) {
      now_ = std::max(now_, deadline);
      return false;
    }
    now_ = std::max(now_, *next);
    data += link_.TakeDue(now_, static_cast<size_t>(count) - data.size());
    last = now_;
  }
  return true;
}

void InProcessPort::Read(int32_t count, std::string& data) {
  if (!ReadTimed(count, data)) RaiseDriverError(E_NOHARDWARE);
}

bool InProcessPort::ReadByte(uint8_t& value) {
  std::string data;
  if (!ReadTimed(1, data)) return false;
  value = static_cast<uint8_t>(data[0]);
  return true;
}

void ScriptedPort::Read(int32_t count, std::string& data) {
  data.clear();
  if (count <= 0) return;
  const size_t n = std::min(static_cast<size_t>(count), incoming_.size() - pos_);
  data.assign(incoming_, pos_, n);
  pos_ += n;
  if (static_cast<int32_t>(n) < count) RaiseDriverError(E_NOHARDWARE);
}

bool ScriptedPort::ReadByte(uint8_t& value) {
  if (pos_ >= incoming_.size()) return false;
  value = static_cast<uint8_t>(incoming_[pos_++]);
  return true;
}

}  // namespace fakereg
