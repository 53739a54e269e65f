#pragma once
// A print server for tests, in both builds: it listens on the loopback, serves one client
// connection at a time on a thread of its own and relays the command frames of each COMMAND
// request to the in-process fake register. It logs every request line.
//
// Its side of the line protocol: replies "300 <text>" on success; an OPENSESSION must come
// first on every connection ("399 No session" otherwise), and a COMMAND needs an OPENPORT on
// the same connection ("399 Port not open"). A COMMAND runs its items in order and stops at
// the first answer with a non-zero error byte; the reply is the hex of that answer, or of the
// last one. LOCKPORT gives 282 while the port is held by another client (HoldLock).
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes/FakeRegister.h"
#include "platform/Platform.h"

namespace fakereg {

class FakePrintServer {
 public:
  explicit FakePrintServer(FakeRegister& reg) : reg_(reg) {}
  ~FakePrintServer() { Stop(); }
  FakePrintServer(const FakePrintServer&) = delete;
  FakePrintServer& operator=(const FakePrintServer&) = delete;

  // Listens on 127.0.0.1:port (0: any free port); returns the port.
  uint16_t Start(uint16_t port = 0);
  void Stop();

  // Every request line, in order, without its CR LF.
  std::vector<std::string> Requests() const;
  void ClearRequests();
  // Connections accepted so far.
  int Connections() const { return connections_; }

  // The next requests get these reply lines (whole lines, e.g. "302 Ошибка") instead of
  // their own, one reply per request.
  void ForceReply(std::vector<std::string> lines);
  // The next COMMAND runs, and then the connection closes without a reply.
  void DropAfterNextCommand();
  // Closes the client connection now (a server restart, as the client sees it).
  void DropConnection();
  // LOCKPORT answers 282 while on.
  void HoldLock(bool on) { lockHeld_ = on; }

  // Handles one request line (the same as over the socket); the reply lines.
  std::vector<std::string> Handle(const std::string& line, bool& drop);

 private:
  void Run();
  void Serve(platform::TcpConnection& client);
  std::string RunBatch(const std::string& batch, bool& ok);

  FakeRegister& reg_;
  std::unique_ptr<platform::TcpListener> listener_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> dropNow_{false};
  std::atomic<bool> lockHeld_{false};
  std::atomic<int> connections_{0};

  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::deque<std::vector<std::string>> forced_;
  bool dropAfterCommand_ = false;
  // Per connection.
  bool session_ = false;
  bool portOpen_ = false;
};

}  // namespace fakereg
