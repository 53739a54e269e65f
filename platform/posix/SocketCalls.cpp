// The socket calls over BSD sockets. Every wait is a poll with its deadline.
#include "platform/common/SocketCalls.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::net {

namespace {

int Fd(Socket s) { return static_cast<int>(s); }

uint32_t Errno() { return static_cast<uint32_t>(errno); }

Result Failed(uint32_t code) { return {Result::Outcome::Failed, 0, code}; }

int MsLeft(Clock::time_point deadline) {
  const auto now = Clock::now();
  if (now >= deadline) return 0;
  return static_cast<int>(
             std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) +
         1;
}

// An outcome of send and recv from errno: what to try again, what to wait for.
Result FromErrno() {
  if (errno == EINTR) return {Result::Outcome::Interrupted, 0, 0};
  if (errno == EAGAIN || errno == EWOULDBLOCK) return {Result::Outcome::WouldBlock, 0, 0};
  return Failed(Errno());
}

}  // namespace

void Start() {}

std::vector<Address> ResolveStream(const std::string& host, uint16_t port, uint32_t& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  std::vector<Address> addresses;
  error = static_cast<uint32_t>(rc);
  if (rc != 0 || !list) return addresses;
  for (addrinfo* a = list; a; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(Address::bytes)) continue;
    Address address;
    address.family = a->ai_family;
    address.type = a->ai_socktype | SOCK_CLOEXEC;
    address.protocol = a->ai_protocol;
    std::memcpy(address.bytes.data(), a->ai_addr, a->ai_addrlen);
    address.size = a->ai_addrlen;
    addresses.push_back(address);
  }
  ::freeaddrinfo(list);
  return addresses;
}

std::optional<Address> IPv4Address(const std::string& text, uint16_t port, Kind kind) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (::inet_pton(AF_INET, text.c_str(), &sa.sin_addr) != 1) return std::nullopt;
  Address address;
  address.kind = kind;
  address.family = AF_INET;
  address.type = kind == Kind::Stream ? SOCK_STREAM | SOCK_CLOEXEC : SOCK_DGRAM;
  address.protocol = 0;
  std::memcpy(address.bytes.data(), &sa, sizeof sa);
  address.size = sizeof sa;
  return address;
}

Socket OpenSocket(const Address& address, uint32_t& error) {
  const int fd = ::socket(address.family, address.type, address.protocol);
  if (fd < 0) {
    error = Errno();
    return kNoSocket;
  }
  return fd;
}

void CloseSocket(Socket s) { ::close(Fd(s)); }

void SetNonBlocking(Socket s) {
  const int flags = ::fcntl(Fd(s), F_GETFL, 0);
  if (flags < 0 || ::fcntl(Fd(s), F_SETFL, flags | O_NONBLOCK) < 0) Fail("fcntl", Errno());
}

void SetNoDelay(Socket s) {
  const int one = 1;
  ::setsockopt(Fd(s), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void SetReuseAddress(Socket s) {
  const int one = 1;
  ::setsockopt(Fd(s), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
}

uint32_t RefusedCode() { return ECONNREFUSED; }

Result StartConnect(Socket s, const Address& address) {
  if (::connect(Fd(s), reinterpret_cast<const sockaddr*>(address.bytes.data()),
                static_cast<socklen_t>(address.size)) == 0)
    return {};
  if (errno == EINPROGRESS) return {Result::Outcome::WouldBlock, 0, 0};
  return Failed(Errno());
}

std::optional<uint32_t> FinishConnect(Socket s, Clock::time_point deadline) {
  if (!Wait(s, true, deadline)) return std::nullopt;
  int err = 0;
  socklen_t len = sizeof err;
  ::getsockopt(Fd(s), SOL_SOCKET, SO_ERROR, &err, &len);
  return static_cast<uint32_t>(err);
}

bool Bind(Socket s, const Address& address, uint32_t& error) {
  if (::bind(Fd(s), reinterpret_cast<const sockaddr*>(address.bytes.data()),
             static_cast<socklen_t>(address.size)) != 0 ||
      (address.kind == Kind::Stream && ::listen(Fd(s), 16) != 0)) {
    error = Errno();
    return false;
  }
  return true;
}

uint16_t LocalPort(Socket s) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  ::getsockname(Fd(s), reinterpret_cast<sockaddr*>(&sa), &len);
  return ntohs(sa.sin_port);
}

Result Accept(Socket listener, Socket& accepted) {
  const int fd = ::accept(Fd(listener), nullptr, nullptr);
  if (fd >= 0) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    accepted = fd;
    return {};
  }
  if (errno == ECONNABORTED) return {Result::Outcome::Interrupted, 0, 0};
  return FromErrno();
}

Result Send(Socket s, const char* data, size_t size) {
  const ssize_t n = ::send(Fd(s), data, size, MSG_NOSIGNAL);
  if (n > 0) return {Result::Outcome::Done, static_cast<size_t>(n), 0};
  if (n < 0) return FromErrno();
  return Failed(Errno());
}

Result Receive(Socket s, char* buffer, size_t size) {
  const ssize_t n = ::recv(Fd(s), buffer, size, 0);
  if (n >= 0) return {Result::Outcome::Done, static_cast<size_t>(n), 0};
  return FromErrno();
}

Result SendTo(Socket s, const Address& to, const char* data, size_t size) {
  const ssize_t n = ::sendto(Fd(s), data, size, MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(to.bytes.data()),
                             static_cast<socklen_t>(to.size));
  if (n >= 0) return {Result::Outcome::Done, static_cast<size_t>(n), 0};
  if (errno == EINTR) return {Result::Outcome::Interrupted, 0, 0};
  return Failed(Errno());
}

Result ReceiveDatagram(Socket s, char* buffer, size_t size) {
  const ssize_t n = ::recv(Fd(s), buffer, size, MSG_DONTWAIT);
  if (n >= 0) return {Result::Outcome::Done, static_cast<size_t>(n), 0};
  // An ICMP answer to an earlier datagram of ours; it says nothing about the next one.
  if (errno == ECONNREFUSED) return {Result::Outcome::Ignored, 0, 0};
  return FromErrno();
}

bool Wait(Socket s, bool write, Clock::time_point deadline) {
  for (;;) {
    pollfd p{Fd(s), static_cast<short>(write ? POLLOUT : POLLIN), 0};
    const int r = ::poll(&p, 1, MsLeft(deadline));
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) Fail("poll", Errno());
  }
}

std::optional<uint16_t> LookUpService(const std::string& name, bool tcp) {
  const servent* s = ::getservbyname(name.c_str(), tcp ? "tcp" : "udp");
  if (!s) return std::nullopt;
  return ntohs(static_cast<uint16_t>(s->s_port));
}

}  // namespace platform::net
