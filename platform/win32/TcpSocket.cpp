// TCP connections and listeners over Winsock. Sockets are non-blocking and every wait is a
// select with its deadline, so no call hangs past it.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "platform/Platform.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Winsock is started once for the process and left running: the DLL may be unloaded while
// another part of the host still uses sockets.
void EnsureWinsock() {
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

[[noreturn]] void Timeout(const std::string& what) {
  throw SocketError(SocketError::Kind::Timeout, 0, what + ": истекло время ожидания");
}

void SetNonBlocking(SOCKET s) {
  u_long on = 1;
  if (::ioctlsocket(s, FIONBIO, &on) != 0) Fail("ioctlsocket", WSAGetLastError());
}

// Waits until the socket can be read (or written) or the deadline passes: false on time-out.
bool WaitFor(SOCKET s, bool write, Clock::time_point deadline, bool* failed = nullptr) {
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
  if (r == SOCKET_ERROR) Fail("select", WSAGetLastError());
  if (failed) *failed = FD_ISSET(s, &except) != 0;
  return r > 0;
}

class WinTcpConnection : public TcpConnection {
 public:
  explicit WinTcpConnection(SOCKET s) : s_(s) {
    BOOL one = TRUE;
    ::setsockopt(s_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  }
  ~WinTcpConnection() override { Close(); }

  void SendAll(std::string_view bytes, uint32_t timeoutMs) override {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t done = 0;
    while (done < bytes.size()) {
      CheckOpen();
      const size_t chunk = std::min<size_t>(bytes.size() - done, 1 << 20);
      const int n = ::send(s_, bytes.data() + done, static_cast<int>(chunk), 0);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      const int code = WSAGetLastError();
      if (n == SOCKET_ERROR && code == WSAEWOULDBLOCK) {
        if (!WaitFor(s_, true, deadline)) {
          Close();
          Timeout("send");
        }
        continue;
      }
      Close();
      Fail("send", code);
    }
  }

  bool Connected() const override { return s_ != INVALID_SOCKET; }

  void Close() override {
    if (s_ != INVALID_SOCKET) ::closesocket(s_);
    s_ = INVALID_SOCKET;
  }

 protected:
  size_t ReceiveRaw(char* buffer, size_t size, uint32_t timeoutMs) override {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      CheckOpen();
      const int n = ::recv(s_, buffer, static_cast<int>(std::min<size_t>(size, 1 << 20)), 0);
      if (n >= 0) return static_cast<size_t>(n);
      const int code = WSAGetLastError();
      if (code == WSAEWOULDBLOCK) {
        if (!WaitFor(s_, false, deadline)) Timeout("recv");
        continue;
      }
      Close();
      // A connection the peer reset ends like one it closed.
      if (code == WSAECONNRESET || code == WSAECONNABORTED)
        throw SocketError(SocketError::Kind::Closed, static_cast<uint32_t>(code),
                          "соединение разорвано");
      Fail("recv", code);
    }
  }

 private:
  void CheckOpen() const {
    if (s_ == INVALID_SOCKET) throw SocketError(SocketError::Kind::Closed, 0, "соединение закрыто");
  }
  SOCKET s_;
};

class WinTcpListener : public TcpListener {
 public:
  WinTcpListener(SOCKET s, uint16_t port) : s_(s), port_(port) {}
  ~WinTcpListener() override { Close(); }
  uint16_t Port() const override { return port_; }

  std::unique_ptr<TcpConnection> Accept(uint32_t timeoutMs) override {
    if (s_ == INVALID_SOCKET) throw SocketError(SocketError::Kind::Closed, 0, "listener closed");
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const SOCKET c = ::accept(s_, nullptr, nullptr);
      if (c != INVALID_SOCKET) {
        SetNonBlocking(c);
        return std::make_unique<WinTcpConnection>(c);
      }
      const int code = WSAGetLastError();
      if (code == WSAECONNRESET) continue;
      if (code != WSAEWOULDBLOCK) Fail("accept", code);
      if (!WaitFor(s_, false, deadline)) return nullptr;
    }
  }

  void Close() override {
    if (s_ != INVALID_SOCKET) ::closesocket(s_);
    s_ = INVALID_SOCKET;
  }

 private:
  SOCKET s_;
  uint16_t port_;
};

}  // namespace

std::unique_ptr<TcpConnection> TcpConnect(const std::string& host, uint16_t port,
                                          uint32_t timeoutMs) {
  EnsureWinsock();
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0 || !list)
    throw SocketError(SocketError::Kind::Failed, static_cast<uint32_t>(rc),
                      "адрес " + host + " не найден");
  int lastError = WSAECONNREFUSED;
  bool timedOut = false;
  for (addrinfo* a = list; a; a = a->ai_next) {
    const SOCKET s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == INVALID_SOCKET) {
      lastError = WSAGetLastError();
      continue;
    }
    try {
      SetNonBlocking(s);
    } catch (...) {
      ::closesocket(s);
      ::freeaddrinfo(list);
      throw;
    }
    int r = ::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen));
    if (r != 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
      bool failed = false;
      if (WaitFor(s, true, deadline, &failed) && !failed) {
        int err = 0;
        int len = sizeof err;
        ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
        r = err == 0 ? 0 : -1;
        lastError = err;
      } else if (failed) {
        int err = 0;
        int len = sizeof err;
        ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
        lastError = err ? err : WSAECONNREFUSED;
        r = -1;
      } else {
        timedOut = true;
        r = -1;
      }
    } else if (r != 0) {
      lastError = WSAGetLastError();
    }
    if (r == 0) {
      ::freeaddrinfo(list);
      return std::make_unique<WinTcpConnection>(s);
    }
    ::closesocket(s);
    if (timedOut) break;
  }
  ::freeaddrinfo(list);
  if (timedOut) Timeout("connect " + host + ":" + service);
  Fail("connect " + host + ":" + service, lastError);
}

std::unique_ptr<TcpListener> TcpListen(const std::string& address, uint16_t port) {
  EnsureWinsock();
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1)
    throw SocketError(SocketError::Kind::Failed, 0, "неверный адрес " + address);
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) Fail("socket", WSAGetLastError());
  BOOL one = TRUE;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
  if (::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(s, 16) != 0) {
    const int code = WSAGetLastError();
    ::closesocket(s);
    Fail("bind", code);
  }
  int len = sizeof sa;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len);
  try {
    SetNonBlocking(s);
  } catch (...) {
    ::closesocket(s);
    throw;
  }
  return std::make_unique<WinTcpListener>(s, ntohs(sa.sin_port));
}

}  // namespace platform
