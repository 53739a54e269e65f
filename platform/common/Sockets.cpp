// TCP connections and listeners and UDP sockets, the same on every platform: the deadlines,
// the waits, the order of the connection attempts and what each failure becomes. The system
// calls under them come from the platform (platform/common/SocketCalls.h).
#include <chrono>

#include "platform/Platform.h"
#include "platform/common/SocketCalls.h"

namespace platform {

namespace net {

void Fail(const std::string& what, uint32_t code) {
  throw SocketError(SocketError::Kind::Failed, code, what + ": " + SystemErrorMessage(code));
}

void Timeout(const std::string& what) {
  throw SocketError(SocketError::Kind::Timeout, 0, what + ": истекло время ожидания");
}

}  // namespace net

namespace {

using net::Clock;
using net::Socket;
using Outcome = net::Result::Outcome;

Clock::time_point After(uint32_t timeoutMs) {
  return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

// Owns a socket until it is handed on.
class OwnedSocket {
 public:
  explicit OwnedSocket(Socket s) : s_(s) {}
  ~OwnedSocket() {
    if (s_ != net::kNoSocket) net::CloseSocket(s_);
  }
  OwnedSocket(const OwnedSocket&) = delete;
  OwnedSocket& operator=(const OwnedSocket&) = delete;
  Socket Get() const { return s_; }
  Socket Release() {
    const Socket s = s_;
    s_ = net::kNoSocket;
    return s;
  }

 private:
  Socket s_;
};

class SystemTcpConnection : public TcpConnection {
 public:
  explicit SystemTcpConnection(Socket s) : s_(s) { net::SetNoDelay(s_); }
  ~SystemTcpConnection() override { Close(); }

  void SendAll(std::string_view bytes, uint32_t timeoutMs) override {
    const auto deadline = After(timeoutMs);
    size_t done = 0;
    while (done < bytes.size()) {
      CheckOpen();
      const net::Result r = net::Send(s_, bytes.data() + done, bytes.size() - done);
      switch (r.outcome) {
        case Outcome::Done:
          done += r.bytes;
          break;
        case Outcome::Interrupted:
          break;
        case Outcome::WouldBlock:
          if (!net::Wait(s_, true, deadline)) {
            Close();
            net::Timeout("send");
          }
          break;
        default:
          Close();
          net::Fail("send", r.code);
      }
    }
  }

  bool Connected() const override { return s_ != net::kNoSocket; }

  void Close() override {
    if (s_ != net::kNoSocket) net::CloseSocket(s_);
    s_ = net::kNoSocket;
  }

 protected:
  size_t ReceiveRaw(char* buffer, size_t size, uint32_t timeoutMs) override {
    const auto deadline = After(timeoutMs);
    for (;;) {
      CheckOpen();
      const net::Result r = net::Receive(s_, buffer, size);
      switch (r.outcome) {
        case Outcome::Done:
          return r.bytes;
        case Outcome::Interrupted:
          break;
        case Outcome::WouldBlock:
          if (!net::Wait(s_, false, deadline)) net::Timeout("recv");
          break;
        case Outcome::Reset:
          // A connection the peer reset ends like one it closed.
          Close();
          throw SocketError(SocketError::Kind::Closed, r.code, "соединение разорвано");
        default:
          Close();
          net::Fail("recv", r.code);
      }
    }
  }

 private:
  void CheckOpen() const {
    if (s_ == net::kNoSocket)
      throw SocketError(SocketError::Kind::Closed, 0, "соединение закрыто");
  }
  Socket s_;
};

class SystemTcpListener : public TcpListener {
 public:
  SystemTcpListener(Socket s, uint16_t port) : s_(s), port_(port) {}
  ~SystemTcpListener() override { Close(); }
  uint16_t Port() const override { return port_; }

  std::unique_ptr<TcpConnection> Accept(uint32_t timeoutMs) override {
    if (s_ == net::kNoSocket) throw SocketError(SocketError::Kind::Closed, 0, "listener closed");
    const auto deadline = After(timeoutMs);
    for (;;) {
      Socket accepted = net::kNoSocket;
      const net::Result r = net::Accept(s_, accepted);
      switch (r.outcome) {
        case Outcome::Done: {
          OwnedSocket owner(accepted);
          net::SetNonBlocking(accepted);
          return std::make_unique<SystemTcpConnection>(owner.Release());
        }
        case Outcome::Interrupted:
          break;
        case Outcome::WouldBlock:
          if (!net::Wait(s_, false, deadline)) return nullptr;
          break;
        default:
          net::Fail("accept", r.code);
      }
    }
  }

  void Close() override {
    if (s_ != net::kNoSocket) net::CloseSocket(s_);
    s_ = net::kNoSocket;
  }

 private:
  Socket s_;
  uint16_t port_;
};

// An unconnected datagram socket: blocking, every receive waits first, so it never waits past
// its deadline either.
class SystemUdpSocket : public UdpSocket {
 public:
  SystemUdpSocket(Socket s, uint16_t port) : s_(s), port_(port) {}
  ~SystemUdpSocket() override { Close(); }

  void SendTo(const std::string& address, uint16_t port, std::string_view bytes) override {
    CheckOpen();
    const net::Address to = DatagramAddress(address, port);
    for (;;) {
      const net::Result r = net::SendTo(s_, to, bytes.data(), bytes.size());
      if (r.outcome == Outcome::Done) return;
      if (r.outcome != Outcome::Interrupted) net::Fail("sendto", r.code);
    }
  }

  std::optional<std::string> Receive(uint32_t timeoutMs) override {
    CheckOpen();
    const auto deadline = After(timeoutMs);
    for (;;) {
      if (!net::Wait(s_, false, deadline)) return std::nullopt;
      std::string buffer(65536, '\0');
      const net::Result r = net::ReceiveDatagram(s_, buffer.data(), buffer.size());
      switch (r.outcome) {
        case Outcome::Done:
          buffer.resize(r.bytes);
          return buffer;
        case Outcome::Interrupted:
        case Outcome::WouldBlock:
        case Outcome::Ignored:
          break;
        default:
          net::Fail("recv", r.code);
      }
    }
  }

  uint16_t Port() const override { return port_; }

  void Close() override {
    if (s_ != net::kNoSocket) net::CloseSocket(s_);
    s_ = net::kNoSocket;
  }

  static net::Address DatagramAddress(const std::string& address, uint16_t port) {
    const std::optional<net::Address> a = net::IPv4Address(address, port, net::Kind::Datagram);
    if (!a) throw SocketError(SocketError::Kind::Failed, 0, "неверный адрес: " + address);
    return *a;
  }

 private:
  void CheckOpen() const {
    if (s_ == net::kNoSocket) throw SocketError(SocketError::Kind::Closed, 0, "сокет закрыт");
  }
  Socket s_;
  uint16_t port_;
};

}  // namespace

// ---- Buffered reads of every TCP connection: lines and whatever has come -------------------

std::string TcpConnection::ReceiveSome(size_t maxBytes, uint32_t timeoutMs) {
  if (maxBytes == 0) return {};
  if (!pending_.empty()) {
    std::string out = pending_.substr(0, maxBytes);
    pending_.erase(0, out.size());
    return out;
  }
  std::string out(maxBytes, '\0');
  const size_t n = ReceiveRaw(out.data(), out.size(), timeoutMs);
  if (n == 0) {
    Close();
    throw SocketError(SocketError::Kind::Closed, 0, "соединение закрыто");
  }
  out.resize(n);
  return out;
}

std::string TcpConnection::ReceiveLine(uint32_t timeoutMs, size_t maxLength) {
  const auto deadline = After(timeoutMs);
  for (;;) {
    const size_t lf = pending_.find('\n');
    if (lf != std::string::npos) {
      std::string line = pending_.substr(0, lf);
      pending_.erase(0, lf + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (pending_.size() > maxLength) {
      pending_.clear();
      Close();
      throw SocketError(SocketError::Kind::Failed, 0, "слишком длинная строка");
    }
    const auto now = Clock::now();
    const auto left =
        now >= deadline
            ? 0
            : std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    if (left <= 0) throw SocketError(SocketError::Kind::Timeout, 0, "нет ответа");
    char buffer[4096];
    const size_t n = ReceiveRaw(buffer, sizeof buffer, static_cast<uint32_t>(left));
    if (n == 0) {
      Close();
      throw SocketError(SocketError::Kind::Closed, 0, "соединение закрыто");
    }
    pending_.append(buffer, n);
  }
}

// ---- Opening ---------------------------------------------------------------------------------

std::unique_ptr<TcpConnection> TcpConnect(const std::string& host, uint16_t port,
                                          uint32_t timeoutMs) {
  net::Start();
  const auto deadline = After(timeoutMs);
  uint32_t error = 0;
  const std::vector<net::Address> addresses = net::ResolveStream(host, port, error);
  if (addresses.empty())
    throw SocketError(SocketError::Kind::Failed, error, "адрес " + host + " не найден");
  // Each address in the resolver's order; a time-out ends the attempts, since the deadline is
  // the whole connection's.
  uint32_t lastError = net::RefusedCode();
  bool timedOut = false;
  for (const net::Address& a : addresses) {
    const Socket s = net::OpenSocket(a, error);
    if (s == net::kNoSocket) {
      lastError = error;
      continue;
    }
    OwnedSocket owner(s);
    net::SetNonBlocking(s);
    net::Result r = net::StartConnect(s, a);
    if (r.outcome == Outcome::WouldBlock) {
      const std::optional<uint32_t> finished = net::FinishConnect(s, deadline);
      if (!finished) {
        timedOut = true;
      } else if (*finished == 0) {
        r.outcome = Outcome::Done;
      } else {
        r.code = *finished;
      }
    }
    if (r.outcome == Outcome::Done) return std::make_unique<SystemTcpConnection>(owner.Release());
    if (timedOut) break;
    lastError = r.code;
  }
  const std::string what = "connect " + host + ":" + std::to_string(port);
  if (timedOut) net::Timeout(what);
  net::Fail(what, lastError);
}

std::unique_ptr<TcpListener> TcpListen(const std::string& address, uint16_t port) {
  net::Start();
  const std::optional<net::Address> a = net::IPv4Address(address, port, net::Kind::Stream);
  if (!a) throw SocketError(SocketError::Kind::Failed, 0, "неверный адрес " + address);
  uint32_t error = 0;
  const Socket s = net::OpenSocket(*a, error);
  if (s == net::kNoSocket) net::Fail("socket", error);
  OwnedSocket owner(s);
  net::SetReuseAddress(s);
  if (!net::Bind(s, *a, error)) net::Fail("bind", error);
  const uint16_t bound = net::LocalPort(s);
  net::SetNonBlocking(s);
  return std::make_unique<SystemTcpListener>(owner.Release(), bound);
}

std::unique_ptr<UdpSocket> UdpOpen(const std::string& address, uint16_t port) {
  net::Start();
  const net::Address a = SystemUdpSocket::DatagramAddress(address, port);
  uint32_t error = 0;
  const Socket s = net::OpenSocket(a, error);
  if (s == net::kNoSocket) net::Fail("socket", error);
  OwnedSocket owner(s);
  if (!net::Bind(s, a, error)) net::Fail("bind", error);
  const uint16_t bound = net::LocalPort(s);
  return std::make_unique<SystemUdpSocket>(owner.Release(), bound);
}

std::optional<uint16_t> ServicePort(const std::string& name, bool tcp) {
  net::Start();
  if (name.empty()) return std::nullopt;
  return net::LookUpService(name, tcp);
}

}  // namespace platform
