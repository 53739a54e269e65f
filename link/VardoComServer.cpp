// The Vardo server object through COM: its methods called by name, as the server's clients
// have always called them (platform/ComClient.h does the calling).
//
// Frames are strings of bytes on both sides, and the server, on a Windows-1251 system, turns
// a BSTR into its bytes and back through its ANSI code page. So each byte crosses as its
// Windows-1251 character (C0h as U+0410, 88h as U+20AC, the unassigned 98h as U+0098), by the
// driver's own table whatever this process's code page is, and every byte value 00h..FFh
// arrives as it was sent.
#include <vector>

#include "link/ComError.h"
#include "link/DriverError.h"
#include "link/TCPDriver.h"
#include "platform/CodePage.h"
#include "platform/ComClient.h"

namespace {

using platform::DispatchArg;

// The bytes of an answer; a character that has no 1251 byte was never a register's answer.
std::string CharsToBytes(const std::u16string& chars) {
  std::string bytes = cp::Utf16ToCp1251(chars);
  if (cp::Cp1251ToUtf16(bytes) != chars) RaiseDriverError(E_NOHARDWARE);
  return bytes;
}

// A failed COM step as the server drivers report it.
[[noreturn]] void RaiseComError(const platform::ComError& e, const std::string& method = {}) {
  using Step = platform::ComError::Step;
  std::string message = e.what();
  switch (e.FailedStep) {
    case Step::Start:
    case Step::Call:
      break;
    case Step::Create:
      message = "Сервер Vardo не создан: " + message;
      break;
    case Step::Name:
      message = "Метод " + method + " сервера: " + message;
      break;
    case Step::Result:
      message = "Неверный результат сервера: " + message;
      break;
  }
  throw EComError(e.Code, message);
}

class ComVardoServer : public TVardoServer {
 public:
  explicit ComVardoServer(std::unique_ptr<platform::DispatchObject> object)
      : object_(std::move(object)) {}

  int32_t Connect(int32_t processId, const std::string& windowTitle,
                  const std::string& computerName) override {
    return Integer("Connect", {DispatchArg::Integer(processId), Text(windowTitle),
                               Text(computerName)});
  }
  int32_t OpenPort(int32_t comNumber, int32_t baudRate, int32_t byteTimeout) override {
    return Integer("OpenPort", {DispatchArg::Integer(comNumber), DispatchArg::Integer(baudRate),
                                DispatchArg::Integer(byteTimeout)});
  }
  int32_t ClosePort() override {
    Call("ClosePort", {});
    return 0;
  }
  std::string SendData(int32_t& timeout, const std::string& frame, int32_t& error) override {
    std::u16string answer;
    try {
      answer = object_->CallForText("SendData", {DispatchArg::IntegerRef(timeout), Text(frame),
                                                 DispatchArg::IntegerRef(error)});
    } catch (const platform::ComError& e) {
      RaiseComError(e, "SendData");
    }
    return CharsToBytes(answer);
  }
  int32_t LockPort(int32_t comNumber) override {
    return Integer("LockPort", {DispatchArg::Integer(comNumber)});
  }
  int32_t UnlockPort() override { return Integer("UnlockPort", {}); }
  int32_t AdminUnlockPort(int32_t& comNumber) override {
    return Integer("AdminUnlockPort", {DispatchArg::IntegerRef(comNumber)});
  }
  int32_t AdminUnlockPorts() override { return Integer("AdminUnlockPorts", {}); }
  int32_t OpenCheck(int32_t& comNumber, int32_t& password) override {
    Call("OpenCheck", {DispatchArg::IntegerRef(comNumber), DispatchArg::IntegerRef(password)});
    return 0;
  }
  int32_t CloseCheck(int32_t& comNumber) override {
    Call("CloseCheck", {DispatchArg::IntegerRef(comNumber)});
    return 0;
  }
  std::string GetComputerName() override { return TextResult("GetComputerName"); }
  std::string ServerVersion() override { return TextResult("ServerVersion"); }
  std::string ResultDescription() override { return TextResult("ResultDescription"); }

 private:
  static DispatchArg Text(const std::string& text) {
    return DispatchArg::Text(cp::Cp1251ToUtf16(text));
  }

  void Call(const std::string& method, const std::vector<DispatchArg>& args) {
    try {
      object_->Call(method, args);
    } catch (const platform::ComError& e) {
      RaiseComError(e, method);
    }
  }

  int32_t Integer(const std::string& method, const std::vector<DispatchArg>& args) {
    try {
      return object_->CallForInteger(method, args);
    } catch (const platform::ComError& e) {
      RaiseComError(e, method);
    }
  }

  std::string TextResult(const std::string& method) {
    try {
      return cp::Utf16ToCp1251(object_->CallForText(method, {}));
    } catch (const platform::ComError& e) {
      RaiseComError(e, method);
    }
  }

  std::unique_ptr<platform::DispatchObject> object_;
};

}  // namespace

std::unique_ptr<TVardoServer> CreateVardoComServer(const std::string& computerName) {
  try {
    return std::make_unique<ComVardoServer>(
        platform::CreateDispatchObject(VardoClassGuid, computerName));
  } catch (const platform::ComError& e) {
    RaiseComError(e);
  }
}
