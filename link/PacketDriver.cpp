#include "link/PacketDriver.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "link/CommandCodes.h"
#include "link/DriverError.h"
#include "link/PrinterFrame.h"
#include "link/untLogger.h"
#include "link/untUtil.h"
#include "platform/Platform.h"
#include "platform/Text.h"

namespace {

class SocketPacketConnection : public TPacketConnection {
 public:
  bool Connected() const override { return socket_ && socket_->Connected(); }
  void Connect(const std::string& host, int32_t port, uint32_t timeoutMs) override {
    socket_.reset();
    if (port <= 0 || port > 65535) throw std::runtime_error("Неверный номер порта TCP: " + std::to_string(port));
    socket_ = platform::TcpConnect(host, static_cast<uint16_t>(port), timeoutMs);
  }
  void Disconnect() override { socket_.reset(); }
  void WriteLine(const std::string& line, uint32_t timeoutMs) override {
    if (!socket_) throw std::runtime_error("Нет соединения с сервером печати");
    socket_->SendAll(line, timeoutMs);
  }
  std::string ReadLine(uint32_t timeoutMs, size_t maxLength) override {
    if (!socket_) throw std::runtime_error("Нет соединения с сервером печати");
    return socket_->ReceiveLine(timeoutMs, maxLength);
  }

 private:
  std::unique_ptr<platform::TcpConnection> socket_;
};

uint32_t SaturatingAdd(uint32_t a, int64_t b) {
  const int64_t sum = static_cast<int64_t>(a) + std::max<int64_t>(0, b);
  return static_cast<uint32_t>(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max()));
}

// The answer a queued command gets at once: its own code, no error, a zero operator byte.
std::string QueuedAnswer(uint8_t code) {
  std::string data;
  data += static_cast<char>(code);
  data += '\0';
  data += '\0';
  return TPrinterFrame::Build(data);
}

// "80h".
std::string CodeText(uint8_t code) {
  char text[8];
  std::snprintf(text, sizeof text, "%.2Xh", code);
  return text;
}

}  // namespace

std::unique_ptr<TPacketConnection> CreateSocketPacketConnection() {
  return std::make_unique<SocketPacketConnection>();
}

TPacketDriver::TPacketDriver(std::unique_ptr<TPacketConnection> connection)
    : connection_(connection ? std::move(connection) : CreateSocketPacketConnection()) {}

TPacketDriver::~TPacketDriver() {
  // Disconnect sends what is queued and logs what did not go.
  try {
    Disconnect();
  } catch (...) {
  }
  try {
    connection_->Disconnect();
  } catch (...) {
  }
}

TLogger& TPacketDriver::Logger() {
  if (!logger_) logger_ = std::make_unique<TLogger>("TPacketDriver");
  return *logger_;
}

bool TPacketDriver::IsQueued(uint8_t code) {
  switch (code) {
    case CMD_PRINT_WIDE_STRING:
    case CMD_PRINT_STRING:
    case CMD_PRINT_DOCUMENT_TITLE:
    case CMD_FEED_DOCUMENT:
    case CMD_PRINT_STRING_WITH_FONT:
    case CMD_SALE:
    case CMD_BUY:
    case CMD_RETURN_SALE:
    case CMD_RETURN_BUY:
    case CMD_STORNO:
    case CMD_DISCOUNT:
    case CMD_CHARGE:
    case CMD_STORNO_DISCOUNT:
    case CMD_STORNO_CHARGE:
    case CMD_OPEN_CHECK:
    case CMD_LOAD_LINE_DATA:
    case CMD_DRAW:
    case CMD_PRINT_BARCODE:
    case CMD_DRAW_EX:
    case CMD_LOAD_LINE_DATA_EX:
      return true;
    default:
      return false;
  }
}

bool TPacketDriver::ParseReplyLine(const std::string& line, int32_t& code, bool& last, std::string& text) {
  if (line.size() < 3) return false;
  for (int i = 0; i < 3; ++i)
    if (line[i] < '0' || line[i] > '9') return false;
  code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
  if (line.size() == 3) {
    last = true;
    text.clear();
    return true;
  }
  if (line[3] != ' ' && line[3] != '-') return false;
  last = line[3] == ' ';
  text = line.substr(4);
  return true;
}

void TPacketDriver::ConnectionFailed(const std::exception& e) {
  try {
    connection_->Disconnect();
  } catch (...) {
  }
  PortOpened = false;
  if (const auto* driverError = dynamic_cast<const EDriverError*>(&e)) throw *driverError;
  RaiseError(E_UNKNOWN, e.what());
}

void TPacketDriver::ConnectionSetup() {
  if (connection_->Connected()) return;
  try {
    connection_->Connect(ComputerName, TCPPort, ConnectTimeout);
  } catch (const std::exception& e) {
    ConnectionFailed(e);
  }
  // The server forgets the port of a connection that ended.
  PortOpened = false;
  char head[64];
  std::snprintf(head, sizeof head, "OPENSESSION %u ", static_cast<unsigned>(platform::CurrentProcessId()));
  try {
    Request(head + GetLocalComputerName() + " " + HexString(GetActiveWindowTitle()));
  } catch (...) {
    // Without its session the connection is of no use; the next request starts again.
    connection_->Disconnect();
    throw;
  }
}

std::string TPacketDriver::Request(const std::string& line, uint32_t timeoutMs) {
  ConnectionSetup();
  if (timeoutMs == 0) timeoutMs = RequestTimeout;
  int32_t code = 0;
  std::string text;
  try {
    // Frames carry operator passwords, and answers may too: batches are logged by size only
    // (the protocol dump of the engine masks them where it shows frames).
    const bool batch = line.rfind("COMMAND ", 0) == 0;
    Logger().Debug(batch ? "-> COMMAND (" + std::to_string((line.size() - 8) / 2) + " bytes)" : "-> " + line);
    connection_->WriteLine(line + "\r\n", RequestTimeout);
    for (size_t n = 0;; ++n) {
      const std::string reply = connection_->ReadLine(timeoutMs, MaxLineLength);
      Logger().Debug(batch ? "<- " + reply.substr(0, 4) + "(" + std::to_string(reply.size()) + " characters)"
                           : "<- " + reply);
      bool last = false;
      std::string part;
      if (n >= MaxReplyLines || !ParseReplyLine(reply, code, last, part))
        throw std::runtime_error("Неверный ответ сервера печати");
      if (n > 0) text += "\r\n";
      text += str::TrimRight(part, str::kWhiteSpace);
      if (last) break;
    }
  } catch (const std::exception& e) {
    ConnectionFailed(e);
  }
  text.resize(str::TrimRight(text, str::kWhiteSpace).size());
  if (code != 300) RaiseError(code - 300, text);
  return text;
}

void TPacketDriver::Connect() { ConnectionSetup(); }

void TPacketDriver::FlushQueue() {
  if (Buffer.empty()) return;
  const std::string names = CommandNames(queuedCodes_, 0);
  try {
    // Connecting afresh if need be.
    Flush(false);
  } catch (const std::exception& e) {
    int32_t code = E_UNKNOWN;
    if (const auto* driverError = dynamic_cast<const EDriverError*>(&e)) code = driverError->Code;
    // A batch that went out is logged by the flush, its outcome unknown; these never left.
    if (!Buffer.empty())
      Logger().Error("Команды из очереди не отправлены серверу печати и не выполнены: " + names, &e);
    Buffer.clear();
    queuedCodes_.clear();
    queuedTimeout_ = 0;
    throw EDriverError(code, std::string(kQueueMayBeLost) + names + " (" + e.what() + ")");
  }
}

void TPacketDriver::Disconnect() {
  std::exception_ptr failure;
  try {
    FlushQueue();
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    if (connection_->Connected()) connection_->Disconnect();
  } catch (...) {
  }
  PortOpened = false;
  if (failure) std::rethrow_exception(failure);
}

void TPacketDriver::OpenPort() {
  portWanted_ = true;
  if (PortOpened) return;
  Request("OPENPORT " + std::to_string(ComNumber) + " " + std::to_string(BaudRate) + " " +
          std::to_string(ByteTimeout));
  PortOpened = true;
}

void TPacketDriver::ClosePort() {
  FlushQueue();
  PortOpened = false;
  portWanted_ = false;
  Request("CLOSEPORT");
}

void TPacketDriver::LockPort() { Request("LOCKPORT " + std::to_string(ComNumber)); }

void TPacketDriver::UnlockPort() { Request("UNLOCKPORT " + std::to_string(ComNumber)); }

// The server releases the lock of the port this driver works with; the argument is not used.
void TPacketDriver::AdminUnlockPort(int32_t /*comNumber*/) {
  Request("ADMINUNLOCKPORT " + std::to_string(ComNumber));
}

void TPacketDriver::AdminUnlockPorts() { Request("ADMINUNLOCKALL"); }

void TPacketDriver::SendCommand(int32_t timeoutMs, const std::string& frame) {
  // Checked before the item joins the queue, so a refused call never runs later.
  if (BufferingType != 0 && BufferingType != 1) throw std::runtime_error("Invalid buffering type");
  lastItem_ = Buffer.size();
  Buffer += LongToBin(static_cast<uint32_t>(timeoutMs));
  Buffer += frame;
  queuedTimeout_ = SaturatingAdd(queuedTimeout_, timeoutMs);
  const uint8_t code = TPrinterFrame::CommandCode(frame);
  queuedCodes_.push_back(code);
  if (BufferingType == 1 && IsQueued(code)) {
    Answer = QueuedAnswer(code);
    return;
  }
  Flush(true);
}

std::string TPacketDriver::CommandNames(const std::vector<uint8_t>& codes, size_t from) {
  std::string names;
  for (size_t i = from; i < codes.size(); ++i) {
    if (!names.empty()) names += "; ";
    names += CodeText(codes[i]);
    const std::string name = GetCommandName(codes[i]);
    if (!name.empty()) names += " " + name;
  }
  return names;
}

void TPacketDriver::LogUnknownOutcome(const std::string& what, const std::vector<uint8_t>& codes,
                                      size_t from) {
  try {
    Logger().Error(what + "; исход неизвестен, проверьте ФР: " + CommandNames(codes, from));
  } catch (...) {
  }
}

void TPacketDriver::Flush(bool forCaller) {
  if (Buffer.empty()) return;
  const std::string batch = Buffer;
  const std::vector<uint8_t> codes = queuedCodes_;
  const uint32_t timeout = SaturatingAdd(RequestTimeout, queuedTimeout_);
  try {
    ConnectionSetup();
    // A connection made afresh has no port open at the server.
    if (!PortOpened && portWanted_) OpenPort();
  } catch (...) {
    // Nothing of the batch went out. The command that asked for the flush fails, and its
    // caller hears so; the commands queued before it were reported as done and wait for the
    // next flush.
    if (forCaller && !codes.empty()) {
      Buffer.erase(lastItem_);
      const uint32_t t = static_cast<uint32_t>(BinToInt(batch, static_cast<int>(lastItem_) + 1, 4));
      queuedTimeout_ = queuedTimeout_ >= t ? queuedTimeout_ - t : 0;
      queuedCodes_.pop_back();
    }
    // Closing the port or the driver says itself what becomes of them.
    if (forCaller && !Buffer.empty())
      Logger().Error("Пакет команд не отправлен серверу печати; уйдут со следующей командой: " +
                     CommandNames(queuedCodes_, 0));
    throw;
  }
  // From here on the batch may run: none of it is ever sent again. Commands reported as done
  // whose outcome becomes unknown are logged; the caller hears of its own command's failure.
  const bool queuedToo = !forCaller || codes.size() > 1;
  Buffer.clear();
  queuedCodes_.clear();
  queuedTimeout_ = 0;
  if (forCaller) Answer.clear();

  // The batch answer is handed on as a register answer: it must be a whole, intact frame.
  std::string answer;
  TPrinterFrame::TAnswer fields;
  try {
    answer = HexToStr(Request("COMMAND " + HexString(batch), timeout));
    fields = TPrinterFrame::CheckAnswer(answer);
  } catch (const std::exception& e) {
    if (queuedToo)
      LogUnknownOutcome(std::string("Сервер печати не подтвердил пакет команд (") + e.what() + ")", codes, 0);
    throw;
  }
  const uint8_t code = fields.Code;
  const uint8_t error = fields.Error;
  const size_t last = codes.empty() ? 0 : codes.size() - 1;
  size_t first = codes.size();
  size_t sharing = 0;  // commands of the batch with the answer's code
  for (size_t i = 0; i < codes.size(); ++i) {
    if (codes[i] != code) continue;
    if (first == codes.size()) first = i;
    ++sharing;
  }
  if (sharing == 0 || (error == 0 && code != codes[last])) {
    // An answer of no command that is due: the batch went out of step.
    if (queuedToo)
      LogUnknownOutcome("Ответ сервера печати на команду " + CodeText(code) + " не относится к пакету", codes, 0);
    RaiseDriverError(E_NOHARDWARE);
  }
  if (error == 0 || (forCaller && first == last)) {
    // Every command ran (error 0), or the failing one is the caller's own: the answer of the
    // last command, which the caller decodes.
    if (forCaller) Answer = answer;
    return;
  }
  // A command reported as done failed, and the server stopped there.
  const std::string line = "Команда " + CodeText(code) + " из пакета завершилась с ошибкой " + CodeText(error) +
                           " (" + TPrinterError::GetErrorText(error) + ")";
  if (first == last)
    Logger().Error(line);
  else
    LogUnknownOutcome(line, codes, sharing > 1 ? first : first + 1);
  RaiseError(error, TPrinterError::GetErrorText(error));
}

std::string TPacketDriver::GetDescription() {
  return "PRINTSRV:" + ComputerName + " " + TPrinterDriver::GetDescription();
}

std::string TPacketDriver::GetServerVersion() { return Request("GETVERSION"); }

std::string TPacketDriver::GetServerComputerName() { return Request("GETCOMPUTERNAME"); }

std::string TPacketDriver::GetPortNames() {
  const std::string text = Request("GETPORTNAMES");
  std::string result;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    result += text.substr(pos, end - pos) + "\r\n";
    pos = end + 2;
  }
  return result;
}
