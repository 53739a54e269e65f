// Loopback receivers for the cash link's tests.
#include "FakeCashServer.h"

#include <chrono>

FakeUdpCashServer::FakeUdpCashServer() : socket_(platform::UdpOpen("127.0.0.1", 0)) {}

uint16_t FakeUdpCashServer::Port() const { return socket_->Port(); }

std::optional<std::string> FakeUdpCashServer::Next(uint32_t timeoutMs) {
  return socket_->Receive(timeoutMs);
}

FakeTcpCashServer::FakeTcpCashServer(uint16_t port)
    : listener_(platform::TcpListen("127.0.0.1", port)) {}

uint16_t FakeTcpCashServer::Port() const { return listener_->Port(); }

// Keeps a connection that is still up; otherwise the next accepted one replaces it, and a null
// from Accept means none came in time.
bool FakeTcpCashServer::EnsureAccepted(uint32_t timeoutMs) {
  if (conn_ && conn_->Connected()) return true;
  conn_ = listener_->Accept(timeoutMs);
  return conn_ != nullptr;
}

std::string FakeTcpCashServer::Read(size_t count, uint32_t timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // One deadline covers accepting and every receive: each wait gets only what the earlier ones
  // left over.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  auto left = [&] {
    const auto now = Clock::now();
    return now >= deadline
               ? 0u
               : uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)
                              .count());
  };
  // Bytes beyond count stay in buffer_ for the next call: with 10 buffered, Read(4) returns 4 and
  // leaves 6.
  while (buffer_.size() < count && left() > 0) {
    if (!EnsureAccepted(left())) break;
    try {
      buffer_ += conn_->ReceiveSome(65536, left());
    } catch (const platform::SocketError&) {
      // A closed connection is dropped so that the next pass can accept another; one still up is
      // kept and read again until the deadline.
      if (conn_ && !conn_->Connected()) conn_.reset();
    }
  }
  std::string out = buffer_.substr(0, std::min(count, buffer_.size()));
  buffer_.erase(0, out.size());
  return out;
}

void FakeTcpCashServer::DropConnection() {
  // buffer_ is left alone, so bytes received before the drop can still be read.
  if (conn_) conn_->Close();
  conn_.reset();
}

void FakeTcpCashServer::Stop() {
  DropConnection();
  if (listener_) listener_->Close();
}

uint16_t FreeLoopbackPort() {
  auto listener = platform::TcpListen("127.0.0.1", 0);
  const uint16_t port = listener->Port();
  listener->Close();
  return port;
}
