#pragma once
// Transports that carry the fake register's line out of the process (POSIX only: the native
// fakereg tool and the native tests; Windows tests reach them through a Wine COM port mapped
// onto the pty, or through the control port).
//
// PtyTransport: a pseudo terminal; the host opens the slave side as its serial port. The
// register keeps the slave open too, so the host may close and reopen it, and reads the line
// speed the host set from it.
// TcpLineTransport: the line's bytes over a TCP connection (one host at a time).
// ControlServer: the control lines of FakeControl.h on a TCP port of the loopback.
#ifndef _WIN32
#include <atomic>
#include <functional>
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

  FakeRegisterLink& link_;
  int master_ = -1;
  int slave_ = -1;
  int wake_[2] = {-1, -1};
  bool followSpeed_ = false;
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
