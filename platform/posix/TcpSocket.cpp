// TCP connections and listeners over BSD sockets. Every wait is a poll with its deadline;
// sockets are non-blocking so that no call can hang past it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/Platform.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& what, int code) {
  throw SocketError(SocketError::Kind::Failed, static_cast<uint32_t>(code),
                    what + ": " + SystemErrorMessage(static_cast<uint32_t>(code)));
}

[[noreturn]] void Timeout(const std::string& what) {
  throw SocketError(SocketError::Kind::Timeout, 0, what + ": истекло время ожидания");
}

void SetNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) Fail("fcntl", errno);
}

int MsLeft(Clock::time_point deadline) {
  const auto now = Clock::now();
  if (now >= deadline) return 0;
  return static_cast<int>(
             std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) +
         1;
}

// Waits for the events until the deadline: false on time-out.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int left = MsLeft(deadline);
    const int r = ::poll(&p, 1, left);
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) Fail("poll", errno);
  }
}

class PosixTcpConnection : public TcpConnection {
 public:
  explicit PosixTcpConnection(int fd) : fd_(fd) {
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~PosixTcpConnection() override { Close(); }

  void SendAll(std::string_view bytes, uint32_t timeoutMs) override {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t done = 0;
    while (done < bytes.size()) {
      CheckOpen();
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!WaitFor(fd_, POLLOUT, deadline)) {
          Close();
          Timeout("send");
        }
        continue;
      }
      const int code = errno;
      Close();
      Fail("send", code);
    }
  }

  bool Connected() const override { return fd_ >= 0; }

  void Close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 protected:
  size_t ReceiveRaw(char* buffer, size_t size, uint32_t timeoutMs) override {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      CheckOpen();
      const ssize_t n = ::recv(fd_, buffer, size, 0);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (!WaitFor(fd_, POLLIN, deadline)) Timeout("recv");
        continue;
      }
      const int code = errno;
      Close();
      Fail("recv", code);
    }
  }

 private:
  void CheckOpen() const {
    if (fd_ < 0) throw SocketError(SocketError::Kind::Closed, 0, "соединение закрыто");
  }
  int fd_;
};

class PosixTcpListener : public TcpListener {
 public:
  PosixTcpListener(int fd, uint16_t port) : fd_(fd), port_(port) {}
  ~PosixTcpListener() override { Close(); }
  uint16_t Port() const override { return port_; }

  std::unique_ptr<TcpConnection> Accept(uint32_t timeoutMs) override {
    if (fd_ < 0) throw SocketError(SocketError::Kind::Closed, 0, "listener closed");
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const int fd = ::accept(fd_, nullptr, nullptr);
      if (fd >= 0) {
        SetNonBlocking(fd);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        return std::make_unique<PosixTcpConnection>(fd);
      }
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) Fail("accept", errno);
      if (!WaitFor(fd_, POLLIN, deadline)) return nullptr;
    }
  }

  void Close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  uint16_t port_;
};

}  // namespace

std::unique_ptr<TcpConnection> TcpConnect(const std::string& host, uint16_t port,
                                          uint32_t timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0 || !list)
    throw SocketError(SocketError::Kind::Failed, static_cast<uint32_t>(rc),
                      "адрес " + host + " не найден");
  int lastError = ECONNREFUSED;
  bool timedOut = false;
  for (addrinfo* a = list; a; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      lastError = errno;
      continue;
    }
    try {
      SetNonBlocking(fd);
    } catch (...) {
      ::close(fd);
      ::freeaddrinfo(list);
      throw;
    }
    int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (r != 0 && errno == EINPROGRESS) {
      if (WaitFor(fd, POLLOUT, deadline)) {
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        r = err == 0 ? 0 : -1;
        errno = err;
      } else {
        timedOut = true;
        errno = ETIMEDOUT;
      }
    }
    if (r == 0) {
      ::freeaddrinfo(list);
      return std::make_unique<PosixTcpConnection>(fd);
    }
    lastError = errno;
    ::close(fd);
    if (timedOut) break;
  }
  ::freeaddrinfo(list);
  if (timedOut) Timeout("connect " + host + ":" + service);
  Fail("connect " + host + ":" + service, lastError);
}

std::unique_ptr<TcpListener> TcpListen(const std::string& address, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1)
    throw SocketError(SocketError::Kind::Failed, 0, "неверный адрес " + address);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) Fail("socket", errno);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 16) != 0) {
    const int code = errno;
    ::close(fd);
    Fail("bind", code);
  }
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  try {
    SetNonBlocking(fd);
  } catch (...) {
    ::close(fd);
    throw;
  }
  return std::make_unique<PosixTcpListener>(fd, ntohs(sa.sin_port));
}

}  // namespace platform
