#include "link/DevicePorts.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "platform/Platform.h"

namespace {

constexpr const char* kSerialCommKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

// The number in a device name such as "COM3": everything from the fourth character on.
std::optional<int32_t> PortNumber(const std::string& name) {
  if (name.size() <= 3) return std::nullopt;
  const char* first = name.data() + 3;
  const char* last = name.data() + name.size();
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last) return std::nullopt;
  return value;
}

}  // namespace

void TDevicePorts::GetPortNames(TDevicePortList& list) {
  list.clear();
  for (int32_t i = 1; i <= MaxPortNumber; ++i) list.push_back({"COM " + std::to_string(i), i});
}

void TDevicePorts::GetSystemPortNames(TDevicePortList& list) {
  GetSystemPortNames(platform::LocalMachineSettings(), list);
}

void TDevicePorts::GetSystemPortNames(platform::SettingsStore& machine, TDevicePortList& list) {
  list.clear();
  std::unique_ptr<platform::SettingsKey> key;
  try {
    key = machine.OpenKey(kSerialCommKey, false);
  } catch (...) {
    return;  // an unreadable store lists no ports
  }
  if (!key) return;
  try {
    for (const std::string& valueName : key->GetValueNames()) {
      const std::optional<std::string> name = key->ReadString(valueName);
      if (!name) continue;
      const std::optional<int32_t> number = PortNumber(*name);
      if (!number) continue;
      const bool known = std::any_of(list.begin(), list.end(),
                                     [&](const TDevicePort& p) { return p.Name == *name; });
      if (!known) list.push_back({*name, *number});
    }
  } catch (...) {
    // What was read before the store failed still counts.
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const TDevicePort& a, const TDevicePort& b) { return a.Number < b.Number; });
}

std::string TDevicePorts::ToText(const TDevicePortList& list) {
  std::string text;
  for (const TDevicePort& p : list) text += p.Name + "\r\n";
  return text;
}

std::string TDevicePorts::GetPortNamesText() {
  TDevicePortList list;
  GetPortNames(list);
  return ToText(list);
}

std::string TDevicePorts::GetSystemPortNamesText() {
  TDevicePortList list;
  GetSystemPortNames(list);
  return ToText(list);
}
