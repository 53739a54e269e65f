// The cash link's UDP and TCP sender.
#include "cashlink/CashPort.h"

#include <chrono>
#include <stdexcept>

#include "platform/Platform.h"

TCashPort::TCashPort() = default;

void TCashPort::StartWorkerLocked() {
  // Only a TCP link needs the sender thread: a driver whose link is off or goes over UDP runs
  // no thread, and none is left starting or running when its program closes.
  if (!FThread.joinable()) FThread = std::thread([this] { Worker(); });
}

TCashPort::~TCashPort() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStop = true;
    ++FGeneration;
  }
  FWake.notify_all();
  // The thread's own waits all have deadlines, so this join ends.
  if (FThread.joinable()) FThread.join();
  FUdp.reset();
}

bool TCashPort::IsDottedAddress(const std::string& host) {
  int parts = 0;
  size_t i = 0;
  while (i <= host.size()) {
    size_t digits = 0;
    int value = 0;
    while (i < host.size() && host[i] >= '0' && host[i] <= '9' && digits < 4) {
      value = value * 10 + (host[i] - '0');
      ++digits;
      ++i;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    ++parts;
    if (i == host.size()) break;
    if (host[i] != '.') return false;
    ++i;
  }
  return parts == 4;
}

std::optional<uint16_t> TCashPort::ParsePort(const std::string& port, bool tcp) {
  if (!port.empty() && port.size() <= 5 &&
      port.find_first_not_of("0123456789") == std::string::npos) {
    const long value = std::stol(port);
    if (value >= 1 && value <= 65535) return uint16_t(value);
    return std::nullopt;
  }
  try {
    return platform::ServicePort(port, tcp);
  } catch (...) {
    return std::nullopt;
  }
}

void TCashPort::CloseLocked() {
  ++FGeneration;
  FWantConnect = false;
  FConnected = false;
  if (FUdp) {
    FUdp->Close();
    FUdp.reset();
  }
}

void TCashPort::Open() {
  std::unique_lock<std::mutex> lock(FMutex);
  if (!IsDottedAddress(FHost)) throw std::runtime_error("Неверный адрес: " + FHost);
  if (!ParsePort(FPort, FUseTCP)) throw std::runtime_error("Неверный порт: " + FPort);
  if (FUseTCP) {
    if (!FConnected) FWantConnect = true;
    StartWorkerLocked();
    lock.unlock();
    FWake.notify_all();
    return;
  }
  if (!FUdp) FUdp = platform::UdpOpen();
}

void TCashPort::Close() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    CloseLocked();
  }
  FWake.notify_all();
}

bool TCashPort::Connected() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FUseTCP && FConnected;
}

void TCashPort::Enqueue(const std::string& line) {
  if (FPending.size() >= MaxPendingLines) {
    FPending.pop_front();
    ++FDropped;
  }
  FPending.push_back(line);
}

void TCashPort::Send(const std::string& line) {
  try {
    std::unique_lock<std::mutex> lock(FMutex);
    if (FUseTCP) {
      // A port that names nothing loses the line; a host that cannot be reached keeps it.
      if (!ParsePort(FPort, true)) return;
      Enqueue(line);
      if (!FConnected) FWantConnect = true;
      StartWorkerLocked();
      lock.unlock();
      FWake.notify_all();
      return;
    }
    if (!IsDottedAddress(FHost)) return;
    const std::optional<uint16_t> port = ParsePort(FPort, false);
    if (!port) return;
    if (!FUdp) FUdp = platform::UdpOpen();
    FUdp->SendTo(FHost, *port, line);
  } catch (...) {
    // Undeliverable lines are lost without notice; the command goes on.
  }
}

void TCashPort::SetHost(const std::string& value) {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    if (value == FHost) return;
    FHost = value;
    CloseLocked();
  }
  FWake.notify_all();
}

void TCashPort::SetPort(const std::string& value) {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    if (value == FPort) return;
    FPort = value;
    CloseLocked();
  }
  FWake.notify_all();
}

void TCashPort::SetUseTCP(bool value) {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    if (value == FUseTCP) return;
    FUseTCP = value;
    CloseLocked();
  }
  FWake.notify_all();
}

std::string TCashPort::GetHost() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FHost;
}
std::string TCashPort::GetPort() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FPort;
}
bool TCashPort::GetUseTCP() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FUseTCP;
}
size_t TCashPort::PendingCount() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FPending.size();
}
bool TCashPort::SenderRunning() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FThread.joinable();
}

uint64_t TCashPort::DroppedLines() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FDropped;
}

void TCashPort::Worker() {
  std::unique_lock<std::mutex> lock(FMutex);
  for (;;) {
    FWake.wait(lock, [&] { return FStop || FWantConnect; });
    if (FStop) return;
    FWantConnect = false;
    if (!FUseTCP) continue;
    const uint64_t generation = FGeneration;
    const std::string host = FHost;
    const std::optional<uint16_t> port = ParsePort(FPort, true);
    if (!port || !IsDottedAddress(host)) continue;  // queued until the address is mended

    lock.unlock();
    std::unique_ptr<platform::TcpConnection> conn;
    try {
      conn = platform::TcpConnect(host, *port, ConnectTimeoutMs);
    } catch (...) {
      conn.reset();
    }
    lock.lock();
    if (!conn) continue;  // the next line starts another attempt
    if (FStop || generation != FGeneration) continue;
    FConnected = true;
    FWantConnect = false;

    // Connected: write the queue out, then wait for more. Before every write, and while
    // idle, what the peer sent is dropped and its close is noticed, so that a line is not
    // written into a connection the peer has already closed.
    auto peerAlive = [&] {
      lock.unlock();
      bool alive = true;
      try {
        conn->ReceiveSome(4096, 0);
      } catch (const platform::SocketError& e) {
        alive = e.ErrorKind == platform::SocketError::Kind::Timeout && conn->Connected();
      } catch (...) {
        alive = false;
      }
      lock.lock();
      return alive;
    };
    bool broken = false;
    while (!FStop && generation == FGeneration) {
      if (FPending.empty()) {
        FWake.wait_for(lock, std::chrono::milliseconds(200));
        if (FStop || generation != FGeneration) break;
        if (FPending.empty() && !peerAlive()) {
          broken = true;
          break;
        }
        continue;
      }
      if (!peerAlive()) {
        broken = true;
        break;
      }
      if (FStop || generation != FGeneration || FPending.empty()) continue;
      const std::string line = FPending.front();
      lock.unlock();
      bool written = false;
      try {
        conn->SendAll(line, SendTimeoutMs);
        written = true;
      } catch (...) {
        written = false;
      }
      lock.lock();
      if (!written) {
        broken = true;
        break;
      }
      // Close or an address change may have come meanwhile; the line went out all the same.
      if (!FPending.empty() && FPending.front() == line) FPending.pop_front();
    }
    // Lines still waiting after a lost connection start one new attempt at once; a failed
    // attempt waits for the next line.
    if (broken && generation == FGeneration && !FPending.empty()) FWantConnect = true;
    if (generation == FGeneration) FConnected = false;
    lock.unlock();
    conn.reset();
    lock.lock();
  }
}
