// Port lists and the system-independent parts of the serial port.
#include <gtest/gtest.h>

#include "link/ComPort.h"
#include "link/DevicePorts.h"
#include "link/LocalDriver.h"
#include "platform/Platform.h"

namespace {

std::unique_ptr<platform::SettingsStore> MachineWithPorts(const std::vector<std::pair<std::string, std::string>>& values) {
  auto store = platform::CreateMemorySettingsStore();
  auto key = store->OpenKey("HARDWARE\\DEVICEMAP\\SERIALCOMM", true);
  for (const auto& [name, data] : values) key->WriteString(name, data);
  return store;
}

}  // namespace

TEST(DevicePorts, TheFixedListHasCom1ToCom256) {
  TDevicePortList list{{"stale", 7}};
  TDevicePorts::GetPortNames(list);
  ASSERT_EQ(list.size(), 256u);
  EXPECT_EQ(list.front(), (TDevicePort{"COM 1", 1}));
  EXPECT_EQ(list.back(), (TDevicePort{"COM 256", 256}));
  const std::string text = TDevicePorts::GetPortNamesText();
  EXPECT_EQ(text.substr(0, 14), "COM 1\r\nCOM 2\r\n");
  EXPECT_EQ(text.substr(text.size() - 9), "COM 256\r\n");
}

TEST(DevicePorts, TheSystemListIsNumericWithoutDuplicatesOrOddNames) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> values;
    TDevicePortList expected;
  } cases[] = {
      {{{"\\Device\\Serial9", "COM10"}, {"\\Device\\Serial1", "COM2"}, {"\\Device\\Serial1b", "COM2"}},
       {{"COM2", 2}, {"COM10", 10}}},
      {{{"\\Device\\com0com10", "CNCA0"}, {"\\Device\\Serial0", "COM1"}, {"x", "COM"}, {"y", "COM3x"}},
       {{"COM1", 1}}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    auto store = MachineWithPorts(c.values);
    TDevicePortList list{{"stale", 7}};
    TDevicePorts::GetSystemPortNames(*store, list);
    EXPECT_EQ(list, c.expected);
  }
}

TEST(DevicePorts, NoKeyMeansNoPorts) {
  auto store = platform::CreateMemorySettingsStore();
  TDevicePortList list{{"stale", 7}};
  TDevicePorts::GetSystemPortNames(*store, list);
  EXPECT_TRUE(list.empty());
}

TEST(DevicePorts, TheLocalDriverListsTheSystemPorts) {
  auto store = MachineWithPorts({{"a", "COM10"}, {"b", "COM3"}});
  platform::SetLocalMachineSettingsForTesting(store.get());
  TLocalDriver driver;
  const std::string names = driver.GetPortNames();
  platform::SetLocalMachineSettingsForTesting(nullptr);
  EXPECT_EQ(names, "COM3\r\nCOM10\r\n");
}

TEST(ComPort, NamesTheLineErrorsInTheirFixedOrder) {
  struct Case {
    uint32_t mask;
    std::string names;
  } cases[] = {
      {0x0000, ""},
      {0x0012, " CE_BREAK CE_OVERRUN"},
      {0x8001, " CE_MODE CE_RXOVER"},
      {0x9F1F, " CE_BREAK CE_DNS CE_FRAME CE_IOE CE_MODE CE_OOP CE_OVERRUN CE_PTO CE_RXOVER CE_RXPARITY CE_TXFULL"},
      {0x0020, ""},  // not a line error the report knows
  };
  for (const Case& c : cases) EXPECT_EQ(TComPort::LineErrorNames(c.mask), c.names) << c.mask;
  EXPECT_EQ(TComPort::LineErrorsLine(0x12), "ClearCommError.Errors: 0x00000012,  CE_BREAK CE_OVERRUN");
}

TEST(ComPort, EveryWaitGetsAtLeastOneMillisecond) {
  EXPECT_EQ(TComPort::EffectiveTimeout(0), 1u);
  EXPECT_EQ(TComPort::EffectiveTimeout(-100), 1u);
  EXPECT_EQ(TComPort::EffectiveTimeout(100), 100u);
}

TEST(ComPort, ANewPortIsClosedAndNamedByItsNumber) {
  TComPort port;
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.Handle(), -1);
  port.ComNumber = 12;
  EXPECT_EQ(port.DeviceName(), "COM12");
  port.Close();
}
