// The socket calls over Winsock. Every wait is a select with its deadline.
#include "platform/common/SocketCalls.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace platform::net {

namespace {

SOCKET S(Socket s) { return static_cast<SOCKET>(s); }

uint32_t LastError() { return static_cast<uint32_t>(WSAGetLastError()); }

Result Failed(uint32_t code) { return {Result::Outcome::Failed, 0, code}; }

// One call moves at most this much, as Winsock takes an int.
constexpr size_t kMaxChunk = size_t(1) << 20;

Address FromSockaddrIn(const sockaddr_in& sa, Kind kind) {
  Address address;
  address.kind = kind;
  address.family = AF_INET;
  address.type = kind == Kind::Stream ? SOCK_STREAM : SOCK_DGRAM;
  address.protocol = kind == Kind::Stream ? IPPROTO_TCP : IPPROTO_UDP;
  std::memcpy(address.bytes.data(), &sa, sizeof sa);
  address.size = sizeof sa;
  return address;
}

}  // namespace

// Winsock is started once for the process and left running: the DLL may be unloaded while
// another part of the host still uses sockets.
void Start() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

std::vector<Address> ResolveStream(const std::string& host, uint16_t port, uint32_t& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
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
    address.type = a->ai_socktype;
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
  if (kind == Kind::Stream) {
    if (::inet_pton(AF_INET, text.c_str(), &sa.sin_addr) != 1) return std::nullopt;
  } else {
    const unsigned long ip = ::inet_addr(text.c_str());
    if (ip == INADDR_NONE && text != "255.255.255.255") return std::nullopt;
    sa.sin_addr.s_addr = ip;
  }
  return FromSockaddrIn(sa, kind);
}

Socket OpenSocket(const Address& address, uint32_t& error) {
  const SOCKET s = ::socket(address.family, address.type, address.protocol);
  if (s == INVALID_SOCKET) {
    error = LastError();
    return kNoSocket;
  }
  return static_cast<Socket>(s);
}

void CloseSocket(Socket s) { ::closesocket(S(s)); }

void SetNonBlocking(Socket s) {
  u_long on = 1;
  if (::ioctlsocket(S(s), FIONBIO, &on) != 0) Fail("ioctlsocket", LastError());
}

void SetNoDelay(Socket s) {
  BOOL one = TRUE;
  ::setsockopt(S(s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}

void SetReuseAddress(Socket s) {
  BOOL one = TRUE;
  ::setsockopt(S(s), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
}

uint32_t RefusedCode() { return WSAECONNREFUSED; }

Result StartConnect(Socket s, const Address& address) {
  if (::connect(S(s), reinterpret_cast<const sockaddr*>(address.bytes.data()),
                static_cast<int>(address.size)) == 0)
    return {};
  const uint32_t code = LastError();
  if (code == WSAEWOULDBLOCK) return {Result::Outcome::WouldBlock, 0, 0};
  return Failed(code);
}

namespace {

// select with the deadline; failed tells whether the socket is in the exception set (a
// connection attempt that failed).
bool Select(SOCKET s, bool write, Clock::time_point deadline, bool* failed) {
  const auto now = Clock::now();
  const long long left =
      now >= deadline
          ? 0
          : std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  fd_set except;
  FD_ZERO(&except);
  FD_SET(s, &except);
  timeval tv;
  tv.tv_sec = static_cast<long>(left / 1000000);
  tv.tv_usec = static_cast<long>(left % 1000000);
  const int r = ::select(0, write ? nullptr : &set, write ? &set : nullptr, &except, &tv);
  if (r == SOCKET_ERROR) Fail("select", LastError());
  if (failed) *failed = FD_ISSET(s, &except) != 0;
  return r > 0;
}

int PendingError(SOCKET s) {
  int err = 0;
  int len = sizeof err;
  ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
  return err;
}

}  // namespace

std::optional<uint32_t> FinishConnect(Socket s, Clock::time_point deadline) {
  bool failed = false;
  const bool ready = Select(S(s), true, deadline, &failed);
  if (failed) {
    const int err = PendingError(S(s));
    return err ? static_cast<uint32_t>(err) : RefusedCode();
  }
  if (!ready) return std::nullopt;
  return static_cast<uint32_t>(PendingError(S(s)));
}

bool Bind(Socket s, const Address& address, uint32_t& error) {
  if (::bind(S(s), reinterpret_cast<const sockaddr*>(address.bytes.data()),
             static_cast<int>(address.size)) == SOCKET_ERROR ||
      (address.kind == Kind::Stream && ::listen(S(s), 16) != 0)) {
    error = LastError();
    return false;
  }
  return true;
}

uint16_t LocalPort(Socket s) {
  sockaddr_in sa{};
  int len = sizeof sa;
  ::getsockname(S(s), reinterpret_cast<sockaddr*>(&sa), &len);
  return ntohs(sa.sin_port);
}

Result Accept(Socket listener, Socket& accepted) {
  const SOCKET c = ::accept(S(listener), nullptr, nullptr);
  if (c != INVALID_SOCKET) {
    accepted = static_cast<Socket>(c);
    return {};
  }
  const uint32_t code = LastError();
  if (code == WSAECONNRESET) return {Result::Outcome::Interrupted, 0, 0};
  if (code == WSAEWOULDBLOCK) return {Result::Outcome::WouldBlock, 0, 0};
  return Failed(code);
}

Result Send(Socket s, const char* data, size_t size) {
  const int n = ::send(S(s), data, static_cast<int>(std::min(size, kMaxChunk)), 0);
  if (n > 0) return {Result::Outcome::Done, static_cast<size_t>(n), 0};
  const uint32_t code = LastError();
  if (n == SOCKET_ERROR && code == WSAEWOULDBLOCK) return {Result::Outcome::WouldBlock, 0, 0};
  return Failed(code);
}

Result Receive(Socket s, char* buffer, size_t size) {
  const int n = ::recv(S(s), buffer, static_cast<int>(std::min(size, kMaxChunk)), 0);
  if (n >= 0) return {Result::Outcome::Done, static_cast<size_t>(n), 0};
  const uint32_t code = LastError();
  if (code == WSAEWOULDBLOCK) return {Result::Outcome::WouldBlock, 0, 0};
  if (code == WSAECONNRESET || code == WSAECONNABORTED) return {Result::Outcome::Reset, 0, code};
  return Failed(code);
}

Result SendTo(Socket s, const Address& to, const char* data, size_t size) {
  if (::sendto(S(s), data, static_cast<int>(size), 0,
               reinterpret_cast<const sockaddr*>(to.bytes.data()),
               static_cast<int>(to.size)) == SOCKET_ERROR)
    return Failed(LastError());
  return {Result::Outcome::Done, size, 0};
}

Result ReceiveDatagram(Socket s, char* buffer, size_t size) {
  const int n = ::recv(S(s), buffer, static_cast<int>(size), 0);
  if (n >= 0) return {Result::Outcome::Done, static_cast<size_t>(n), 0};
  const uint32_t code = LastError();
  // An ICMP answer to an earlier datagram of ours; it says nothing about this one.
  if (code == WSAECONNRESET || code == WSAEMSGSIZE) return {Result::Outcome::Ignored, 0, 0};
  if (code == WSAEWOULDBLOCK) return {Result::Outcome::WouldBlock, 0, 0};
  return Failed(code);
}

bool Wait(Socket s, bool write, Clock::time_point deadline) {
  return Select(S(s), write, deadline, nullptr);
}

std::optional<uint16_t> LookUpService(const std::string& name, bool tcp) {
  const servent* s = ::getservbyname(name.c_str(), tcp ? "tcp" : "udp");
  if (!s) return std::nullopt;
  return ntohs(static_cast<u_short>(s->s_port));
}

}  // namespace platform::net
