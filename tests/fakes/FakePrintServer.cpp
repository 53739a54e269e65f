#include "fakes/FakePrintServer.h"

#include "fakes/FakeRegisterLink.h"
#include "link/untUtil.h"

namespace fakereg {

uint16_t FakePrintServer::Start(uint16_t port) {
  Stop();
  stop_ = false;
  listener_ = platform::TcpListen("127.0.0.1", port);
  const uint16_t bound = listener_->Port();
  thread_ = std::thread([this] { Run(); });
  return bound;
}

void FakePrintServer::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_) listener_->Close();
  listener_.reset();
}

std::vector<std::string> FakePrintServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void FakePrintServer::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

void FakePrintServer::ForceReply(std::vector<std::string> lines) {
  std::lock_guard<std::mutex> lock(mutex_);
  forced_.push_back(std::move(lines));
}

void FakePrintServer::DropAfterNextCommand() {
  std::lock_guard<std::mutex> lock(mutex_);
  dropAfterCommand_ = true;
}

void FakePrintServer::DropConnection() { dropNow_ = true; }

void FakePrintServer::Run() {
  while (!stop_) {
    std::unique_ptr<platform::TcpConnection> client;
    try {
      client = listener_->Accept(50);
    } catch (const std::exception&) {
      return;
    }
    if (!client) continue;
    ++connections_;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      session_ = false;
      portOpen_ = false;
    }
    dropNow_ = false;
    Serve(*client);
    client->Close();
  }
}

void FakePrintServer::Serve(platform::TcpConnection& client) {
  while (!stop_ && client.Connected()) {
    if (dropNow_) {
      dropNow_ = false;
      return;
    }
    std::string line;
    try {
      line = client.ReceiveLine(50, 1 << 20);
    } catch (const platform::SocketError& e) {
      if (e.ErrorKind == platform::SocketError::Kind::Timeout) continue;
      return;
    } catch (const std::exception&) {
      return;
    }
    bool drop = false;
    const std::vector<std::string> reply = Handle(line, drop);
    if (drop) return;
    std::string text;
    for (const std::string& l : reply) text += l + "\r\n";
    try {
      client.SendAll(text, 5000);
    } catch (const std::exception&) {
      return;
    }
  }
}

std::string FakePrintServer::RunBatch(const std::string& batch, bool& ok) {
  ok = true;
  std::string answer;
  size_t pos = 0;
  while (pos < batch.size()) {
    // 4 bytes of time-out, STX, length, data, check byte.
    if (batch.size() - pos < 6 || static_cast<uint8_t>(batch[pos + 4]) != 0x02) {
      ok = false;
      return {};
    }
    const size_t length = static_cast<uint8_t>(batch[pos + 5]);
    if (batch.size() - pos < 4 + 2 + length + 1 || length == 0) {
      ok = false;
      return {};
    }
    const std::string data = batch.substr(pos + 6, length);
    pos += 4 + 2 + length + 1;
    const std::string result = reg_.Execute(data);
    answer = FakeRegisterLink::BuildFrame(result);
    if (result.size() >= 2 && result[1] != 0) break;
  }
  return answer;
}

std::vector<std::string> FakePrintServer::Handle(const std::string& line, bool& drop) {
  drop = false;
  std::unique_lock<std::mutex> lock(mutex_);
  requests_.push_back(line);
  const size_t blank = line.find(' ');
  const std::string verb = line.substr(0, blank);
  const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
  if (!forced_.empty()) {
    std::vector<std::string> reply = std::move(forced_.front());
    forced_.pop_front();
    if (verb == "OPENSESSION") session_ = true;
    return reply;
  }
  if (verb == "OPENSESSION") {
    session_ = true;
    return {"300 OK"};
  }
  if (!session_) return {"399 No session"};
  if (verb == "OPENPORT") {
    portOpen_ = true;
    return {"300 OK"};
  }
  if (verb == "CLOSEPORT") {
    portOpen_ = false;
    return {"300 OK"};
  }
  if (verb == "COMMAND") {
    if (!portOpen_) return {"399 Port not open"};
    const bool dropAfter = dropAfterCommand_;
    dropAfterCommand_ = false;
    lock.unlock();
    bool ok = true;
    const std::string answer = RunBatch(HexToStr(rest), ok);
    if (dropAfter) {
      drop = true;
      return {};
    }
    if (!ok) return {"398 Bad batch"};
    return {"300 " + HexString(answer)};
  }
  if (verb == "LOCKPORT") return {lockHeld_ ? "282 Port locked" : "300 OK"};
  if (verb == "UNLOCKPORT" || verb == "ADMINUNLOCKPORT" || verb == "ADMINUNLOCKALL") return {"300 OK"};
  if (verb == "GETVERSION") return {"300 1.0.0 fake"};
  if (verb == "GETCOMPUTERNAME") return {"300 PRINTHOST"};
  if (verb == "GETPORTNAMES") return {"300-COM1", "300-COM2", "300 COM3"};
  return {"500 Unknown request"};
}

}  // namespace fakereg
