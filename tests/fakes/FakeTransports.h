#pragma once
// Transports that carry the fake register's line out of the process (POSIX only: the native
// fakereg tool and the native tests; Windows tests reach them through a Wine COM port mapped
// onto the pty, or through the control port).
//
// PtyTransport: a pseudo terminal; the host opens the slave side as its serial port. The
// register keeps the slave open too, so the host may close and reopen it, and reads the line
// speed the host set from it (Wine's SetCommState on a COM port mapped to the pty sets the
// pty's terminal speed, and it stays after the port is closed).
//
// Knobs of the register's line speed, for tests in this process, for the fakereg tool and,
// through its control port, for scripts and Windows tests under Wine:
//   - its own rate: FakeRegisterLink::SetBaudRate, fakereg --baud BPS, control "baud BPS".
//     The register then answers only a host whose port is set to that rate, and a host at
//     another rate does not hear it;
//   - following the host: Start(true), SetFollowSpeed, fakereg --baud auto (the default),
//     control "baud auto": the register takes whatever rate the host sets;
//   - its own port: SetOwnPort, fakereg --own-port N, control "own-port N" (0 unless set).
//     A 14h that the register accepts for that port moves it to the new rate once the
//     answer is out; bytes at the old rate are still made out until the host has
//     acknowledged that answer;
//   - silence: SetSilent, fakereg --silent, control "silence" / "silence off": it never
//     answers (a port with nothing behind it);
//   - what it runs at and what the host set: control "speed" and "host-speed".
// TcpLineTransport: the line's bytes over a TCP connection (one host at a time).
// ControlServer: the control lines of FakeControl.h on a TCP port of the loopback.
#ifndef _WIN32
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "fakes/FakeRegisterLink.h"

namespace fakereg {

// The real clock the transports give the link: steady, in nanoseconds.
Nanos RealNow();

class PtyTransport {
 public:
  explicit PtyTransport(FakeRegisterLink& link) : link_(link) {}
  ~PtyTransport() { Stop(); }
  PtyTransport(const PtyTransport&) = delete;
  PtyTransport& operator=(const PtyTransport&) = delete;

  // Opens the pty and starts serving it; throws std::runtime_error. With followSpeed the
  // register takes the host's line speed as its own; otherwise it answers only when the
  // host's speed matches its own (when it has one).
  void Start(bool followSpeed = false);
  void Stop();
  const std::string& SlavePath() const { return slavePath_; }
  // A symbolic link to the slave (replacing whatever was there), e.g. a Wine prefix's
  // dosdevices/com5.
  void MakeLink(const std::string& path);

 private:
  void Run();
  void ProbeHostSpeed();
  void Drain();  // takes in, at once, what the host has already written

  FakeRegisterLink& link_;
  std::mutex readMutex_;
  int master_ = -1;
  int slave_ = -1;
  int wake_[2] = {-1, -1};
  std::string slavePath_;
  std::thread thread_;
};

class TcpLineTransport {
 public:
  explicit TcpLineTransport(FakeRegisterLink& link) : link_(link) {}
  ~TcpLineTransport() { Stop(); }
  // Listens on 127.0.0.1:port (0: any free port); returns the port.
  int Start(int port);
  void Stop();

 private:
  void Run();
  FakeRegisterLink& link_;
  int listen_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

class ControlServer {
 public:
  explicit ControlServer(FakeRegisterLink& link) : link_(link) {}
  ~ControlServer() { Stop(); }
  // Listens on 127.0.0.1:port (0: any free port); returns the port.
  int Start(int port);
  void Stop();
  // Called with every request line before it runs (the tool echoes them).
  std::function<void(const std::string&)> OnRequest;

 private:
  void Run();
  FakeRegisterLink& link_;
  int listen_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace fakereg
#endif
