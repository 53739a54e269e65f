#include "link/TCPDriver.h"

#include <charconv>
#include <cstdio>

#include "link/ComError.h"
#include "link/DriverError.h"
#include "link/PrinterFrame.h"
#include "link/untUtil.h"
#include "platform/Platform.h"
#include "platform/Text.h"

namespace vardo {

std::string EncodeHex(std::string_view bytes) { return HexString(bytes); }

std::optional<std::string> DecodeHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = str::HexDigitValue(text[i]);
    const int lo = str::HexDigitValue(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

std::optional<int32_t> DecodeInt(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::vector<std::string> SplitFields(std::string_view line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t blank = line.find(' ', start);
    if (blank == std::string_view::npos) {
      fields.emplace_back(line.substr(start));
      return fields;
    }
    fields.emplace_back(line.substr(start, blank - start));
    start = blank + 1;
  }
}

std::string HelloLine() {
  return "VARDO " + std::to_string(VardoProtocolVersion) + " " + VardoClassGuid;
}

std::string FailureLine(const std::string& text) { return "! " + EncodeHex(text); }

// ---- TSocketVardoServer ----------------------------------------------------------------

TSocketVardoServer::TSocketVardoServer(std::unique_ptr<platform::TcpConnection> connection,
                                       uint32_t callTimeoutMs)
    : connection_(std::move(connection)), callTimeoutMs_(callTimeoutMs) {}

TSocketVardoServer::~TSocketVardoServer() = default;

bool TSocketVardoServer::Connected() const { return connection_ && connection_->Connected(); }

void TSocketVardoServer::Close() {
  if (connection_) connection_->Close();
}

void TSocketVardoServer::BadReply(const std::string& what) {
  Close();
  throw EComError(kHrCallFailed, "Неверный ответ сервера: " + what);
}

std::vector<std::string> TSocketVardoServer::Call(const std::string& request, size_t fields,
                                                  uint32_t timeoutMs) {
  if (!Connected()) throw EComError(kHrCallFailed, "Нет соединения с сервером");
  std::string line;
  try {
    connection_->SendAll(request + "\r\n", timeoutMs);
    line = connection_->ReceiveLine(timeoutMs);
  } catch (const platform::SocketError& e) {
    Close();
    throw EComError(kHrCallFailed, std::string("Ошибка связи с сервером: ") + e.what());
  }
  std::vector<std::string> reply = SplitFields(line);
  if (reply.size() == 2 && reply[0] == "!") {
    // The server refused the call: the connection itself is still in step.
    const std::optional<std::string> text = DecodeHex(reply[1]);
    throw EComError(kHrFail, text ? *text : std::string("Ошибка сервера"));
  }
  if (reply.size() != fields) BadReply(line.substr(0, 64));
  return reply;
}

int32_t TSocketVardoServer::IntField(const std::vector<std::string>& reply, size_t index) {
  const std::optional<int32_t> value = DecodeInt(reply[index]);
  if (!value) BadReply(reply[index].substr(0, 64));
  return *value;
}

std::string TSocketVardoServer::HexField(const std::vector<std::string>& reply, size_t index) {
  std::optional<std::string> value = DecodeHex(reply[index]);
  if (!value) BadReply(reply[index].substr(0, 64));
  return *value;
}

void TSocketVardoServer::Hello() {
  std::vector<std::string> reply;
  try {
    reply = Call(HelloLine(), 1, callTimeoutMs_);
  } catch (const EComError& e) {
    // A listener that does not serve our class: as COM says of an unknown class.
    if (e.ErrorCode != kHrFail) throw;
    Close();
    throw EComError(kHrClassNotRegistered, e.what());
  }
  if (IntField(reply, 0) != 0) BadReply(reply[0]);
}

int32_t TSocketVardoServer::Connect(int32_t processId, const std::string& windowTitle,
                                    const std::string& computerName) {
  const auto reply = Call("Connect " + std::to_string(processId) + " " + EncodeHex(windowTitle) +
                              " " + EncodeHex(computerName),
                          1, callTimeoutMs_);
  return IntField(reply, 0);
}

int32_t TSocketVardoServer::OpenPort(int32_t comNumber, int32_t baudRate, int32_t byteTimeout) {
  const auto reply = Call("OpenPort " + std::to_string(comNumber) + " " + std::to_string(baudRate) +
                              " " + std::to_string(byteTimeout),
                          1, callTimeoutMs_);
  return IntField(reply, 0);
}

int32_t TSocketVardoServer::ClosePort() {
  return IntField(Call("ClosePort", 1, callTimeoutMs_), 0);
}

std::string TSocketVardoServer::SendData(int32_t& timeout, const std::string& frame,
                                         int32_t& error) {
  // The server waits up to the command's time-out for the register, and then answers.
  const uint32_t wait = callTimeoutMs_ + static_cast<uint32_t>(timeout > 0 ? timeout : 0);
  const auto reply = Call(
      "SendData " + std::to_string(timeout) + " " + EncodeHex(frame) + " " + std::to_string(error),
      3, wait);
  std::string answer = HexField(reply, 0);
  timeout = IntField(reply, 1);
  error = IntField(reply, 2);
  return answer;
}

int32_t TSocketVardoServer::LockPort(int32_t comNumber) {
  return IntField(Call("LockPort " + std::to_string(comNumber), 1, callTimeoutMs_), 0);
}

int32_t TSocketVardoServer::UnlockPort() {
  return IntField(Call("UnlockPort", 1, callTimeoutMs_), 0);
}

int32_t TSocketVardoServer::AdminUnlockPort(int32_t& comNumber) {
  const auto reply = Call("AdminUnlockPort " + std::to_string(comNumber), 2, callTimeoutMs_);
  const int32_t result = IntField(reply, 0);
  comNumber = IntField(reply, 1);
  return result;
}

int32_t TSocketVardoServer::AdminUnlockPorts() {
  return IntField(Call("AdminUnlockPorts", 1, callTimeoutMs_), 0);
}

int32_t TSocketVardoServer::OpenCheck(int32_t& comNumber, int32_t& password) {
  const auto reply = Call("OpenCheck " + std::to_string(comNumber) + " " + std::to_string(password),
                          3, callTimeoutMs_);
  const int32_t result = IntField(reply, 0);
  comNumber = IntField(reply, 1);
  password = IntField(reply, 2);
  return result;
}

int32_t TSocketVardoServer::CloseCheck(int32_t& comNumber) {
  const auto reply = Call("CloseCheck " + std::to_string(comNumber), 2, callTimeoutMs_);
  const int32_t result = IntField(reply, 0);
  comNumber = IntField(reply, 1);
  return result;
}

std::string TSocketVardoServer::GetComputerName() {
  return HexField(Call("GetComputerName", 1, callTimeoutMs_), 0);
}

std::string TSocketVardoServer::ServerVersion() {
  return HexField(Call("ServerVersion", 1, callTimeoutMs_), 0);
}

std::string TSocketVardoServer::ResultDescription() {
  return HexField(Call("ResultDescription", 1, callTimeoutMs_), 0);
}

}  // namespace vardo

// ---- TRemoteDriver ------------------------------------------------------------------------

TRemoteDriver::TRemoteDriver() = default;
TRemoteDriver::~TRemoteDriver() = default;

TLogger& TRemoteDriver::Logger() {
  if (!logger_) logger_ = std::make_unique<TLogger>(ClassName());
  return *logger_;
}

TVardoServer& TRemoteDriver::GetServer() {
  if (!Connected()) Connect();
  return OpenServer();
}

void TRemoteDriver::Check(int32_t code) {
  if (code == 0) return;
  const std::string text = GetServer().ResultDescription();
  throw EDriverError(code, text);
}

void TRemoteDriver::Connect() {
  TVardoServer& server = OpenServer();
  const int32_t result =
      server.Connect(static_cast<int32_t>(platform::CurrentProcessId()),
                     platform::ActiveWindowTitle(), platform::LocalComputerName());
  if (result != 0) {
    std::string text = server.ResultDescription();
    // A server that refused the client is not used for later calls: the next one asks again.
    Disconnect();
    throw EDriverError(result, text);
  }
  if (OnConnect) OnConnect();
}

void TRemoteDriver::OpenPort() { Check(GetServer().OpenPort(ComNumber, BaudRate, ByteTimeout)); }

void TRemoteDriver::ClosePort() {
  if (Connected()) GetServer().ClosePort();
}

void TRemoteDriver::SendCommand(int32_t timeoutMs, const std::string& frame) {
  Answer.clear();
  TLogger& logger = Logger();
  logger.LogWriteMasked(frame, PasswordMaskForFrame(frame));
  TVardoServer& server = GetServer();
  int32_t timeout = timeoutMs;
  int32_t error = 0;
  Answer = server.SendData(timeout, frame, error);
  logger.LogReadMasked(Answer, PasswordMaskForAnswer(frame, Answer));
  Check(error);
  TPrinterFrame::CheckAnswer(Answer);
}

void TRemoteDriver::LockPort() {
  Check(GetServer().LockPort(ComNumber));
  PortLocked = true;
}

void TRemoteDriver::UnlockPort() {
  Check(GetServer().UnlockPort());
  PortLocked = false;
}

void TRemoteDriver::AdminUnlockPort(int32_t comNumber) {
  int32_t com = comNumber;
  Check(GetServer().AdminUnlockPort(com));
  PortLocked = false;
}

void TRemoteDriver::AdminUnlockPorts() {
  Check(GetServer().AdminUnlockPorts());
  PortLocked = false;
}

void TRemoteDriver::OpenCheck(int32_t comNumber, int32_t password) {
  int32_t com = comNumber;
  int32_t pass = password;
  GetServer().OpenCheck(com, pass);
}

void TRemoteDriver::CloseCheck(int32_t comNumber) {
  int32_t com = comNumber;
  GetServer().CloseCheck(com);
}

std::string TRemoteDriver::GetServerVersion() {
  if (!Connected()) return "недоступна";
  return GetServer().ServerVersion();
}

std::string TRemoteDriver::GetServerComputerName() { return GetServer().GetComputerName(); }

// ---- TTCPDriver ---------------------------------------------------------------------------

TTCPDriver::TTCPDriver() = default;
TTCPDriver::~TTCPDriver() = default;

std::string TTCPDriver::ConnectionHost() const {
  if (UseIPAddress) return IPAddress;
  return ComputerName.empty() ? platform::LocalComputerName() : ComputerName;
}

TVardoServer& TTCPDriver::OpenServer() {
  if (server_ && server_->Connected()) return *server_;
  server_.reset();
  const std::string host = ConnectionHost();
  if (TCPPort < 1 || TCPPort > 65535)
    throw EComError(kHrServerUnavailable, "Неверный порт TCP: " + std::to_string(TCPPort));
  std::unique_ptr<platform::TcpConnection> connection;
  try {
    connection = platform::TcpConnect(host, static_cast<uint16_t>(TCPPort), ConnectTimeoutMs);
  } catch (const platform::SocketError& e) {
    throw EComError(kHrServerUnavailable,
                    "Сервер " + host + ":" + std::to_string(TCPPort) + " недоступен: " + e.what());
  }
  auto server = std::make_unique<vardo::TSocketVardoServer>(std::move(connection), CallTimeoutMs);
  server->Hello();
  server_ = std::move(server);
  return *server_;
}

bool TTCPDriver::Connected() { return server_ && server_->Connected(); }

void TTCPDriver::Disconnect() { server_.reset(); }

std::string TTCPDriver::GetDescription() {
  char buf[512];
  std::snprintf(buf, sizeof buf, "TCP:%s:%d ", IPAddress.c_str(), int(TCPPort));
  return buf + TPrinterDriver::GetDescription();
}

// ---- TDCOMDriver --------------------------------------------------------------------------

TDCOMDriver::TDCOMDriver() = default;

TDCOMDriver::~TDCOMDriver() {
  try {
    Disconnect();
  } catch (...) {
  }
}

TVardoServer& TDCOMDriver::OpenServer() {
  if (server_) return *server_;
  if (!ServerFactory) throw EComError(kHrClassNotRegistered, "Сервер не доступен");
  std::unique_ptr<TVardoServer> server = ServerFactory(ComputerName);
  if (!server) throw EComError(kHrClassNotRegistered, "Сервер не доступен");
  server_ = std::move(server);
  return *server_;
}

bool TDCOMDriver::Connected() { return server_ != nullptr; }

void TDCOMDriver::Disconnect() { server_.reset(); }

std::string TDCOMDriver::GetDescription() {
  char buf[512];
  std::snprintf(buf, sizeof buf, "DCOM:%s ", ComputerName.c_str());
  return buf + TPrinterDriver::GetDescription();
}
