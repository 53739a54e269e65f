#pragma once
// Carries the lines of the cash-monitoring link to the monitoring system over UDP or TCP.
// Sending never waits for the monitoring system and never fails its caller.
//
// UDP: one datagram per line from an unconnected socket, opened by the first line.
// TCP: a sender thread of this port, started by the first TCP open or line, owns the connection. Lines are queued in order; a line
// sent while the port is not connected starts a connect attempt (one at a time, with a
// deadline), and once connected the thread writes the queue out, removing each line only
// after it was written. A failed write, a closed peer, a change of address or Close drops
// the connection and keeps the queue. The queue holds at most MaxPendingLines; beyond that
// the oldest lines go (DroppedLines counts them).
//
// The lines travel in the clear to whatever address is configured, and the monitoring system
// is not authenticated; nothing it sends back is interpreted (received bytes are dropped).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace platform {
class UdpSocket;
class TcpConnection;
}

class TCashPort {
 public:
  TCashPort();
  ~TCashPort();
  TCashPort(const TCashPort&) = delete;
  TCashPort& operator=(const TCashPort&) = delete;

  static constexpr size_t MaxPendingLines = 10000;
  static constexpr uint32_t ConnectTimeoutMs = 3000;
  static constexpr uint32_t SendTimeoutMs = 3000;

  // Raises std::runtime_error when the address cannot be used (host not a dotted IPv4
  // address, port neither a number nor a known service) or the UDP socket cannot be made.
  void Open();
  void Close();
  bool Connected() const;
  // The line goes out as it is (the caller appended CR LF). Never raises.
  void Send(const std::string& line);

  // A differing value closes the port; the queue stays.
  void SetHost(const std::string& value);
  void SetPort(const std::string& value);
  void SetUseTCP(bool value);
  std::string GetHost() const;
  std::string GetPort() const;
  bool GetUseTCP() const;

  size_t PendingCount() const;
  uint64_t DroppedLines() const;
  // The TCP sender thread runs (it is started by the first TCP use only).
  bool SenderRunning() const;

  // Dotted IPv4 only: no name lookup.
  static bool IsDottedAddress(const std::string& host);
  // A decimal port 1..65535 or a service name; nullopt otherwise.
  static std::optional<uint16_t> ParsePort(const std::string& port, bool tcp);

 private:
  void CloseLocked();
  void StartWorkerLocked();
  void Worker();
  void Enqueue(const std::string& line);

  mutable std::mutex FMutex;
  std::condition_variable FWake;
  std::string FHost;
  std::string FPort;
  bool FUseTCP = false;
  std::unique_ptr<platform::UdpSocket> FUdp;
  std::deque<std::string> FPending;
  uint64_t FDropped = 0;
  // TCP state, shared with the sender thread.
  bool FWantConnect = false;
  bool FConnected = false;
  uint64_t FGeneration = 0;  // bumped by every close or address change
  bool FStop = false;
  std::thread FThread;
};
