#pragma once
// Byte ports for tests, usable in both builds (also under Wine): no system device, no real
// waiting.
//
// InProcessPort wires the protocol straight to a FakeRegisterLink on a virtual clock: a read
// advances the clock to the moment its bytes arrive or its time-out ends, by the same rules
// as the serial port (total time-out, and the gap between bytes after the first).
//
// ScriptedPort hands out a fixed stream of bytes, in order, whatever the host writes; when it
// runs dry every read times out. It records what the host wrote.
#include <cstdint>
#include <string>
#include <vector>

#include "fakes/FakeRegisterLink.h"
#include "link/SerialPort.h"

namespace fakereg {

class InProcessPort : public TSerialPort {
 public:
  explicit InProcessPort(FakeRegisterLink& link) : link_(link) {}
  ~InProcessPort() override { Close(); }

  void Open() override;
  void Close() override { open_ = false; }
  void Purge() override;
  void Read(int32_t count, std::string& data) override;
  void Write(const std::string& data) override;
  void SetTimeout(int32_t ms) override;
  bool ReadByte(uint8_t& value) override;

  // The rate the host's side of the line is set to when it opens (0: none, any rate does).
  int32_t BaudRate = 0;

  bool IsOpen() const { return open_; }
  Nanos Now() const { return now_; }
  void Advance(Nanos by) { now_ += by; }
  // Every value SetTimeout was given, in order.
  const std::vector<int32_t>& Timeouts() const { return timeouts_; }
  int Opens() const { return opens_; }

 private:
  bool ReadTimed(int32_t count, std::string& data);
  void RequireOpen() const;

  FakeRegisterLink& link_;
  Nanos now_ = 1'000'000'000;  // away from zero, so "no time yet" never looks like a time
  bool open_ = false;
  int opens_ = 0;
  std::vector<int32_t> timeouts_;
};

class ScriptedPort : public TSerialPort {
 public:
  explicit ScriptedPort(std::string incoming = {}) : incoming_(std::move(incoming)) {}
  ~ScriptedPort() override { Close(); }

  void Open() override {}
  void Close() override {}
  void Purge() override { ++purges_; }
  void Read(int32_t count, std::string& data) override;
  void Write(const std::string& data) override { written_ += data; }
  bool ReadByte(uint8_t& value) override;

  void Feed(std::string_view bytes) { incoming_ += bytes; }
  const std::string& Written() const { return written_; }
  size_t Left() const { return incoming_.size() - pos_; }
  int Purges() const { return purges_; }

 private:
  std::string incoming_;
  size_t pos_ = 0;
  std::string written_;
  int purges_ = 0;
};

}  // namespace fakereg
