#ifndef _WIN32
#include "fakes/FakeTransports.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "fakes/FakeControl.h"

namespace fakereg {

namespace {

constexpr Nanos kIdlePoll = 200'000'000;  // no output pending: look at the wake pipe this often
// A UART takes in the host's bytes as their bits arrive; a thread asleep on a pty wakes a good
// while after the host has written. While an answer from the host is due (just after the
// register has sent something), the line is watched in short naps so that the register sees
// the host's bytes about when a real one would.
constexpr Nanos kHotWindow = 3'000'000;
constexpr Nanos kHotNap = 20'000;

void MakePipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe2 failed");
}

void ClosePair(int fds[2]) {
  for (int i = 0; i < 2; ++i) {
    if (fds[i] >= 0) ::close(fds[i]);
    fds[i] = -1;
  }
}

void Wake(int fds[2]) {
  if (fds[1] >= 0) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(fds[1], &c, 1);
  }
}

int32_t SpeedToBps(speed_t s) {
  switch (s) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    case B460800: return 460800;
    case B921600: return 921600;
    default: return 0;
  }
}

// Pacing needs wake-ups close to their deadlines: the default timer slack of 50 us would be
// a noticeable share of a byte at 115200 bit/s.
void TightTimers() { ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0); }

int Listen(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) throw std::runtime_error("socket failed");
  int one = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 4) != 0) {
    ::close(s);
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                             std::strerror(errno));
  }
  return s;
}

int PortOf(int s) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

// Serves the line on fd until the wake pipe fires (true) or the peer goes away (false).
// `probe` runs before each batch of host bytes is handed to the link and before bytes due for
// the host are taken, so that the link knows the rate the host listens and talks at.
// readLock, when given, is held while bytes read from the host are handed to the link, so
// that a drain from another thread (SetInputDrain) never overtakes bytes already read.
bool ServeLine(FakeRegisterLink& link, int fd, int wake, const std::function<void()>& probe,
               std::mutex* readLock = nullptr) {
  std::string pending;  // due bytes not yet taken by the descriptor
  char buffer[4096];
  Nanos lastSent = 0;
  for (;;) {
    const Nanos now = RealNow();
    if (probe) {
      const std::optional<Nanos> next = link.NextDue();
      if (next && *next <= now) probe();
    }
    const std::string due = link.TakeDue(now);
    if (!due.empty()) lastSent = now;
    pending += due;
    while (!pending.empty()) {
      const ssize_t n = ::write(fd, pending.data(), pending.size());
      if (n > 0) {
        pending.erase(0, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) break;
      return false;
    }
    Nanos wait = kIdlePoll;
    if (const std::optional<Nanos> next = link.NextDue()) wait = std::clamp<Nanos>(*next - RealNow(), 0, kIdlePoll);
    if (!pending.empty()) wait = std::min<Nanos>(wait, 1'000'000);
    if (link.BaudRate() > 0 && RealNow() - lastSent < kHotWindow) wait = std::min(wait, kHotNap);
    const Nanos deafFor = link.DeafUntil() - RealNow();
    if (deafFor > 0) wait = std::min(wait, deafFor);
    timespec ts{static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
    pollfd p[2] = {{fd, static_cast<short>(deafFor > 0 ? 0 : POLLIN), 0}, {wake, POLLIN, 0}};
    const int rc = ::ppoll(p, 2, &ts, nullptr);
    if (rc < 0 && errno != EINTR) return false;
    if (rc <= 0) continue;
    if (p[1].revents) return true;
    if (p[0].revents & POLLIN) {
      std::unique_lock<std::mutex> held;
      if (readLock) held = std::unique_lock(*readLock);
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        const Nanos at = RealNow();
        if (probe) probe();
        link.HostWrite(std::string_view(buffer, static_cast<size_t>(n)), at);
        continue;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return false;
    }
    if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
  }
}

}  // namespace

Nanos RealNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// ---- pty -----------------------------------------------------------------------------

void PtyTransport::Start(bool followSpeed) {
  link_.SetFollowSpeed(followSpeed);
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
    throw std::runtime_error("cannot create a pty");
  char name[128];
  if (::ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("ptsname failed");
  slavePath_ = name;
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (slave_ < 0) throw std::runtime_error("cannot open the pty slave");
  // Raw from the start, so that nothing the host sends before it sets its own line state is
  // echoed or translated.
  termios tio{};
  ::tcgetattr(slave_, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(slave_, TCSANOW, &tio);
  MakePipe(wake_);
  link_.SetInputDrain([this] { Drain(); });
  thread_ = std::thread([this] { Run(); });
}

void PtyTransport::ProbeHostSpeed() {
  // The host's terminal settings are shared by both ends of the pty: what its SetCommState or
  // tcsetattr chose is the rate it talks and listens at.
  termios tio{};
  if (::tcgetattr(slave_, &tio) != 0) return;
  link_.SetHostSpeed(SpeedToBps(::cfgetospeed(&tio)));
}

void PtyTransport::Drain() {
  std::lock_guard lock(readMutex_);
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);  // the master is non-blocking
    if (n > 0) {
      ProbeHostSpeed();
      link_.HostWrite(std::string_view(buffer, static_cast<size_t>(n)), RealNow());
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return;
  }
}

void PtyTransport::MakeLink(const std::string& path) {
  ::unlink(path.c_str());
  if (::symlink(slavePath_.c_str(), path.c_str()) != 0)
    throw std::runtime_error("cannot link " + path + ": " + std::strerror(errno));
}

void PtyTransport::Run() {
  TightTimers();
  auto probe = [this] { ProbeHostSpeed(); };
  while (!ServeLine(link_, master_, wake_[0], probe, &readMutex_)) {
    // Only a failing pty ends up here; do not spin on it.
    pollfd p{wake_[0], POLLIN, 0};
    if (::poll(&p, 1, 20) > 0) break;
  }
}

void PtyTransport::Stop() {
  link_.SetInputDrain(nullptr);
  Wake(wake_);
  if (thread_.joinable()) thread_.join();
  ClosePair(wake_);
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
  slave_ = master_ = -1;
}

// ---- TCP line ------------------------------------------------------------------------

int TcpLineTransport::Start(int port) {
  listen_ = Listen(port);
  MakePipe(wake_);
  thread_ = std::thread([this] { Run(); });
  return PortOf(listen_);
}

void TcpLineTransport::Run() {
  TightTimers();
  for (;;) {
    pollfd p[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
    if (p[1].revents) return;
    if (!(p[0].revents & POLLIN)) continue;
    const int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0) continue;
    int one = 1;
    ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const bool stop = ServeLine(link_, c, wake_[0], nullptr);
    ::close(c);
    if (stop) return;
  }
}

void TcpLineTransport::Stop() {
  Wake(wake_);
  if (thread_.joinable()) thread_.join();
  ClosePair(wake_);
  if (listen_ >= 0) ::close(listen_);
  listen_ = -1;
}

// ---- control -------------------------------------------------------------------------

int ControlServer::Start(int port) {
  listen_ = Listen(port);
  MakePipe(wake_);
  thread_ = std::thread([this] { Run(); });
  return PortOf(listen_);
}

void ControlServer::Run() {
  for (;;) {
    pollfd p[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
    if (p[1].revents) return;
    if (!(p[0].revents & POLLIN)) continue;
    const int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    std::string input;
    bool open = true;
    while (open) {
      pollfd q[2] = {{c, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(q, 2, -1) < 0 && errno != EINTR) break;
      if (q[1].revents) {
        ::close(c);
        return;
      }
      char buffer[1024];
      const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      input.append(buffer, static_cast<size_t>(n));
      size_t eol;
      while ((eol = input.find('\n')) != std::string::npos) {
        std::string line = input.substr(0, eol);
        input.erase(0, eol + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (OnRequest) OnRequest(line);
        std::string reply;
        for (const std::string& l : RunControl(link_, line)) reply += l + "\n";
        if (::send(c, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) open = false;
      }
    }
    ::close(c);
  }
}

void ControlServer::Stop() {
  Wake(wake_);
  if (thread_.joinable()) thread_.join();
  ClosePair(wake_);
  if (listen_ >= 0) ::close(listen_);
  listen_ = -1;
}

}  // namespace fakereg
#endif
