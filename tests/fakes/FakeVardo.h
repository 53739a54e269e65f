#pragma once
// A stand-in for the fiscal-register server Vardo: one model shared by every client, a
// session (TVardoServer) per client, and a TCP front speaking the driver's socket protocol
// (link/TCPDriver.h). SendData relays the frame to an in-process fake register, unless an
// answer is scripted. Every call is logged as "<client> <Method> <args...>" (integers
// decimal, byte strings hex).
//
// Sessions: LockPort succeeds for the first client and gives -18 to the others until the
// holder unlocks, an administrative unlock frees it, or the holder's session ends.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes/FakeRegister.h"
#include "link/TCPDriver.h"
#include "platform/Platform.h"

namespace fakevardo {

class FakeVardo {
 public:
  // Without a register every SendData must be scripted (or gets error -1).
  explicit FakeVardo(fakereg::FakeRegister* reg = nullptr);

  // A new client session; it lives as long as the client's connection or object.
  std::unique_ptr<TVardoServer> NewSession();

  // The next `count` calls of the method answer with the code (SendData: the error it sets)
  // and ResultDescription gives the text.
  void ScriptResult(const std::string& method, int32_t code, const std::string& description,
                    int count = 1);
  // The next SendData returns these bytes as they are, without asking the register (with a
  // scripted SendData error too, when one is armed).
  void ScriptAnswer(const std::string& answer);

  std::string Version = "1.2.3.4";
  std::string Computer = "VARDOHOST";

  std::vector<std::string> Calls() const;
  // Just the method names, in order.
  std::vector<std::string> Methods() const;
  void ClearCalls();
  int LockHolder() const;
  int Sessions() const;

 private:
  class Session;
  friend class Session;

  struct Scripted {
    int32_t code;
    std::string description;
    int count;
  };
  // Takes one scripted result for the method, if any.
  bool TakeScripted(const std::string& method, int32_t& code, std::string& description);
  void Log(int client, const std::string& line);

  fakereg::FakeRegister* reg_;
  mutable std::mutex mutex_;
  std::map<std::string, Scripted> scripted_;
  std::deque<std::string> answers_;
  std::vector<std::string> calls_;
  int nextClient_ = 1;
  int lockHolder_ = 0;
  int sessions_ = 0;
};

// The socket protocol's server side over the model, on the loopback. Each connection runs on
// a thread of its own with a session of its own.
class FakeVardoTcpServer {
 public:
  explicit FakeVardoTcpServer(FakeVardo& model) : model_(model) {}
  ~FakeVardoTcpServer() { Stop(); }
  FakeVardoTcpServer(const FakeVardoTcpServer&) = delete;
  FakeVardoTcpServer& operator=(const FakeVardoTcpServer&) = delete;

  // Listens on 127.0.0.1:port (0: any free port); returns the port.
  uint16_t Start(uint16_t port = 0);
  // Ends the listener and every connection (as a killed server does).
  void Stop();
  uint16_t Port() const { return port_; }

  // One request line of a session, answered (the protocol's server side; public for tests).
  static std::string Handle(TVardoServer& session, const std::string& line);

 private:
  void AcceptLoop();
  void Serve(std::unique_ptr<platform::TcpConnection> connection);

  FakeVardo& model_;
  std::unique_ptr<platform::TcpListener> listener_;
  std::atomic<bool> stop_{false};
  uint16_t port_ = 0;
  std::thread acceptThread_;
  std::mutex threadsMutex_;
  std::vector<std::thread> threads_;
};

}  // namespace fakevardo
