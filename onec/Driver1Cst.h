#pragma once
// TDriver1Cst: the work of the 1C standard fiscal-register object. It owns an engine of its
// own, keeps one logical device per register that 1C has connected (in memory only: the
// devices are never saved) and carries out each of the fifteen 1C methods as a fixed sequence
// of engine operations. No failure reaches the caller: a method that fails returns false, and
// GetLastError tells the code and the text.
//
// Portable: the settings array that 1C passes to Open and DeviceTest is reached through
// T1CValuesSource, which the COM layer implements over 1C's automation object.
#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "engine/EngineAssembly.h"
#include "engine/FiscalPrinter.h"
#include "link/untLogger.h"

// 1C's settings array ("МассивЗначений"): element i is read by its method Get(i), element 5
// (the serial number) is written back by Set(5, text). Each read converts the element to the
// type asked for and raises when there is no such element or it cannot be converted.
class T1CValuesSource {
 public:
  virtual ~T1CValuesSource() = default;
  virtual int32_t GetInteger(int index) = 0;
  virtual std::string GetText(int index) = 0;  // 1251
  virtual float GetFloat(int index) = 0;
  virtual bool GetBoolean(int index) = 0;
  virtual void SetText(int index, const std::string& text) = 0;
};

// The settings of one register as 1C gives them.
struct T1CValuesArray {
  int32_t Port = 0;
  int32_t Speed = 0;  // bit/s
  std::string UserPassword;
  std::string AdminPassword;
  int32_t Timeout = 0;  // ms
  std::array<float, 4> Taxes{};  // percent, tax groups 1..4
  bool CloseSession = false;
  bool EnableLog = false;
  std::string PayName1;
  std::string PayName2;
};

class TDriver1Cst {
 public:
  // The 1C object's own registry key: one integer per register, named by its serial number,
  // holding the number of its next non-fiscal document.
  static constexpr const char* Params1CKey = "\\SOFTWARE\\Korvela\\Tamok\\Params1C";
  static constexpr const char* DeviceName = "Устройство 1С";

  // The engine is assembled with the parts of the process (the COM server's, for the object
  // 1C creates): it reports to the cash-monitoring link and notifies the plug-ins as the
  // automation object's engine does. It has no owner: the plug-ins get 0 in its place.
  explicit TDriver1Cst(const TEngineParts& parts = {});
  ~TDriver1Cst();
  TDriver1Cst(const TDriver1Cst&) = delete;
  TDriver1Cst& operator=(const TDriver1Cst&) = delete;

  // The engine (tests give it their connection driver and clock).
  TFiscalPrinter& Engine() { return *engine_; }

  bool Open(T1CValuesSource& values, std::string& deviceId);
  bool DeviceTest(T1CValuesSource& values, std::string& additionalDescription);
  bool Close(const std::string& deviceId);
  // The engine's result code; the text "%.2Xh, %s" of the code and its description.
  int32_t GetLastError(std::string& errorDescription);
  // The module's file version, "%d.%d.%d.%d".
  std::string GetVersion();

  bool OpenCheck(const std::string& deviceId, bool isFiscalCheck, bool isReturnCheck,
                 bool cancelOpenedCheck, int32_t& checkNumber, int32_t& sessionNumber);
  bool PrintFiscalString(const std::string& deviceId, const std::string& name, double quantity,
                         double price, double amount, int32_t department, float tax);
  bool CloseCheck(const std::string& deviceId, double cash, double payByCard, double payByCredit);
  bool CancelCheck(const std::string& deviceId);
  bool CashInOutcome(const std::string& deviceId, double amount);
  bool PrintNonFiscalString(const std::string& deviceId, const std::string& textString);
  bool PrintXReport(const std::string& deviceId);
  bool PrintZReport(const std::string& deviceId);
  bool CheckPrintingStatus(const std::string& deviceId);
  bool ContinuePrinting(const std::string& deviceId);

  // "%.2Xh, %s": the code in at least two hexadecimal digits (eight for a negative code).
  static std::string ErrorText(int32_t code, const std::string& text);
  // The settings as the call log shows them, the two passwords masked; with the serial
  // number of element 5 when asked. "Не удалось получить параметры из ValuesArray" when the
  // array cannot be read.
  static std::string SettingsText(T1CValuesSource& values, bool withSerialNumber);
  // The settings array read into its fields; raises -8 when it cannot be read.
  static T1CValuesArray ReadValuesArray(T1CValuesSource& values);
  // The baud-rate index of a bit rate; raises -9 for a rate the register has no index for.
  static int32_t SpeedIndex(int32_t bitsPerSecond);
  // A decimal integer, whole text; raises -9 "Некорректное значение в свойстве <name>".
  static int32_t ParseInteger(const std::string& text, const std::string& name);
  // The register's tax group (1..4) of a rate in percent, 0 for no tax; raises -9.
  int32_t FindTaxNumber(float rate);

 private:
  // The common frame: true when every step succeeded; any failure becomes the engine's
  // result (after HandleError) and false.
  template <class F>
  bool Run(F&& steps) noexcept;
  void HandleError(const std::exception& e);
  // Runs an engine operation; a code other than 0 raises it with the engine's text.
  void Check(int32_t result);
  TLogger& Logger();

  void SelectDevice(const std::string& deviceId);
  void UseUserPassword();
  void UseAdminPassword();
  void WaitReady();
  // The current record filled from the settings for a new device.
  void FillRecord(const T1CValuesArray& values, bool withPayNames);
  void LoadNonFiscalNumber();
  void SaveNonFiscalNumber();
  void WriteSerialNumber(T1CValuesSource& values, const std::string& serialNumber);

  bool IsFiscalReceiptOpen();
  void RequireReceiptOpen();
  void RequireFiscalReceiptOpen();
  void RequireNoReceiptOpen();
  void SyncTaxRates();
  int32_t WriteTaxRates();
  void SyncPayNames();
  void PrintText(const std::string& text);
  void FinishNonFiscal();
  void CancelReceipt();
  bool PrintReport(const std::string& deviceId, bool withCleaning);

  std::unique_ptr<TFiscalPrinter> engine_;
  std::unique_ptr<TLogger> logger_;
  // The engine's Password holds the device's administrator password (else the user's).
  bool adminMode_ = false;
};
