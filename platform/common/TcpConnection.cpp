// The buffered reads every TCP connection shares: lines and whatever has come.
#include <chrono>

#include "platform/Platform.h"

namespace platform {

// Bytes that ReceiveLine left in pending_ go out first, without touching the socket, so a caller
// can read lines and then a body with nothing lost or reordered. The result may be shorter than
// maxBytes, and timeoutMs matters only when pending_ is empty.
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
  using Clock = std::chrono::steady_clock;
  // Fixed once for the whole line, so a peer that trickles bytes cannot stretch the wait: of 1000
  // ms, a first read that takes 700 leaves at most 300 for the next.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const size_t lf = pending_.find('\n');
    if (lf != std::string::npos) {
      std::string line = pending_.substr(0, lf);
      // Whatever follows the newline stays for the next call: "AB\r\nCD" returns "AB" and keeps
      // "CD".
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

}  // namespace platform
