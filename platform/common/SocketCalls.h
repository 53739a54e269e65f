#pragma once
// The system calls under the sockets of Platform.h. The connections, listeners and datagram
// sockets themselves, with their deadlines and their rules for failures, are written once
// (platform/common/Sockets.cpp); each platform supplies only these calls (platform/posix,
// platform/win32: BSD sockets and Winsock). Sockets are non-blocking where a call could
// otherwise wait past its deadline.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace platform::net {

using Clock = std::chrono::steady_clock;

// A descriptor (natively) or a SOCKET; kNoSocket for none.
using Socket = intptr_t;
inline constexpr Socket kNoSocket = -1;

enum class Kind { Stream, Datagram };

// An address with its port as the system holds it, and the socket it wants.
struct Address {
  Kind kind = Kind::Stream;
  int family = 0;
  int type = 0;
  int protocol = 0;
  std::array<unsigned char, 128> bytes{};
  size_t size = 0;
};

// What one call on a socket came to. Reset: the peer reset the connection (where the system
// tells it apart); Ignored: a datagram call failed for a reason that says nothing about the
// next datagram (an ICMP answer to an earlier one), so it is tried again.
struct Result {
  enum class Outcome { Done, WouldBlock, Interrupted, Ignored, Reset, Failed };
  Outcome outcome = Outcome::Done;
  size_t bytes = 0;
  uint32_t code = 0;  // the system's error code of a failure
};

// Throws SocketError Failed: the operation and the system's text of the code.
[[noreturn]] void Fail(const std::string& what, uint32_t code);
// Throws SocketError Timeout for the operation.
[[noreturn]] void Timeout(const std::string& what);

// ---- Supplied by each platform ------------------------------------------------------------

// Starts the socket library of the process once (Winsock); nothing natively.
void Start();
// The stream addresses of a host name or dotted address; empty when none, error then holds
// the resolver's code.
std::vector<Address> ResolveStream(const std::string& host, uint16_t port, uint32_t& error);
// A dotted IPv4 address; nullopt when the text is none. On Windows a datagram address is read
// as the system's inet_addr reads it (its shorter dotted forms too).
std::optional<Address> IPv4Address(const std::string& text, uint16_t port, Kind kind);
// A new socket for the address (close-on-exec natively where the driver always asked for
// it); kNoSocket when the system refuses, error then holds its code.
Socket OpenSocket(const Address& address, uint32_t& error);
void CloseSocket(Socket s);
// Throws Failed.
void SetNonBlocking(Socket s);
void SetNoDelay(Socket s);
void SetReuseAddress(Socket s);
// The code of a connection the peer refused (a connection that failed without a code).
uint32_t RefusedCode();

// Connected, WouldBlock (in progress), or Failed.
Result StartConnect(Socket s, const Address& address);
// Waits for a connection in progress: nullopt when the deadline passed first, else 0 for a
// connection made or the system's code of its failure. Throws Failed when the wait fails.
std::optional<uint32_t> FinishConnect(Socket s, Clock::time_point deadline);
// Binds to the address (and listens, for a stream); false with the code when refused.
bool Bind(Socket s, const Address& address, uint32_t& error);
uint16_t LocalPort(Socket s);

// Done with the accepted socket in accepted, WouldBlock, Interrupted (a connection that went
// before it was taken: try again), or Failed. The accepted socket is close-on-exec natively.
Result Accept(Socket listener, Socket& accepted);
// Done with the bytes moved (0 received: the peer's end), or another outcome.
Result Send(Socket s, const char* data, size_t size);
Result Receive(Socket s, char* buffer, size_t size);
Result SendTo(Socket s, const Address& to, const char* data, size_t size);
Result ReceiveDatagram(Socket s, char* buffer, size_t size);
// Waits until the socket can be read (or written) or the deadline passes: false on time-out.
// Throws Failed when the wait itself fails.
bool Wait(Socket s, bool write, Clock::time_point deadline);

// The port of a service name from the system's services list.
std::optional<uint16_t> LookUpService(const std::string& name, bool tcp);

}  // namespace platform::net
