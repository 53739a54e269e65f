#pragma once
// The engine's view of the cash-monitoring link (TCashControl): the two hooks the engine calls
// around every command and the accessors behind the automation properties CashControl* and
// cc*. The link implements this interface; the engine creates it on first use through the
// factory it was assembled with (the link's own, EngineCashLinkFactory, in AssembleEngine),
// so the engine does not depend on the link's classes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TFiscalPrinter;

class TCashLink {
 public:
  virtual ~TCashLink() = default;
  // Before the frame is sent / after the answer has been examined, also after a failure.
  virtual void BeforeCommand(uint8_t code) = 0;
  virtual void AfterCommand(uint8_t code) = 0;

  virtual bool GetEnabled() = 0;
  virtual void SetEnabled(bool value) = 0;
  virtual std::string GetPort() = 0;
  virtual void SetPort(const std::string& value) = 0;
  virtual std::string GetHost() = 0;
  virtual void SetHost(const std::string& value) = 0;
  virtual bool GetUseTCP() = 0;
  virtual void SetUseTCP(bool value) = 0;
  // TCashControlProtocol: 0 cash control, 1 POS control.
  virtual int32_t GetProtocol() = 0;
  virtual void SetProtocol(int32_t value) = 0;
  virtual int32_t GetHeaderLineCount() = 0;
  virtual void SetHeaderLineCount(int32_t value) = 0;
  virtual bool GetUseTextAsWareName() = 0;
  virtual void SetUseTextAsWareName(bool value) = 0;
  virtual int32_t GetWareNameLineNumber() = 0;
  virtual void SetWareNameLineNumber(int32_t value) = 0;
  // Open and close the transport; Open may raise (EDriverError or another exception), which
  // becomes the result of CashControlOpen.
  virtual void Open() = 0;
  virtual void Close() = 0;
};

// Creates the link of an engine (given the engine, the link's automation owner).
using TCashLinkFactory = std::function<std::unique_ptr<TCashLink>(TFiscalPrinter& engine)>;
