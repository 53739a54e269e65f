#pragma once
// Lists of serial port names for the connection pages and the drivers: the fixed list
// COM 1..COM 256, or the ports this computer has (HARDWARE\DEVICEMAP\SERIALCOMM of the local
// machine's settings).
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class SettingsStore;
}

struct TDevicePort {
  std::string Name;
  int32_t Number = 0;
  bool operator==(const TDevicePort&) const = default;
};

using TDevicePortList = std::vector<TDevicePort>;

class TDevicePorts {
 public:
  // The highest COM port number the driver names, searches and keeps in a logical device.
  static constexpr int32_t MaxPortNumber = 256;

  // "COM 1" .. "COM 256" (with the blank), each with its number.
  static void GetPortNames(TDevicePortList& list);
  // The names the system lists ("COM3"), in the order of their numbers, each once; names
  // without a number after "COM" are left out.
  static void GetSystemPortNames(TDevicePortList& list);
  static void GetSystemPortNames(platform::SettingsStore& machine, TDevicePortList& list);

  // The same lists as one text, each name followed by CR LF.
  static std::string GetPortNamesText();
  static std::string GetSystemPortNamesText();
  static std::string ToText(const TDevicePortList& list);
};
