#pragma once
// The cash-monitoring link as the rest of the driver sees it: settings, transport and the
// protocol of the register's port, driven by the two command hooks.
//
// The hooks are guarded: a failure inside the link (a port without settings, a failing
// query of a protocol) is reported through OnError, and the command and its result stay as
// they are. The lines the protocol made before it failed stay in its output and go out with
// the next flush. A failure that keeps coming back is reported at most once per
// ReportIntervalMs for each distinct message; the repeated line counts the repeats between.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "cashlink/CashParams.h"
#include "cashlink/CashPort.h"
#include "cashlink/CashProtocol.h"
#include "engine/CashLinkHook.h"

class TCashControl : public TCashLink {
 public:
  // The driver is not owned unless handed over in owned.
  explicit TCashControl(TCashDriver& driver, std::unique_ptr<TCashDriver> owned = nullptr);
  ~TCashControl() override;

  void BeforeCommand(uint8_t code) override;
  void AfterCommand(uint8_t code) override;

  // Load never raises (a damaged file is reported through OnError); Save raises.
  void LoadParams();
  void SaveParams();
  void Reset();

  void Open() override;
  void Close() override;

  bool GetEnabled() override { return FParams.Enabled; }
  void SetEnabled(bool value) override { FParams.Enabled = value; }
  std::string GetHost() override { return Common().Host; }
  void SetHost(const std::string& value) override { Common().Host = value; }
  std::string GetPort() override { return Common().Port; }
  void SetPort(const std::string& value) override { Common().Port = value; }
  bool GetUseTCP() override { return Common().NetProtocol == npTCP; }
  void SetUseTCP(bool value) override { Common().NetProtocol = value ? npTCP : npUDP; }
  int32_t GetProtocol() override { return Common().CashProtocol; }
  void SetProtocol(int32_t value) override {
    Common().CashProtocol = value == cpPOSControl ? cpPOSControl : cpCashControl;
  }
  int32_t GetHeaderLineCount() override { return Common().HeaderLineCount; }
  void SetHeaderLineCount(int32_t value) override { Common().HeaderLineCount = value; }
  bool GetUseTextAsWareName() override { return Common().UseTextAsWareName; }
  void SetUseTextAsWareName(bool value) override { Common().UseTextAsWareName = value; }
  int32_t GetWareNameLineNumber() override { return Common().WareNameLineNumber; }
  void SetWareNameLineNumber(int32_t value) override { Common().WareNameLineNumber = value; }

  TCashParams& Params() { return FParams; }
  TCashPort& Port() { return *FPort; }
  TCashProtocol& Protocol() { return *FProtocol; }

  // Where failures of the link are reported (the engine's log).
  std::function<void(const std::string&)> OnError;
  // Handed to every protocol object (tests set their own clock).
  std::function<TDateTime()> Clock;
  // Milliseconds on a monotonic clock for spacing repeated failure lines (tests set their own).
  std::function<int64_t()> ReportClockMs;
  static constexpr int64_t ReportIntervalMs = 60000;

 private:
  TCashParam& Common();
  void Hook(bool before, uint8_t code);
  void UpdateProtocol();
  void Flush();
  void Report(const std::string& message);

  TCashDriver& FDriver;
  std::unique_ptr<TCashDriver> FOwnedDriver;
  TCashParams FParams;
  std::unique_ptr<TCashPort> FPort;
  std::unique_ptr<TCashProtocol> FProtocol;
  struct TReported {
    int64_t loggedAt;
    int64_t repeats;  // since the last line
  };
  std::map<std::string, TReported> FReported;
};

class TFiscalPrinter;
// The link of an engine, reading and querying through it; its settings hooks are installed
// in the engine and the settings file is read.
std::unique_ptr<TCashControl> CreateEngineCashControl(TFiscalPrinter& engine);
// The factory of an engine's link (TEngineParts::CashLink): the engine makes its link with it
// on first use.
TCashLinkFactory EngineCashLinkFactory();
