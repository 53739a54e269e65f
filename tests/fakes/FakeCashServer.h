#pragma once
// Monitoring systems on the loopback for the cash link's transport: a UDP receiver that keeps
// datagram boundaries and a TCP listener that reads the byte stream. Every wait has a
// deadline.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Platform.h"

class FakeUdpCashServer {
 public:
  FakeUdpCashServer();
  uint16_t Port() const;
  // The next datagram, nullopt when none came by the deadline.
  std::optional<std::string> Next(uint32_t timeoutMs = 5000);

 private:
  std::unique_ptr<platform::UdpSocket> socket_;
};

class FakeTcpCashServer {
 public:
  // Port 0: any free one.
  explicit FakeTcpCashServer(uint16_t port = 0);
  uint16_t Port() const;
  // Reads until the bytes received hold at least count bytes (accepting the connection
  // first); gives what came by the deadline.
  std::string Read(size_t count, uint32_t timeoutMs = 5000);
  // Closes the connection from this side (a peer close).
  void DropConnection();
  void Stop();

 private:
  bool EnsureAccepted(uint32_t timeoutMs);
  std::unique_ptr<platform::TcpListener> listener_;
  std::unique_ptr<platform::TcpConnection> conn_;
  std::string buffer_;
};

// A port on the loopback that nothing listens on (taken from a listener just closed).
uint16_t FreeLoopbackPort();
