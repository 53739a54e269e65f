#pragma once
// The byte port under the frame protocol: a serial port on this computer, the Ethernet
// adapter's port, or a test double. Reads have two time-outs: ByteTimeout, the largest gap
// allowed between two bytes of one read (fixed when the port is opened), and CurrentTimeout,
// the total time allowed for the reads that follow the last SetTimeout.
//
// Ports that keep the base ReadByte must make Read fail rather than return fewer bytes than
// asked for. Failures are raised as EDriverError.
#include <cstdint>
#include <string>

class TSerialPort {
 public:
  TSerialPort() = default;
  // A derived port closes itself in its own destructor (a base destructor cannot reach the
  // derived Close any more).
  virtual ~TSerialPort() = default;
  TSerialPort(const TSerialPort&) = delete;
  TSerialPort& operator=(const TSerialPort&) = delete;

  int32_t ByteTimeout = 0;     // ms between two bytes of one read
  int32_t CurrentTimeout = 0;  // ms for the whole of each following read

  virtual void Purge() {}
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual void Read(int32_t count, std::string& data);
  virtual void Write(const std::string& data);
  virtual void SetTimeout(int32_t ms);
  virtual bool ReadByte(uint8_t& value);
};
