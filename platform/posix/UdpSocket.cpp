// Datagram sockets over BSD sockets. Receives wait with poll up to their deadline.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/Platform.h"

namespace platform {

namespace {

[[noreturn]] void Fail(const std::string& what, int code) {
  throw SocketError(SocketError::Kind::Failed, static_cast<uint32_t>(code),
                    what + ": " + SystemErrorMessage(static_cast<uint32_t>(code)));
}

sockaddr_in MakeAddress(const std::string& address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1)
    throw SocketError(SocketError::Kind::Failed, 0, "неверный адрес: " + address);
  return a;
}

class PosixUdpSocket : public UdpSocket {
 public:
  PosixUdpSocket(int fd, uint16_t port) : fd_(fd), port_(port) {}
  ~PosixUdpSocket() override { Close(); }

  void SendTo(const std::string& address, uint16_t port, std::string_view bytes) override {
    CheckOpen();
    const sockaddr_in a = MakeAddress(address, port);
    for (;;) {
      const ssize_t n = ::sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                                 reinterpret_cast<const sockaddr*>(&a), sizeof a);
      if (n >= 0) return;
      if (errno == EINTR) continue;
      Fail("sendto", errno);
    }
  }

  std::optional<std::string> Receive(uint32_t timeoutMs) override {
    CheckOpen();
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const auto now = Clock::now();
      const int left = now >= deadline ? 0
                                       : int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 deadline - now)
                                                 .count()) +
                                             1;
      pollfd p{fd_, POLLIN, 0};
      const int r = ::poll(&p, 1, left);
      if (r == 0) return std::nullopt;
      if (r < 0) {
        if (errno == EINTR) continue;
        Fail("poll", errno);
      }
      std::string buffer(65536, '\0');
      const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n >= 0) {
        buffer.resize(size_t(n));
        return buffer;
      }
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNREFUSED)
        continue;
      Fail("recv", errno);
    }
  }

  uint16_t Port() const override { return port_; }

  void Close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  void CheckOpen() const {
    if (fd_ < 0) throw SocketError(SocketError::Kind::Closed, 0, "сокет закрыт");
  }
  int fd_;
  uint16_t port_;
};

}  // namespace

std::unique_ptr<UdpSocket> UdpOpen(const std::string& address, uint16_t port) {
  const sockaddr_in a = MakeAddress(address, port);
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) Fail("socket", errno);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    const int code = errno;
    ::close(fd);
    Fail("bind", code);
  }
  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
  return std::make_unique<PosixUdpSocket>(fd, ntohs(bound.sin_port));
}

std::optional<uint16_t> ServicePort(const std::string& name, bool tcp) {
  if (name.empty()) return std::nullopt;
  const servent* s = ::getservbyname(name.c_str(), tcp ? "tcp" : "udp");
  if (!s) return std::nullopt;
  return ntohs(static_cast<uint16_t>(s->s_port));
}

}  // namespace platform
