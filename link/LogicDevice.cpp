#include "link/LogicDevice.h"

#include <algorithm>
#include <stdexcept>

#include "link/DevicePorts.h"
#include "link/DriverError.h"
#include "link/untUtil.h"
#include "platform/Platform.h"

namespace {

// Value names inside a device's subkey.
constexpr const char* kName = "Name";
constexpr const char* kTCPPort = "TCPPort";
constexpr const char* kIPAddress = "IPAddress";
constexpr const char* kNumber = "Number";
constexpr const char* kTimeout = "Timeout";
constexpr const char* kBaudrate = "Baudrate";
constexpr const char* kComputerName = "ComputerName";
constexpr const char* kComNumber = "ComNumber";
constexpr const char* kConnectionType = "ConnectionType";
constexpr const char* kUseIPAddress = "UseIPAddress";
constexpr const char* kEscapeIP = "EscapeIP";
constexpr const char* kEscapePort = "EscapePort";
constexpr const char* kEscapeTimeout = "EscapeTimeout";

// The decimal number a subkey name stands for, when it is one as Save writes them ("0", "17";
// not "01", "+1" or "1a").
std::optional<int> PositionOfName(const std::string& name) {
  if (name.empty() || name.size() > 9) return std::nullopt;
  if (name.size() > 1 && name[0] == '0') return std::nullopt;
  int value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string SubkeyPath(const std::string& name) {
  return std::string(TLogicDevices::KeyPath) + "\\" + name;
}

// A store failure in the middle of a read or write: the engine reports it with its text.
[[noreturn]] void RaiseStoreError(const std::exception& e) {
  if (const auto* driverError = dynamic_cast<const EDriverError*>(&e)) throw *driverError;
  throw EDriverError(E_UNKNOWN, e.what());
}

[[noreturn]] void RaiseCannotOpen(const std::string& path) {
  throw EDriverError(E_UNKNOWN, "Не удалось открыть ключ реестра " + path);
}

// Deletes the subkey with everything below it; a subkey that stays is an error (one that
// someone else removed first is not).
void DeleteSubkey(platform::SettingsStore& store, const std::string& path) {
  if (!DeleteRegKeyTree(store, path) && store.KeyExists(path))
    throw EDriverError(E_UNKNOWN, "Не удалось удалить ключ реестра " + path);
}

}  // namespace

TLDMemoryValues TLDMemoryValues::NewDevice(int32_t userPassword, int32_t adminPassword) {
  TLDMemoryValues v;
  v.UserPassword = userPassword;
  v.AdminPassword = adminPassword;
  v.NonFiscalNumber = 1;
  v.LineWidth = 40;
  v.PayNames = {"ПЛАТ. КАРТОЙ", "КРЕДИТОМ"};
  return v;
}

TLogicDevice::TLogicDevice(TLogicDevices* owner, int32_t number)
    : Name("Устройство №" + std::to_string(number)),
      Owner(owner),
      Number(number),
      ComputerName(GetLocalComputerName()),
      Memory(TLDMemoryValues::NewDevice(owner ? owner->DefaultUserPassword : 30,
                                        owner ? owner->DefaultAdminPassword : 30)) {}

// ---- the list -------------------------------------------------------------------------------

TLogicDevices::TLogicDevices() = default;

TLogicDevices::TLogicDevices(platform::SettingsStore& store) : store_(&store) {}

TLogicDevices::~TLogicDevices() = default;

platform::SettingsStore& TLogicDevices::Store() const {
  return store_ ? *store_ : platform::CurrentUserSettings();
}

TLogicDevice& TLogicDevices::Items(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("TLogicDevices::Items");
  return *items_[static_cast<size_t>(index)];
}

const TLogicDevice& TLogicDevices::Items(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("TLogicDevices::Items");
  return *items_[static_cast<size_t>(index)];
}

int TLogicDevices::IndexOfNumber(int32_t number) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->Number == number) return static_cast<int>(i);
  return -1;
}

TLogicDevice* TLogicDevices::ItemByNumber(int32_t number) {
  const int i = IndexOfNumber(number);
  return i < 0 ? nullptr : items_[static_cast<size_t>(i)].get();
}

int32_t TLogicDevices::GetFreeNumber() const {
  // Among n devices one of the numbers 1..n+1 is always free.
  std::vector<bool> used(items_.size() + 2, false);
  for (const auto& d : items_)
    if (d->Number >= 1 && static_cast<size_t>(d->Number) < used.size()) used[d->Number] = true;
  for (size_t n = 1; n < used.size(); ++n)
    if (!used[n]) return static_cast<int32_t>(n);
  return static_cast<int32_t>(used.size());
}

TLogicDevice& TLogicDevices::Add() {
  items_.push_back(std::make_unique<TLogicDevice>(this, GetFreeNumber()));
  return *items_.back();
}

void TLogicDevices::Clear() { items_.clear(); }

void TLogicDevices::Sort() {
  std::stable_sort(items_.begin(), items_.end(),
                   [](const auto& a, const auto& b) { return a->Number < b->Number; });
}

// ---- current record -------------------------------------------------------------------------

void TLogicDevices::DeviceToRecord(const TLogicDevice& d) {
  LDName = d.Name;
  LDNumber = d.Number;
  LDTCPPort = d.TCPPort;
  LDEscapeIP = d.EscapeIP;
  LDTimeout = d.Timeout;
  LDBaudrate = d.Baudrate;
  LDIPAddress = d.IPAddress;
  LDComNumber = d.ComNumber;
  LDEscapePort = d.EscapePort;
  LDComputerName = d.ComputerName;
  LDUseIPAddress = d.UseIPAddress;
  LDEscapeTimeout = d.EscapeTimeout;
  LDConnectionType = d.ConnectionType;
  LDMemory = d.Memory;
}

void TLogicDevices::RecordToDevice(TLogicDevice& d) const {
  // The device keeps its Number, KeyPath and Owner.
  d.Name = LDName;
  d.TCPPort = LDTCPPort;
  d.EscapeIP = LDEscapeIP;
  d.Timeout = LDTimeout;
  d.Baudrate = LDBaudrate;
  d.IPAddress = LDIPAddress;
  d.ComNumber = LDComNumber;
  d.EscapePort = LDEscapePort;
  d.ComputerName = LDComputerName;
  d.UseIPAddress = LDUseIPAddress;
  d.EscapeTimeout = LDEscapeTimeout;
  d.ConnectionType = LDConnectionType;
  d.Memory = LDMemory;
}

void TLogicDevices::CheckRecord() const {
  // The register's own speed indexes, 0..9, as its exchange-parameter command takes them.
  if (LDBaudrate < 0 || LDBaudrate > 9) RaiseInvalidPropertyValue("LDBaudRate");
  // Every port the settings page offers and the device search tries (registers on USB
  // adapters often sit above COM32).
  if (LDComNumber < 1 || LDComNumber > TDevicePorts::MaxPortNumber)
    RaiseInvalidPropertyValue("LDComNumber");
  if (LDConnectionType < 0 || LDConnectionType > 4) RaiseInvalidPropertyValue("LDConnectionType");
  if (LDTCPPort < 1 || LDTCPPort > 65535) RaiseInvalidPropertyValue("LDTCPPort");
}

void TLogicDevices::EnumLD() {
  if (LDIndex < 0 || LDIndex >= Count()) RaiseInvalidPropertyValue("LDIndex");
  DeviceToRecord(*items_[static_cast<size_t>(LDIndex)]);
}

void TLogicDevices::GetParamLD() {
  const int i = IndexOfNumber(LDNumber);
  if (i < 0) RaiseInvalidPropertyValue("LDNumber");
  DeviceToRecord(*items_[static_cast<size_t>(i)]);
  LDIndex = i;
}

void TLogicDevices::SetParamLD() {
  const int i = IndexOfNumber(LDNumber);
  if (i < 0) RaiseInvalidPropertyValue("LDNumber");
  // The limit on the number of devices is for adding; a full list stays editable.
  CheckRecord();
  RecordToDevice(*items_[static_cast<size_t>(i)]);
}

void TLogicDevices::GetActiveLD() {
  const int i = IndexOfNumber(ActiveLDNumber);
  if (i < 0) RaiseInvalidPropertyValue("ActiveLDNumber");
  // The whole record follows the active device, so that a SetParamLD after it cannot write
  // the fields of the device shown before into the active one.
  DeviceToRecord(*items_[static_cast<size_t>(i)]);
  LDIndex = i;
}

void TLogicDevices::AddLD() {
  CheckRecord();
  if (Count() >= MaxCount)
    throw EDriverError(E_INVALIDPARAM, "Количество логических устройств не может быть больше 256.");
  TLogicDevice& device = Add();
  RecordToDevice(device);
  const TLogicDevice* added = &device;
  Sort();
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == added) LDIndex = static_cast<int32_t>(i);
  LDNumber = added->Number;
}

void TLogicDevices::DeleteLD() {
  const int i = IndexOfNumber(LDNumber);
  if (i < 0) RaiseInvalidPropertyValue("LDNumber");
  TLogicDevice& device = *items_[static_cast<size_t>(i)];
  if (device.Number == ActiveLDNumber) ActiveLDNumber = 0;
  if (!device.KeyPath.empty()) {
    platform::SettingsStore& store = Store();
    try {
      // Another list (another program) may have saved its own devices since this one was
      // read; a subkey that holds another device now is left alone.
      bool ours = false;
      if (const std::unique_ptr<platform::SettingsKey> key = store.OpenKey(device.KeyPath, false))
        ours = key->ReadInteger(kNumber) == device.keyNumber_;
      if (ours) DeleteSubkey(store, device.KeyPath);
    } catch (const std::exception& e) {
      RaiseStoreError(e);
    }
  }
  items_.erase(items_.begin() + i);
  if (LDIndex < 0 || LDIndex >= Count()) {
    LDIndex = Count() - 1;
    if (LDIndex >= 0) DeviceToRecord(*items_[static_cast<size_t>(LDIndex)]);
  }
}

// ---- the store ------------------------------------------------------------------------------

void TLogicDevices::ReadDevice(platform::SettingsKey& key, const std::string& path,
                               std::exception_ptr& failure) {
  TLogicDevice& d = Add();
  d.KeyPath = path;
  // Each value on its own: one that is missing, of another kind or cannot be read leaves the
  // device's default, and the others are still read.
  auto guarded = [&](auto&& read) {
    try {
      read();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  };
  auto readInt = [&](const char* name, int32_t& field) {
    guarded([&] {
      if (const auto v = key.ReadInteger(name)) field = *v;
    });
  };
  auto readText = [&](const char* name, std::string& field) {
    guarded([&] {
      if (const auto v = key.ReadString(name)) field = *v;
    });
  };
  readText(kName, d.Name);
  readInt(kTCPPort, d.TCPPort);
  readText(kEscapeIP, d.EscapeIP);
  readInt(kTimeout, d.Timeout);
  readInt(kBaudrate, d.Baudrate);
  readText(kIPAddress, d.IPAddress);
  readInt(kComNumber, d.ComNumber);
  readInt(kEscapePort, d.EscapePort);
  readText(kComputerName, d.ComputerName);
  guarded([&] {
    if (const auto v = key.ReadInteger(kUseIPAddress)) d.UseIPAddress = *v != 0;
  });
  readInt(kEscapeTimeout, d.EscapeTimeout);
  readInt(kConnectionType, d.ConnectionType);
  // A number another device already has (or none a device can have) keeps the fresh one.
  guarded([&] {
    d.keyNumber_ = key.ReadInteger(kNumber);
    if (d.keyNumber_ && *d.keyNumber_ >= 1) {
      const int holder = IndexOfNumber(*d.keyNumber_);
      if (holder < 0 || items_[static_cast<size_t>(holder)].get() == &d) d.Number = *d.keyNumber_;
    }
  });
}

void TLogicDevices::Load() {
  Clear();
  LDNumber = 0;
  std::exception_ptr failure;
  auto remember = [&] {
    if (!failure) failure = std::current_exception();
  };
  try {
    platform::SettingsStore& store = Store();
    if (const std::unique_ptr<platform::SettingsKey> key = store.OpenKey(KeyPath, false)) {
      std::vector<std::string> names = key->GetKeyNames();
      // The positions Save wrote in their own order ("2" before "10"), other names after them
      // as the store lists them: of two subkeys with the same number the one saved first
      // keeps it.
      std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const auto pa = PositionOfName(a), pb = PositionOfName(b);
        if (pa && pb) return *pa < *pb;
        return pa.has_value() && !pb.has_value();
      });
      for (const std::string& name : names) {
        try {
          const std::string path = SubkeyPath(name);
          if (const std::unique_ptr<platform::SettingsKey> sub = store.OpenKey(path, false))
            ReadDevice(*sub, path, failure);
        } catch (...) {
          remember();
        }
      }
      try {
        if (const auto n = key->ReadInteger(kNumber)) LDNumber = *n;
      } catch (...) {
        remember();
      }
    }
  } catch (...) {
    remember();
  }

  if (items_.empty()) {
    LDNumber = Add().Number;
    LDIndex = 0;
  } else {
    Sort();
    const int i = IndexOfNumber(LDNumber);
    if (i >= 0) {
      LDIndex = i;
    } else {
      LDIndex = 0;
      LDNumber = items_.front()->Number;
    }
  }
  DeviceToRecord(*items_[static_cast<size_t>(LDIndex)]);
  ActiveLDNumber = LDNumber;
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      RaiseStoreError(e);
    }
  }
}

void TLogicDevices::Save() {
  platform::SettingsStore& store = Store();
  try {
    const std::unique_ptr<platform::SettingsKey> key = store.OpenKey(KeyPath, true);
    if (!key) RaiseCannotOpen(KeyPath);
    for (size_t i = 0; i < items_.size(); ++i) {
      TLogicDevice& d = *items_[i];
      const std::string path = SubkeyPath(std::to_string(i));
      const std::unique_ptr<platform::SettingsKey> sub = store.OpenKey(path, true);
      if (!sub) RaiseCannotOpen(path);
      sub->WriteString(kName, d.Name);
      sub->WriteInteger(kTCPPort, d.TCPPort);
      sub->WriteString(kIPAddress, d.IPAddress);
      sub->WriteInteger(kNumber, d.Number);
      sub->WriteInteger(kTimeout, d.Timeout);
      sub->WriteInteger(kBaudrate, d.Baudrate);
      sub->WriteString(kComputerName, d.ComputerName);
      sub->WriteInteger(kComNumber, d.ComNumber);
      sub->WriteInteger(kConnectionType, d.ConnectionType);
      sub->WriteInteger(kUseIPAddress, d.UseIPAddress ? 1 : 0);
      sub->WriteString(kEscapeIP, d.EscapeIP);
      sub->WriteInteger(kEscapePort, d.EscapePort);
      sub->WriteInteger(kEscapeTimeout, d.EscapeTimeout);
      d.KeyPath = path;
      d.keyNumber_ = d.Number;
    }
    // Subkeys beyond the list (devices deleted since, or left by others) would come back as
    // devices at the next Load.
    const int count = Count();
    for (const std::string& name : key->GetKeyNames()) {
      const auto position = PositionOfName(name);
      if (!position || *position >= count) DeleteSubkey(store, SubkeyPath(name));
    }
    key->WriteInteger(kNumber, LDNumber);
  } catch (const std::exception& e) {
    RaiseStoreError(e);
  }
}
