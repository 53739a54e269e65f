#include "fakes/FakeVardo.h"

#include "platform/Platform.h"

namespace fakevardo {

using vardo::DecodeHex;
using vardo::DecodeInt;
using vardo::EncodeHex;

namespace {

std::string Frame(const std::string& data) {
  std::string frame(1, '\x02');
  frame += static_cast<char>(data.size() & 0xFF);
  frame += data;
  uint8_t lrc = 0;
  for (size_t i = 1; i < frame.size(); ++i) lrc ^= static_cast<uint8_t>(frame[i]);
  frame += static_cast<char>(lrc);
  return frame;
}

// The data field of a well-formed frame, or nothing.
bool FrameData(const std::string& frame, std::string& data) {
  if (frame.size() < 3 || frame[0] != '\x02') return false;
  if (static_cast<uint8_t>(frame[1]) != frame.size() - 3) return false;
  uint8_t lrc = 0;
  for (size_t i = 1; i + 1 < frame.size(); ++i) lrc ^= static_cast<uint8_t>(frame[i]);
  if (lrc != static_cast<uint8_t>(frame.back())) return false;
  data = frame.substr(2, frame.size() - 3);
  return true;
}

}  // namespace

class FakeVardo::Session : public TVardoServer {
 public:
  Session(FakeVardo& model, int client) : model_(model), client_(client) {}
  ~Session() override {
    std::lock_guard<std::mutex> lock(model_.mutex_);
    if (model_.lockHolder_ == client_) model_.lockHolder_ = 0;
    --model_.sessions_;
  }

  int32_t Connect(int32_t processId, const std::string& windowTitle,
                  const std::string& computerName) override {
    model_.Log(client_, "Connect " + std::to_string(processId) + " " + EncodeHex(windowTitle) +
                            " " + EncodeHex(computerName));
    return Result("Connect", 0, "");
  }
  int32_t OpenPort(int32_t comNumber, int32_t baudRate, int32_t byteTimeout) override {
    model_.Log(client_, "OpenPort " + std::to_string(comNumber) + " " + std::to_string(baudRate) +
                            " " + std::to_string(byteTimeout));
    return Result("OpenPort", 0, "");
  }
  int32_t ClosePort() override {
    model_.Log(client_, "ClosePort");
    return Result("ClosePort", 0, "");
  }
  std::string SendData(int32_t& timeout, const std::string& frame, int32_t& error) override {
    model_.Log(client_, "SendData " + std::to_string(timeout) + " " + EncodeHex(frame) + " " +
                            std::to_string(error));
    int32_t code = 0;
    std::string text;
    const bool failed = model_.TakeScripted("SendData", code, text);
    std::string answer;
    bool scripted = false;
    {
      std::lock_guard<std::mutex> lock(model_.mutex_);
      if (!model_.answers_.empty()) {
        answer = model_.answers_.front();
        model_.answers_.pop_front();
        scripted = true;
      }
    }
    // A scripted error comes with the scripted answer, if there is one, else with none.
    if (failed) {
      error = Result("SendData", code, text);
      return answer;
    }
    if (scripted) {
      error = Result("SendData", 0, "");
      return answer;
    }
    std::string data;
    if (!model_.reg_ || !FrameData(frame, data)) {
      error = Result("SendData", -1, "Нет связи");
      return {};
    }
    error = Result("SendData", 0, "");
    return Frame(model_.reg_->Execute(data));
  }
  int32_t LockPort(int32_t comNumber) override {
    model_.Log(client_, "LockPort " + std::to_string(comNumber));
    int32_t code = 0;
    std::string text;
    if (model_.TakeScripted("LockPort", code, text)) return Result("LockPort", code, text);
    std::lock_guard<std::mutex> lock(model_.mutex_);
    if (model_.lockHolder_ != 0 && model_.lockHolder_ != client_) {
      description_ = "Порт заблокирован другим приложением";
      return E_PORTLOCKED;
    }
    model_.lockHolder_ = client_;
    description_ = "Ошибок нет";
    return 0;
  }
  int32_t UnlockPort() override {
    model_.Log(client_, "UnlockPort");
    const int32_t code = Result("UnlockPort", 0, "");
    if (code == 0) {
      std::lock_guard<std::mutex> lock(model_.mutex_);
      if (model_.lockHolder_ == client_) model_.lockHolder_ = 0;
    }
    return code;
  }
  int32_t AdminUnlockPort(int32_t& comNumber) override {
    model_.Log(client_, "AdminUnlockPort " + std::to_string(comNumber));
    return AdminUnlock("AdminUnlockPort");
  }
  int32_t AdminUnlockPorts() override {
    model_.Log(client_, "AdminUnlockPorts");
    return AdminUnlock("AdminUnlockPorts");
  }
  int32_t OpenCheck(int32_t& comNumber, int32_t& password) override {
    model_.Log(client_, "OpenCheck " + std::to_string(comNumber) + " " + std::to_string(password));
    return Result("OpenCheck", 0, "");
  }
  int32_t CloseCheck(int32_t& comNumber) override {
    model_.Log(client_, "CloseCheck " + std::to_string(comNumber));
    return Result("CloseCheck", 0, "");
  }
  std::string GetComputerName() override {
    model_.Log(client_, "GetComputerName");
    return model_.Computer;
  }
  std::string ServerVersion() override {
    model_.Log(client_, "ServerVersion");
    return model_.Version;
  }
  std::string ResultDescription() override {
    model_.Log(client_, "ResultDescription");
    return description_;
  }

 private:
  // The scripted result when one is armed, else `code`; sets the description either way.
  int32_t Result(const std::string& method, int32_t code, const std::string& text) {
    int32_t scriptedCode = 0;
    std::string scriptedText;
    if (method != "SendData" && model_.TakeScripted(method, scriptedCode, scriptedText)) {
      code = scriptedCode;
      description_ = scriptedText;
      return code;
    }
    description_ = code == 0 ? std::string("Ошибок нет") : text;
    return code;
  }
  int32_t AdminUnlock(const std::string& method) {
    const int32_t code = Result(method, 0, "");
    if (code == 0) {
      std::lock_guard<std::mutex> lock(model_.mutex_);
      model_.lockHolder_ = 0;
    }
    return code;
  }

  FakeVardo& model_;
  int client_;
  std::string description_ = "Ошибок нет";
};

FakeVardo::FakeVardo(fakereg::FakeRegister* reg) : reg_(reg) {}

std::unique_ptr<TVardoServer> FakeVardo::NewSession() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++sessions_;
  return std::make_unique<Session>(*this, nextClient_++);
}

void FakeVardo::ScriptResult(const std::string& method, int32_t code,
                             const std::string& description, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  scripted_[method] = Scripted{code, description, count};
}

void FakeVardo::ScriptAnswer(const std::string& answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(answer);
}

bool FakeVardo::TakeScripted(const std::string& method, int32_t& code, std::string& description) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = scripted_.find(method);
  if (it == scripted_.end()) return false;
  code = it->second.code;
  description = it->second.description;
  if (--it->second.count <= 0) scripted_.erase(it);
  return true;
}

void FakeVardo::Log(int client, const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::to_string(client) + " " + line);
}

std::vector<std::string> FakeVardo::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<std::string> FakeVardo::Methods() const {
  std::vector<std::string> methods;
  for (const std::string& call : Calls()) {
    const auto fields = vardo::SplitFields(call);
    methods.push_back(fields.size() > 1 ? fields[1] : std::string());
  }
  return methods;
}

void FakeVardo::ClearCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

int FakeVardo::LockHolder() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lockHolder_;
}

int FakeVardo::Sessions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sessions_;
}

// ---- TCP front ------------------------------------------------------------------------------

std::string FakeVardoTcpServer::Handle(TVardoServer& s, const std::string& line) {
  const std::vector<std::string> f = vardo::SplitFields(line);
  const std::string& m = f[0];
  auto intAt = [&](size_t i) -> std::optional<int32_t> {
    return i < f.size() ? DecodeInt(f[i]) : std::nullopt;
  };
  auto hexAt = [&](size_t i) -> std::optional<std::string> {
    return i < f.size() ? DecodeHex(f[i]) : std::nullopt;
  };
  auto n = [](int32_t v) { return std::to_string(v); };
  const std::string bad = vardo::FailureLine("Неверный запрос: " + line.substr(0, 40));
  if (m == "Connect") {
    auto pid = intAt(1);
    auto title = hexAt(2);
    auto name = hexAt(3);
    if (f.size() != 4 || !pid || !title || !name) return bad;
    return n(s.Connect(*pid, *title, *name));
  }
  if (m == "OpenPort") {
    auto a = intAt(1), b = intAt(2), c = intAt(3);
    if (f.size() != 4 || !a || !b || !c) return bad;
    return n(s.OpenPort(*a, *b, *c));
  }
  if (m == "SendData") {
    auto timeout = intAt(1);
    auto frame = hexAt(2);
    auto error = intAt(3);
    if (f.size() != 4 || !timeout || !frame || !error) return bad;
    std::string answer = s.SendData(*timeout, *frame, *error);
    return EncodeHex(answer) + " " + n(*timeout) + " " + n(*error);
  }
  if (m == "LockPort") {
    auto com = intAt(1);
    if (f.size() != 2 || !com) return bad;
    return n(s.LockPort(*com));
  }
  if (m == "AdminUnlockPort" || m == "CloseCheck") {
    auto com = intAt(1);
    if (f.size() != 2 || !com) return bad;
    int32_t value = *com;
    const int32_t r = m == "CloseCheck" ? s.CloseCheck(value) : s.AdminUnlockPort(value);
    return n(r) + " " + n(value);
  }
  if (m == "OpenCheck") {
    auto com = intAt(1), pass = intAt(2);
    if (f.size() != 3 || !com || !pass) return bad;
    int32_t c = *com, p = *pass;
    const int32_t r = s.OpenCheck(c, p);
    return n(r) + " " + n(c) + " " + n(p);
  }
  if (f.size() != 1) return bad;
  if (m == "ClosePort") return n(s.ClosePort());
  if (m == "UnlockPort") return n(s.UnlockPort());
  if (m == "AdminUnlockPorts") return n(s.AdminUnlockPorts());
  if (m == "GetComputerName") return EncodeHex(s.GetComputerName());
  if (m == "ServerVersion") return EncodeHex(s.ServerVersion());
  if (m == "ResultDescription") return EncodeHex(s.ResultDescription());
  return vardo::FailureLine("Неизвестный метод " + m.substr(0, 40));
}

uint16_t FakeVardoTcpServer::Start(uint16_t port) {
  Stop();
  stop_ = false;
  listener_ = platform::TcpListen("127.0.0.1", port);
  port_ = listener_->Port();
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return port_;
}

void FakeVardoTcpServer::Stop() {
  stop_ = true;
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(threadsMutex_);
    threads.swap(threads_);
  }
  for (std::thread& t : threads) t.join();
  if (listener_) listener_->Close();
  listener_.reset();
}

void FakeVardoTcpServer::AcceptLoop() {
  while (!stop_) {
    std::unique_ptr<platform::TcpConnection> connection;
    try {
      connection = listener_->Accept(50);
    } catch (const platform::SocketError&) {
      return;
    }
    if (!connection) continue;
    std::lock_guard<std::mutex> lock(threadsMutex_);
    threads_.emplace_back([this, c = std::move(connection)]() mutable { Serve(std::move(c)); });
  }
}

void FakeVardoTcpServer::Serve(std::unique_ptr<platform::TcpConnection> connection) {
  std::unique_ptr<TVardoServer> session;
  bool greeted = false;
  while (!stop_) {
    std::string line;
    try {
      line = connection->ReceiveLine(50);
    } catch (const platform::SocketError& e) {
      if (e.ErrorKind == platform::SocketError::Kind::Timeout) continue;
      break;
    }
    std::string reply;
    if (!greeted) {
      if (line == vardo::HelloLine()) {
        greeted = true;
        session = model_.NewSession();
        reply = "0";
      } else {
        reply = vardo::FailureLine("Класс не зарегистрирован");
      }
    } else {
      reply = Handle(*session, line);
    }
    try {
      connection->SendAll(reply + "\r\n", 5000);
    } catch (const platform::SocketError&) {
      break;
    }
  }
  connection->Close();
}

}  // namespace fakevardo
