// Datagram sockets over Winsock. Receives wait with select up to their deadline.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <mutex>

#include "platform/Platform.h"

namespace platform {

namespace {

void EnsureWinsockForUdp() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

[[noreturn]] void Fail(const std::string& what, int code) {
  throw SocketError(SocketError::Kind::Failed, static_cast<uint32_t>(code),
                    what + ": " + SystemErrorMessage(static_cast<uint32_t>(code)));
}

sockaddr_in MakeAddress(const std::string& address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  const unsigned long ip = ::inet_addr(address.c_str());
  if (ip == INADDR_NONE && address != "255.255.255.255")
    throw SocketError(SocketError::Kind::Failed, 0, "неверный адрес: " + address);
  a.sin_addr.s_addr = ip;
  return a;
}

class WinUdpSocket : public UdpSocket {
 public:
  WinUdpSocket(SOCKET s, uint16_t port) : s_(s), port_(port) {}
  ~WinUdpSocket() override { Close(); }

  void SendTo(const std::string& address, uint16_t port, std::string_view bytes) override {
    CheckOpen();
    const sockaddr_in a = MakeAddress(address, port);
    if (::sendto(s_, bytes.data(), int(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&a),
                 sizeof a) == SOCKET_ERROR)
      Fail("sendto", WSAGetLastError());
  }

  std::optional<std::string> Receive(uint32_t timeoutMs) override {
    CheckOpen();
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const auto now = Clock::now();
      const long long left =
          now >= deadline
              ? 0
              : std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
      fd_set set;
      FD_ZERO(&set);
      FD_SET(s_, &set);
      timeval tv{long(left / 1000000), long(left % 1000000)};
      const int r = ::select(0, &set, nullptr, nullptr, &tv);
      if (r == 0) return std::nullopt;
      if (r == SOCKET_ERROR) Fail("select", WSAGetLastError());
      std::string buffer(65536, '\0');
      const int n = ::recv(s_, buffer.data(), int(buffer.size()), 0);
      if (n >= 0) {
        buffer.resize(size_t(n));
        return buffer;
      }
      const int code = WSAGetLastError();
      // An ICMP answer to an earlier datagram of ours; it says nothing about this one.
      if (code == WSAECONNRESET || code == WSAEWOULDBLOCK || code == WSAEMSGSIZE) continue;
      Fail("recv", code);
    }
  }

  uint16_t Port() const override { return port_; }

  void Close() override {
    if (s_ != INVALID_SOCKET) ::closesocket(s_);
    s_ = INVALID_SOCKET;
  }

 private:
  void CheckOpen() const {
    if (s_ == INVALID_SOCKET) throw SocketError(SocketError::Kind::Closed, 0, "сокет закрыт");
  }
  SOCKET s_;
  uint16_t port_;
};

}  // namespace

std::unique_ptr<UdpSocket> UdpOpen(const std::string& address, uint16_t port) {
  EnsureWinsockForUdp();
  const sockaddr_in a = MakeAddress(address, port);
  const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) Fail("socket", WSAGetLastError());
  if (::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == SOCKET_ERROR) {
    const int code = WSAGetLastError();
    ::closesocket(s);
    Fail("bind", code);
  }
  sockaddr_in bound{};
  int len = sizeof bound;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &len);
  return std::make_unique<WinUdpSocket>(s, ntohs(bound.sin_port));
}

std::optional<uint16_t> ServicePort(const std::string& name, bool tcp) {
  EnsureWinsockForUdp();
  if (name.empty()) return std::nullopt;
  const servent* s = ::getservbyname(name.c_str(), tcp ? "tcp" : "udp");
  if (!s) return std::nullopt;
  return ntohs(static_cast<u_short>(s->s_port));
}

}  // namespace platform
