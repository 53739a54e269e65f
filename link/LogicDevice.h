#pragma once
// Logical devices: named, numbered sets of connection settings, one of them active. The list
// lives in the current user's settings under "\SOFTWARE\Korvela\Tamok\Logical Devices": the
// value "Number" (the LDNumber last saved) and one subkey per device, "0", "1", ... by its
// position in the list when saved.
//
// TLogicDevices also holds the current record (LDName, LDNumber, ...) through which the
// automation properties read and write one device at a time: EnumLD / GetParamLD copy a
// device into it, SetParamLD / AddLD copy it back.
//
// Failures are raised as EDriverError: -9 "Неверное значение свойства %s." naming the
// property, E_UNKNOWN when the settings store refuses.
#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class SettingsStore;
class SettingsKey;
}  // namespace platform

class TLogicDevices;

// Values the 1C standard object keeps per device. They live in memory only: never written to
// the settings and never read from them.
struct TLDMemoryValues {
  int32_t UserPassword = 0;
  int32_t AdminPassword = 0;
  bool FiscalReceipt = false;
  bool ReturnReceipt = false;
  bool ReceiptOpen = false;
  std::array<float, 4> TaxRates{};  // percent, tax groups 1..4
  bool CloseSession = false;
  int32_t NonFiscalNumber = 0;
  std::string SerialNumber;
  int32_t LineWidth = 0;
  bool TaxesSynced = false;
  std::array<std::string, 2> PayNames;  // payment types 2 and 3
  bool PayNamesSynced = false;

  // The values of a new device.
  static TLDMemoryValues NewDevice(int32_t userPassword, int32_t adminPassword);
};

class TLogicDevice {
 public:
  // A device with the defaults, numbered with the smallest number the list does not use yet.
  // Created by TLogicDevices only, which keeps it.
  explicit TLogicDevice(TLogicDevices* owner, int32_t number);

  std::string Name;
  // The subkey the device was read from or last saved to; empty for a device never stored.
  std::string KeyPath;
  TLogicDevices* Owner;
  int32_t Number;
  int32_t TCPPort = 1002;
  std::string EscapeIP = "127.0.0.1";
  int32_t Timeout = 100;  // byte time-out, ms
  int32_t Baudrate = 1;   // index 0..6
  std::string IPAddress;
  int32_t ComNumber = 1;
  int32_t EscapePort = 1000;
  std::string ComputerName;
  bool UseIPAddress = false;
  int32_t EscapeTimeout = 1000;
  int32_t ConnectionType = 0;
  TLDMemoryValues Memory;

 private:
  friend class TLogicDevices;
  // The "Number" the subkey at KeyPath held when the device was read or written: a delete
  // removes the subkey only while it still holds this device.
  std::optional<int32_t> keyNumber_;
};

class TLogicDevices {
 public:
  static constexpr const char* KeyPath = "\\SOFTWARE\\Korvela\\Tamok\\Logical Devices";
  // More devices than this cannot be added.
  static constexpr int MaxCount = 256;

  // Over the current user's settings as they are at each call (tests swap them), or over a
  // store of the caller's, which must outlive the list.
  TLogicDevices();
  explicit TLogicDevices(platform::SettingsStore& store);
  ~TLogicDevices();
  TLogicDevices(const TLogicDevices&) = delete;
  TLogicDevices& operator=(const TLogicDevices&) = delete;

  // ---- the current record ----
  std::string LDName;
  int32_t LDIndex = 0;
  int32_t LDNumber = 0;
  std::string LDEscapeIP;
  int32_t LDTCPPort = 211;
  int32_t LDTimeout = 0;
  std::string LDIPAddress;
  int32_t LDBaudrate = 1;
  int32_t LDComNumber = 1;
  int32_t LDEscapePort = 0;
  std::string LDComputerName;
  bool LDUseIPAddress = false;
  int32_t ActiveLDNumber = 0;  // 0: none
  int32_t LDEscapeTimeout = 0;
  int32_t LDConnectionType = 0;
  TLDMemoryValues LDMemory;

  // The passwords a new device starts with (the register's factory passwords unless the
  // owner sets others).
  int32_t DefaultUserPassword = 30;
  int32_t DefaultAdminPassword = 30;

  // Replaces the list with the stored devices (at least one: a default device when none is
  // stored) and makes the stored LDNumber, or the first device, current and active. A failure
  // of the store is raised after the list has been made usable from what could be read.
  void Load();
  // Writes every device to the subkey of its position and removes every other subkey, so the
  // store holds exactly this list; then "Number" := LDNumber.
  void Save();

  int Count() const { return static_cast<int>(items_.size()); }
  TLogicDevice& Items(int index);
  const TLogicDevice& Items(int index) const;
  // The first device with the number, or nullptr.
  TLogicDevice* ItemByNumber(int32_t number);
  // Position of the first device with the number, or -1.
  int IndexOfNumber(int32_t number) const;
  // The smallest number >= 1 that no device has.
  int32_t GetFreeNumber() const;
  // Creates a device with the defaults at the end of the list (not sorted, not checked).
  TLogicDevice& Add();
  void Clear();

  // The operations of the current record; each raises -9 naming what is wrong.
  void EnumLD();
  void GetParamLD();
  void SetParamLD();
  void GetActiveLD();
  void AddLD();
  void DeleteLD();

  // The record's checks of SetParamLD and AddLD: speed 0..9, port 1..256, connection type
  // 0..4, TCP port 1..65535.
  void CheckRecord() const;
  void DeviceToRecord(const TLogicDevice& device);
  void RecordToDevice(TLogicDevice& device) const;

 private:
  platform::SettingsStore& Store() const;
  void Sort();
  void ReadDevice(platform::SettingsKey& key, const std::string& path, std::exception_ptr& failure);

  platform::SettingsStore* store_ = nullptr;
  std::vector<std::unique_ptr<TLogicDevice>> items_;
};
