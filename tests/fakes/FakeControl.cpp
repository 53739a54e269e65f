/*
 * Carries out text commands on a fake register's link and provides the TCP client that sends such
 * commands. RunControl splits a line into a verb and arguments, acts on the link or its register,
 * and returns data lines closed by "ok", or a single line starting with "error". ControlClient
 * sends a line and collects the reply up to one of those two endings, turning an error into an
 * exception. Connect has to succeed before Command is used, and bytes left after a reply wait in
 * pending_ for the next one.
 */
#include "fakes/FakeControl.h"

#include "platform/CodePage.h"
#include "fakes/FakeRegisterReceipts.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fakereg {

namespace {

// Base 0 lets the prefix choose the base: "16" and "0x10" both give 16, but "010" gives 8. The
// fallback serves only an empty string; trailing characters, as in "12ms", are an error.
int ToInt(const std::string& s, int fallback) {
  if (s.empty()) return fallback;
  try {
    size_t used = 0;
    const int v = std::stoi(s, &used, 0);
    if (used != s.size()) throw std::invalid_argument(s);
    return v;
  } catch (...) {
    // Malformed and out-of-range numbers, and the throw above, all end in this one message, which
    // RunControl passes on as its error line.
    throw std::runtime_error("bad number: " + s);
  }
}

}  // namespace

// Separators are dropped before the digits are paired, so "1 23 4" gives the bytes 12 34. On
// failure bytes is left empty; empty text succeeds with no bytes, which is why callers that need
// some check for that themselves.
bool ParseHex(const std::string& text, std::string& bytes) {
  bytes.clear();
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == ',' || c == ':') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    digits += c;
  }
  if (digits.size() % 2 != 0) return false;
  for (size_t i = 0; i < digits.size(); i += 2)
    bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  return true;
}

std::string ToHex(std::string_view bytes) {
  std::string s;
  for (char c : bytes) {
    char hex[4];
    // Without the cast a negative char would be sign-extended and print as FFFFFFFF instead of FF.
    // The buffer just fits a space, two digits and the terminator.
    std::snprintf(hex, sizeof hex, s.empty() ? "%02X" : " %02X", static_cast<uint8_t>(c));
    s += hex;
  }
  return s;
}

std::vector<std::string> RunControl(FakeRegisterLink& link, const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  std::vector<std::string> args;
  for (std::string a; in >> a;) args.push_back(a);
  // A missing argument takes the fallback, while a malformed one throws and becomes the error
  // reply.
  auto arg = [&](size_t i, int fallback) { return i < args.size() ? ToInt(args[i], fallback) : fallback; };
  std::vector<std::string> reply;
  try {
    if (verb == "ping") {
    } else if (verb == "reset") {
      link.TakeInPendingInput();
      link.Reset();
      link.Register().ClearRequests();
    } else if (verb == "clear") {
      link.TakeInPendingInput();
      link.ClearTranscript();
    } else if (verb == "silence") {
      // Only the single argument "off" ends the silence; a bare "silence" or any other argument
      // starts it.
      link.SetSilent(!(args.size() == 1 && args[0] == "off"));
    } else if (verb == "deaf") {
      // Milliseconds to nanoseconds. The cast comes first because 3000 ms is already 3,000,000,000
      // ns, more than a 32-bit int holds.
      link.Deafen(static_cast<Nanos>(arg(0, 0)) * 1'000'000);
    } else if (verb == "mute-enq") {
      link.MuteEnq(arg(0, 1));
    } else if (verb == "mute-frame") {
      link.MuteFrames(arg(0, 1));
    } else if (verb == "nak") {
      link.NakFrames(arg(0, 1));
    } else if (verb == "badcrc") {
      link.BadCheck(arg(0, 1));
    } else if (verb == "forget-on-nak") {
      link.ForgetOnNak(arg(0, 1));
    } else if (verb == "hold-stale") {
      link.HoldStale(arg(0, 1));
    } else if (verb == "lose-answer") {
      link.LoseAnswer(arg(0, 1));
    } else if (verb == "drop-answer") {
      link.DropAnswer(arg(0, 1));
    } else if (verb == "slow") {
      if (args.empty()) throw std::runtime_error("slow needs milliseconds");
      link.SlowAnswer(static_cast<Nanos>(arg(0, 0)) * 1'000'000, arg(1, 1));
    } else if (verb == "garbage") {
      std::string hex, bytes;
      // The arguments are joined first, so "01 FF" and "01FF" mean the same two bytes.
      for (const std::string& a : args) hex += a;
      if (!ParseHex(hex, bytes) || bytes.empty()) throw std::runtime_error("garbage needs hex bytes");
      link.Garbage(bytes);
    } else if (verb == "garbage-ack") {
      std::string hex, bytes;
      for (const std::string& a : args) hex += a;
      if (!ParseHex(hex, bytes) || bytes.empty()) throw std::runtime_error("garbage-ack needs hex bytes");
      link.GarbageBeforeAck(bytes);
    } else if (verb == "short") {
      link.ShortAnswer(arg(0, 1), arg(1, 2));
    } else if (verb == "error") {
      if (args.size() < 2) throw std::runtime_error("error needs CODE ERR");
      // CODE and ERR are read as hex even without a prefix, so "10" is 16 here; the optional third
      // argument goes through ToInt, where "10" is ten.
      link.Register().ForceError(static_cast<uint8_t>(std::stoi(args[0], nullptr, 16)),
                                 static_cast<uint8_t>(std::stoi(args[1], nullptr, 16)), arg(2, 1));
    } else if (verb == "baud") {
      if (args.size() == 1 && args[0] == "auto") {
        link.SetFollowSpeed(true);
      } else {
        link.SetFollowSpeed(false);
        link.SetBaudRate(arg(0, 0));
      }
    } else if (verb == "own-port") {
      const int port = arg(0, 0);
      // Checked before the narrowing cast, which would turn 256 into 0.
      if (port < 0 || port > 255) throw std::runtime_error("own-port needs 0..255");
      link.SetOwnPort(static_cast<uint8_t>(port));
    } else if (verb == "foreign") {
      link.ForeignAnswer(arg(0, 1));
    } else if (verb == "host-speed") {
      reply.push_back(std::to_string(link.HostSpeed()));
    } else if (verb == "speed") {
      reply.push_back(std::to_string(link.BaudRate()));
    } else if (verb == "describe") {
      // A device description of N letters: a long answer to FCh.
      std::lock_guard lock(link.Mutex());
      // The clamp keeps a negative count from becoming a huge size_t; 300 is cut to 249.
      link.Register().State.Description.assign(static_cast<size_t>(std::clamp(arg(0, 4), 0, 249)), 'D');
    } else if (verb == "transcript") {
      const bool times = !args.empty() && args[0] == "times";
      reply = FakeRegisterLink::FormatTranscript(link.Transcript(), times);
    } else if (verb == "tape") {
      // The paper tape in UTF-8, for the terminal of whoever asks.
      std::lock_guard lock(link.Mutex());
      for (const std::string& line : Receipts(link.Register()).Tape) reply.push_back(cp::Cp1251ToUtf8(line));
    } else if (verb == "requests") {
      for (const std::string& r : link.Register().Requests()) reply.push_back(ToHex(r));
    } else {
      return {"error unknown command: " + verb};
    }
  } catch (const std::exception& e) {
    // Lines gathered before the exception are discarded, so a failed command answers with the
    // error alone.
    return {std::string("error ") + e.what()};
  }
  reply.push_back("ok");
  return reply;
}

// ---- client ----------------------------------------------------------------------------

namespace {

#ifdef _WIN32
void CloseSocket(intptr_t s) { closesocket(static_cast<SOCKET>(s)); }
void StartSockets() {
  // A function-local static is initialised once, so WSAStartup runs a single time however many
  // clients connect.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}
int WaitReadable(intptr_t s, int ms) {
  WSAPOLLFD p{static_cast<SOCKET>(s), POLLRDNORM, 0};
  return WSAPoll(&p, 1, ms);
}
#else
void CloseSocket(intptr_t s) { ::close(static_cast<int>(s)); }
void StartSockets() {}
// Like its Windows twin, returns a positive value when there is something to read, 0 on timeout
// and a negative value on failure.
int WaitReadable(intptr_t s, int ms) {
  pollfd p{static_cast<int>(s), POLLIN, 0};
  return ::poll(&p, 1, ms);
}
#endif

}  // namespace

ControlClient::~ControlClient() {
  if (socket_ != -1) CloseSocket(socket_);
}

// Tries at least once, even with a zero timeout, and looks at the deadline only after a failed
// attempt. Each attempt uses a fresh socket, and socket_ is set only on success. The host must be
// a dotted IPv4 address, as inet_pton looks up no names.
void ControlClient::Connect(const std::string& host, int port, int timeoutMs) {
  StartSockets();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const intptr_t s = static_cast<intptr_t>(::socket(AF_INET, SOCK_STREAM, 0));
    if (s == -1) throw std::runtime_error("socket() failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      // Commands are short, so they go out at once instead of being held back to be merged with
      // later data.
      int one = 1;
      ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
      socket_ = s;
      return;
    }
    CloseSocket(s);
    if (std::chrono::steady_clock::now() >= deadline)
      throw std::runtime_error("cannot reach the control port " + host + ":" + std::to_string(port));
    // The fake register may still be starting: try again shortly.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::vector<std::string> ControlClient::Command(const std::string& line, int timeoutMs) {
  if (socket_ == -1) throw std::runtime_error("control client not connected");
  const std::string request = line + "\n";
  size_t sent = 0;
  // send may take only part of the request, so the rest is offered again from where it stopped.
  while (sent < request.size()) {
    const int n = ::send(socket_, request.data() + sent, static_cast<int>(request.size() - sent), 0);
    if (n <= 0) throw std::runtime_error("control connection lost");
    sent += static_cast<size_t>(n);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::vector<std::string> reply;
  for (;;) {
    size_t eol;
    // Complete lines are used up before waiting, since one receive may bring several lines or only
    // part of one. For "41\r\nok\n" the result is the single line "41".
    while ((eol = pending_.find('\n')) != std::string::npos) {
      std::string l = pending_.substr(0, eol);
      pending_.erase(0, eol + 1);
      if (!l.empty() && l.back() == '\r') l.pop_back();
      if (l == "ok") return reply;
      if (l.rfind("error", 0) == 0) throw std::runtime_error("fake register: " + l);
      reply.push_back(l);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The cast drops fractions, so less than a whole millisecond left already counts as expired.
    if (left.count() <= 0) throw std::runtime_error("no reply from the fake register to: " + line);
    const int rc = WaitReadable(socket_, static_cast<int>(left.count()));
    if (rc < 0) throw std::runtime_error("control connection failed");
    // A wait that timed out goes back to the deadline check, which then throws.
    if (rc == 0) continue;
    char buffer[4096];
    const int n = ::recv(socket_, buffer, sizeof buffer, 0);
    if (n <= 0) throw std::runtime_error("control connection closed");
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace fakereg
