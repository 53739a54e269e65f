#pragma once
// Drivers for a register attached to the fiscal-register server Vardo on some computer. The
// server owns the serial port; the driver calls its methods (interface IVardo) by name:
// TTCPDriver over a socket connection of our own protocol, TDCOMDriver through COM.
//
// Both drivers reach the server through TVardoServer, one virtual call per server method,
// parameters in the server's order; by-reference parameters are C++ references. Texts are
// Windows-1251; frames and answers are byte strings.
//
// A server result of 0 is success. Any other result makes the driver ask ResultDescription
// and raise EDriverError with that code and text; PortLocked changes only after success.
// A failure of the call itself (server gone, connection lost, class not registered) raises
// EComError: the engine answers -16 and releases the driver, so the next command connects
// afresh.
//
// Frames in COM calls travel as BSTRs holding each byte as its Windows-1251 character, in both
// directions, as a server on a 1251 system converts its strings of bytes; an answer holding a
// character without a 1251 byte is refused (-1). Every answer is
// checked before anyone decodes it, by the rule of link/PrinterFrame.h that the print
// server's driver applies too: too short or a length byte other than the size less 3 gives
// -7 ("Неверная длина ответа"), no STX or a wrong check byte gives -1 ("Нет связи"), as a
// rejected answer on a serial line does.
//
// ---- The socket protocol (connection type 1) -------------------------------------------
// Lines of printable ASCII ending in CR LF, fields separated by one blank. Integers are
// decimal (optionally signed); texts and byte strings are upper-case hex pairs without
// separators (an empty one is an empty field). The client opens every connection with
//   VARDO 1 {6E0C43D1-5B8A-4F2E-9C47-3A1D2B8E7F10}
// (protocol version 1 and the server class GUID, VardoClassGuid); the server answers "0", or
// "! <hex text>" when it serves no such class. Then one request line per call, each answered
// by one reply line before the next is sent:
//   Connect <pid> <hex window title> <hex computer name>   -> <code>
//   OpenPort <com> <bit/s> <byte time-out ms>              -> <code>
//   ClosePort                                              -> <code> (ignored)
//   SendData <time-out ms> <hex frame> <error>             -> <hex answer> <time-out ms> <error>
//   LockPort <com>                                         -> <code>  (-18: held by another)
//   UnlockPort                                             -> <code>
//   AdminUnlockPort <com>                                  -> <code> <com>
//   AdminUnlockPorts                                       -> <code>
//   OpenCheck <com> <password>                             -> <code> <com> <password>
//   CloseCheck <com>                                       -> <code> <com>
//   GetComputerName                                        -> <hex text>
//   ServerVersion                                          -> <hex text>
//   ResultDescription                                      -> <hex text>
// The reply holds the method's result first (a code, or the text in hex), then the values of
// the by-reference parameters in their order. A reply "! <hex text>" means the server could
// not perform the call at all (unknown method, bad fields): a failed call (EComError), as is
// a reply of the wrong form, a closed connection or a deadline passed. The link is plain and
// unauthenticated; administrative unlocks are for the server to permit or refuse.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/PrinterDriver.h"
#include "link/untLogger.h"

namespace platform {
class TcpConnection;
}

// The server class identifier the driver and the server share (registry text form).
inline constexpr const char* VardoClassGuid = "{6E0C43D1-5B8A-4F2E-9C47-3A1D2B8E7F10}";
inline constexpr int32_t VardoProtocolVersion = 1;

// Result of LockPort while another client holds the port.
inline constexpr int32_t E_PORTLOCKED = -18;

// HRESULTs of failed server calls (as COM itself reports them).
inline constexpr uint32_t kHrServerUnavailable = 0x800706BAu;   // RPC_S_SERVER_UNAVAILABLE
inline constexpr uint32_t kHrCallFailed = 0x80010108u;          // RPC_E_DISCONNECTED
inline constexpr uint32_t kHrClassNotRegistered = 0x80040154u;  // REGDB_E_CLASSNOTREG
inline constexpr uint32_t kHrFail = 0x80004005u;                // E_FAIL

// One server object: the IVardo methods.
class TVardoServer {
 public:
  virtual ~TVardoServer() = default;
  virtual int32_t Connect(int32_t processId, const std::string& windowTitle,
                          const std::string& computerName) = 0;
  virtual int32_t OpenPort(int32_t comNumber, int32_t baudRate, int32_t byteTimeout) = 0;
  virtual int32_t ClosePort() = 0;
  virtual std::string SendData(int32_t& timeout, const std::string& frame, int32_t& error) = 0;
  virtual int32_t LockPort(int32_t comNumber) = 0;
  virtual int32_t UnlockPort() = 0;
  virtual int32_t AdminUnlockPort(int32_t& comNumber) = 0;
  virtual int32_t AdminUnlockPorts() = 0;
  virtual int32_t OpenCheck(int32_t& comNumber, int32_t& password) = 0;
  virtual int32_t CloseCheck(int32_t& comNumber) = 0;
  virtual std::string GetComputerName() = 0;
  virtual std::string ServerVersion() = 0;
  virtual std::string ResultDescription() = 0;
};

// The server object through COM: created on the named computer (remote activation), or on
// this one when the name is empty. Throws EComError; natively there is no COM and it always
// throws.
std::unique_ptr<TVardoServer> CreateVardoComServer(const std::string& computerName);

namespace vardo {

// Upper-case hex pairs (HexString).
std::string EncodeHex(std::string_view bytes);
// Strict: nullopt unless the text is whole pairs of hex digits.
std::optional<std::string> DecodeHex(std::string_view text);
// Strict decimal 32-bit integer.
std::optional<int32_t> DecodeInt(std::string_view text);
// Fields of a line split at every blank (so an empty hex field stays a field).
std::vector<std::string> SplitFields(std::string_view line);
// The opening line the client sends.
std::string HelloLine();
// A reply line meaning the call could not be performed.
std::string FailureLine(const std::string& text);

// TVardoServer over one socket connection of the protocol above. Every failure of the link
// raises EComError and closes the connection.
class TSocketVardoServer : public TVardoServer {
 public:
  TSocketVardoServer(std::unique_ptr<platform::TcpConnection> connection, uint32_t callTimeoutMs);
  ~TSocketVardoServer() override;

  // Sends the opening line and checks the answer.
  void Hello();
  bool Connected() const;
  void Close();

  int32_t Connect(int32_t processId, const std::string& windowTitle,
                  const std::string& computerName) override;
  int32_t OpenPort(int32_t comNumber, int32_t baudRate, int32_t byteTimeout) override;
  int32_t ClosePort() override;
  std::string SendData(int32_t& timeout, const std::string& frame, int32_t& error) override;
  int32_t LockPort(int32_t comNumber) override;
  int32_t UnlockPort() override;
  int32_t AdminUnlockPort(int32_t& comNumber) override;
  int32_t AdminUnlockPorts() override;
  int32_t OpenCheck(int32_t& comNumber, int32_t& password) override;
  int32_t CloseCheck(int32_t& comNumber) override;
  std::string GetComputerName() override;
  std::string ServerVersion() override;
  std::string ResultDescription() override;

 private:
  // One request line and its reply's fields (at least `fields` of them).
  std::vector<std::string> Call(const std::string& request, size_t fields, uint32_t timeoutMs);
  int32_t IntField(const std::vector<std::string>& reply, size_t index);
  std::string HexField(const std::vector<std::string>& reply, size_t index);
  [[noreturn]] void BadReply(const std::string& what);

  std::unique_ptr<platform::TcpConnection> connection_;
  uint32_t callTimeoutMs_;
};

}  // namespace vardo

// The driver interface over a Vardo server (connection types 1 and 2).
class TRemoteDriver : public TPrinterDriver {
 public:
  TRemoteDriver();
  ~TRemoteDriver() override;

  // Computer of the server; empty: this computer.
  std::string ComputerName;

  void LockPort() override;
  void Connect() override;
  void OpenPort() override;
  void ClosePort() override;
  void UnlockPort() override;
  void AdminUnlockPorts() override;
  std::string GetServerVersion() override;
  std::string GetServerComputerName() override;
  void CloseCheck(int32_t comNumber) override;
  void AdminUnlockPort(int32_t comNumber) override;
  void OpenCheck(int32_t comNumber, int32_t password) override;
  void SendCommand(int32_t timeoutMs, const std::string& frame) override;

  // The server object is reachable now.
  virtual bool Connected() = 0;
  // The server object; connects first when not connected.
  TVardoServer& GetServer();

  // Raises EDriverError(code, ResultDescription) for a non-zero result.
  void Check(int32_t code);

 protected:
  // Reaches the server object (step 1 of Connect); throws EComError.
  virtual TVardoServer& OpenServer() = 0;
  virtual const char* ClassName() const = 0;
  TLogger& Logger();

 private:
  std::unique_ptr<TLogger> logger_;
};

class TTCPDriver : public TRemoteDriver {
 public:
  TTCPDriver();
  ~TTCPDriver() override;

  int32_t TCPPort = 0;
  std::string IPAddress;
  bool UseIPAddress = false;
  // Deadlines of the link: opening the connection, and each call (SendData gets the command's
  // time-out on top).
  uint32_t ConnectTimeoutMs = 5000;
  uint32_t CallTimeoutMs = 10000;

  void Disconnect() override;
  bool Connected() override;
  std::string GetDescription() override;

  // Where the socket connection goes: IPAddress, or the host name (ComputerName, this
  // computer's name when empty).
  std::string ConnectionHost() const;

 protected:
  TVardoServer& OpenServer() override;
  const char* ClassName() const override { return "TTCPDriver"; }

 private:
  std::unique_ptr<vardo::TSocketVardoServer> server_;
};

class TDCOMDriver : public TRemoteDriver {
 public:
  TDCOMDriver();
  ~TDCOMDriver() override;

  void Disconnect() override;
  bool Connected() override;
  std::string GetDescription() override;

  // Tests put a server object of their own in place of COM activation.
  std::function<std::unique_ptr<TVardoServer>(const std::string& computerName)> ServerFactory =
      &CreateVardoComServer;

 protected:
  TVardoServer& OpenServer() override;
  const char* ClassName() const override { return "TDCOMDriver"; }

 private:
  std::unique_ptr<TVardoServer> server_;
};
