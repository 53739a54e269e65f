// Logical devices over an in-memory settings store: what Load makes of what is stored, the
// exact layout Save writes, the record checks, and sequences of edits after which the store
// and the list agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "link/DriverError.h"
#include "link/LogicDevice.h"
#include "link/untUtil.h"
#include "platform/Platform.h"

namespace {

// Each stored device is a subkey of this key, and the key's own Number value names the current
// device.
const std::string kKey = TLogicDevices::KeyPath;

class LogicDevicesTest : public ::testing::Test {
 protected:
  LogicDevicesTest() : list(*store) {}

  // A stored device: its subkey name and the values in it.
  void Store(const std::string& subkey, int32_t number, const std::string& name) {
    auto key = store->OpenKey(kKey + "\\" + subkey, true);
    // A fatal assertion leaves only this helper, so the calling test would go on without the
    // device.
    ASSERT_NE(key, nullptr);
    // Just these two values are written, so a device stored this way loads with defaults for the
    // rest.
    key->WriteInteger("Number", number);
    key->WriteString("Name", name);
  }
  // The names are sorted as text, so "10" comes before "2"; an expected list of more than ten
  // positions has to be sorted the same way.
  std::vector<std::string> Subkeys() {
    auto key = store->OpenKey(kKey, false);
    if (!key) return {};
    auto names = key->GetKeyNames();
    std::sort(names.begin(), names.end());
    return names;
  }
  // (number, name) of every device a fresh list loads from the store.
  std::vector<std::pair<int32_t, std::string>> Reloaded() {
    // A separate list shows what is in the store, untouched by unsaved edits in the fixture's
    // list. With nothing stored it gives the default device, never an empty result.
    TLogicDevices fresh(*store);
    fresh.Load();
    return Devices(fresh);
  }
  static std::vector<std::pair<int32_t, std::string>> Devices(const TLogicDevices& l) {
    std::vector<std::pair<int32_t, std::string>> d;
    for (int i = 0; i < l.Count(); ++i) d.emplace_back(l.Items(i).Number, l.Items(i).Name);
    return d;
  }
  // The code and text of what the operation raises; 0 when it raises nothing.
  template <class F>
  static std::pair<int32_t, std::string> Raised(F&& f) {
    // Only driver errors are turned into a result; an exception of another type passes through and
    // fails the test.
    try {
      f();
      return {0, ""};
    } catch (const EDriverError& e) {
      return {e.Code, e.what()};
    }
  }
  // Adds a device named so through the record, as the automation properties do.
  void AddNamed(const std::string& name) {
    // Every field that the record checks look at gets a valid value, so whatever an earlier step
    // left in the record cannot make the add fail. Only the limit on the number of devices can
    // still refuse it.
    list.LDName = name;
    list.LDComNumber = 1;
    list.LDBaudrate = 1;
    list.LDConnectionType = 0;
    list.LDTCPPort = 211;
    list.AddLD();
  }

  // Must stay declared before list: members are initialized in declaration order, and the
  // constructor dereferences store to build list.
  std::unique_ptr<platform::SettingsStore> store = platform::CreateMemorySettingsStore();
  TLogicDevices list;
};

TEST_F(LogicDevicesTest, NothingStoredGivesOneDefaultDeviceThatIsActive) {
  // An index that fits no one-device list, to show that Load resets it to 0 instead of keeping it.
  list.LDIndex = 3;
  list.Load();
  ASSERT_EQ(list.Count(), 1);
  const TLogicDevice& d = list.Items(0);
  EXPECT_EQ(d.Number, 1);
  EXPECT_EQ(d.Name, "Устройство №1");
  // An empty path marks a device that has no subkey in the store yet.
  EXPECT_EQ(d.KeyPath, "");
  EXPECT_EQ(d.TCPPort, 1002);
  EXPECT_EQ(d.EscapeIP, "127.0.0.1");
  EXPECT_EQ(d.Timeout, 100);
  EXPECT_EQ(d.Baudrate, 1);
  EXPECT_EQ(d.IPAddress, "");
  EXPECT_EQ(d.ComNumber, 1);
  EXPECT_EQ(d.EscapePort, 1000);
  EXPECT_EQ(d.ComputerName, GetLocalComputerName());
  EXPECT_FALSE(d.UseIPAddress);
  EXPECT_EQ(d.EscapeTimeout, 1000);
  EXPECT_EQ(d.ConnectionType, 0);
  EXPECT_EQ(list.ActiveLDNumber, 1);
  EXPECT_EQ(list.LDNumber, 1);
  EXPECT_EQ(list.LDIndex, 0);
  EXPECT_EQ(list.LDName, "Устройство №1");
  EXPECT_EQ(list.LDTCPPort, 1002);
  // The 1C values of a new device.
  EXPECT_EQ(list.LDMemory.UserPassword, 30);
  EXPECT_EQ(list.LDMemory.AdminPassword, 30);
  EXPECT_EQ(list.LDMemory.NonFiscalNumber, 1);
  EXPECT_EQ(list.LDMemory.LineWidth, 40);
  EXPECT_EQ(list.LDMemory.PayNames[0], "ПЛАТ. КАРТОЙ");
  EXPECT_EQ(list.LDMemory.PayNames[1], "КРЕДИТОМ");
}

TEST_F(LogicDevicesTest, LoadReadsEveryValueSortsByNumberAndMakesTheStoredNumberCurrent) {
  // Subkey order and number order are opposed here, so a list left in the order of its subkeys
  // would fail.
  Store("0", 7, "Касса 7");
  Store("1", 2, "Касса 2");
  {
    auto key = store->OpenKey(kKey + "\\0", true);
    key->WriteInteger("TCPPort", 5000);
    key->WriteString("EscapeIP", "10.0.0.9");
    key->WriteInteger("Timeout", 250);
    key->WriteInteger("Baudrate", 6);
    key->WriteString("IPAddress", "192.168.1.5");
    key->WriteInteger("ComNumber", 12);
    key->WriteInteger("EscapePort", 0);
    key->WriteString("ComputerName", "СЕРВЕР");
    key->WriteInteger("UseIPAddress", 1);
    key->WriteInteger("EscapeTimeout", 3000);
    key->WriteInteger("ConnectionType", 2);
    // This value sits on the parent key, not on a device. It picks device 7, which stands at index
    // 1 once the list is sorted.
    store->OpenKey(kKey, false)->WriteInteger("Number", 7);
  }
  list.Load();
  EXPECT_EQ(Devices(list),
            (std::vector<std::pair<int32_t, std::string>>{{2, "Касса 2"}, {7, "Касса 7"}}));
  EXPECT_EQ(list.LDIndex, 1);
  EXPECT_EQ(list.LDNumber, 7);
  EXPECT_EQ(list.ActiveLDNumber, 7);
  EXPECT_EQ(list.LDName, "Касса 7");
  EXPECT_EQ(list.LDTCPPort, 5000);
  EXPECT_EQ(list.LDEscapeIP, "10.0.0.9");
  EXPECT_EQ(list.LDTimeout, 250);
  EXPECT_EQ(list.LDBaudrate, 6);
  EXPECT_EQ(list.LDIPAddress, "192.168.1.5");
  EXPECT_EQ(list.LDComNumber, 12);
  EXPECT_EQ(list.LDEscapePort, 0);
  EXPECT_EQ(list.LDComputerName, "СЕРВЕР");
  EXPECT_TRUE(list.LDUseIPAddress);
  EXPECT_EQ(list.LDEscapeTimeout, 3000);
  EXPECT_EQ(list.LDConnectionType, 2);
  // The path keeps the subkey the device was read from, which need not match its index: index 1
  // came from "0".
  EXPECT_EQ(list.Items(1).KeyPath, kKey + "\\0");
  // A value of another kind is no value: the default stays, the rest is read.
  store->OpenKey(kKey + "\\1", false)->WriteString("Timeout", "abc");
  // Subkey "1" holds device 2, which sorts to index 0. A good value next to the bad one shows that
  // reading goes on after the mismatch.
  store->OpenKey(kKey + "\\1", false)->WriteInteger("ComNumber", 4);
  list.Load();
  EXPECT_EQ(list.Items(0).Timeout, 100);
  EXPECT_EQ(list.Items(0).ComNumber, 4);
}

TEST_F(LogicDevicesTest, NumbersThatCannotBeKeptGetFreshOnes) {
  // Entry i of numbers belongs to entry i of stored. In the second case {1, 5} means that "10" was
  // given 1 while "2" kept 5, because subkeys are taken by numeric value and "2" claims the number
  // first.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, int32_t>> stored;  // subkey, Number
    std::vector<int32_t> numbers;                         // after Load, in subkey order
  } cases[] = {
      {"two subkeys with 5: the first keeps it", {{"0", 5}, {"1", 5}}, {5, 1}},
      {"positions count as numbers: \"2\" comes before \"10\"", {{"10", 5}, {"2", 5}}, {1, 5}},
      {"a number no device can have", {{"0", 0}, {"1", -3}}, {1, 2}},
      {"a fresh number is taken from the gaps", {{"0", 1}, {"1", 1}, {"2", 3}}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    // Subkeys of the previous case would otherwise load along with this one's and take up numbers.
    store->DeleteKeyTree(kKey);
    // The name carries the subkey through Load, which sorts by number and so loses the stored
    // order.
    for (const auto& [subkey, number] : c.stored) Store(subkey, number, "d" + subkey);
    list.Load();
    std::map<std::string, int32_t> bySubkey;
    for (int i = 0; i < list.Count(); ++i)
      bySubkey[list.Items(i).Name.substr(1)] = list.Items(i).Number;
    std::vector<int32_t> numbers;
    // A device that Load dropped reads as 0 here, which no case expects, so the loss shows as a
    // mismatch.
    for (const auto& [subkey, number] : c.stored) numbers.push_back(bySubkey[subkey]);
    EXPECT_EQ(numbers, c.numbers) << c.what;
  }
}

TEST_F(LogicDevicesTest, SaveWritesEachDeviceAtItsPositionWithTheStoredKinds) {
  // Both subkey names lie outside the positions 0 and 1, so Save has to write new subkeys and also
  // remove these two.
  Store("5", 3, "Третье");
  Store("6", 1, "Первое");
  list.Load();
  // The number set here is the one that Save must put into the parent key's Number value.
  list.LDNumber = 3;
  list.Save();
  EXPECT_EQ(Subkeys(), (std::vector<std::string>{"0", "1"}));
  auto top = store->OpenKey(kKey, false);
  EXPECT_EQ(top->ReadInteger("Number"), 3);
  auto first = store->OpenKey(kKey + "\\0", false);
  auto second = store->OpenKey(kKey + "\\1", false);
  EXPECT_EQ(first->ReadInteger("Number"), 1);
  EXPECT_EQ(first->ReadString("Name"), "Первое");
  EXPECT_EQ(second->ReadInteger("Number"), 3);
  // Compared as a sequence, so the order of the values counts as well as their names.
  const std::vector<std::string> names = {
      "Name",     "TCPPort",      "IPAddress",    "Number",         "Timeout",
      "Baudrate", "ComputerName", "ComNumber",    "ConnectionType", "UseIPAddress",
      "EscapeIP", "EscapePort",   "EscapeTimeout"};
  EXPECT_EQ(first->GetValueNames(), names);
  for (const std::string& n : names) {
    const bool text = n == "Name" || n == "IPAddress" || n == "ComputerName" || n == "EscapeIP";
    EXPECT_EQ(first->GetValueKind(n),
              text ? platform::ValueKind::String : platform::ValueKind::Integer)
        << n;
  }
  // The flag is stored as an integer, with false as 0.
  EXPECT_EQ(first->ReadInteger("UseIPAddress"), 0);
  // Where the devices were saved is where they are deleted from.
  EXPECT_EQ(list.Items(0).KeyPath, kKey + "\\0");
  EXPECT_EQ(list.Items(1).KeyPath, kKey + "\\1");
}

TEST_F(LogicDevicesTest, SaveLeavesExactlyTheListInTheStore) {
  Store("0", 1, "a");
  Store("1", 2, "b");
  Store("2", 3, "c");
  // A subkey whose name is not a number still loads as a device; the next Save moves it to its
  // position.
  Store("junk", 9, "j");
  list.Load();
  list.LDNumber = 1;
  list.DeleteLD();  // its subkey "0" goes at once
  EXPECT_EQ(Reloaded(),
            (std::vector<std::pair<int32_t, std::string>>{{2, "b"}, {3, "c"}, {9, "j"}}));
  list.Save();
  // Devices 2, 3 and 9 now sit in "0", "1" and "2", so "junk" is gone and every path has changed
  // since Load.
  EXPECT_EQ(Subkeys(), (std::vector<std::string>{"0", "1", "2"}));
  list.LDNumber = 9;
  list.DeleteLD();
  list.LDNumber = 2;  // now in "0": its own subkey goes, not the one it was read from
  list.DeleteLD();
  EXPECT_EQ(Reloaded(), (std::vector<std::pair<int32_t, std::string>>{{3, "c"}}));
  // Only "1" is left, holding device 3. Saving moves it to position 0 and must not leave the old
  // subkey behind.
  list.Save();
  EXPECT_EQ(Subkeys(), (std::vector<std::string>{"0"}));
  EXPECT_EQ(Reloaded(), (std::vector<std::pair<int32_t, std::string>>{{3, "c"}}));
}

TEST_F(LogicDevicesTest, DeleteLeavesASubkeyThatHoldsAnotherDeviceNow) {
  Store("0", 1, "a");
  Store("1", 2, "b");
  list.Load();
  // Another program deletes device 1 and saves: device 2 moves to "0".
  TLogicDevices other(*store);
  // From here on list works with paths that are out of date: it still has device 1 at "0" and
  // device 2 at "1", while the store ends up with device 2 in "0" alone.
  other.Load();
  other.LDNumber = 1;
  other.DeleteLD();
  other.Save();
  list.LDNumber = 2;  // read from "1", which is gone
  list.DeleteLD();
  list.LDNumber = 1;  // read from "0", which holds device 2 now
  // The path is not enough to delete by: the subkey there now has Number 2, not 1, so it has to
  // stay.
  list.DeleteLD();
  EXPECT_EQ(Reloaded(), (std::vector<std::pair<int32_t, std::string>>{{2, "b"}}));
}

TEST_F(LogicDevicesTest, EditsAndSavesKeepTheStoreAndTheListInAgreement) {
  // A model of what the store holds: the devices of the last save, less those deleted since.
  std::mt19937 random(20240611);
  // Ordered by number, as a loaded list is, so the two can be compared element by element.
  std::map<int32_t, std::string> stored;
  list.Load();
  stored.clear();  // the default device is not stored until saved
  for (int step = 0; step < 400; ++step) {
    // Actions 0 to 2 add, 3 and 4 delete, 5 and 6 rename, 7 and 8 save, and 9 loads. A branch
    // whose count condition fails passes the action down: with 40 devices an add becomes a delete,
    // and with an empty list a delete or rename becomes a save.
    const int action = static_cast<int>(random() % 10);
    // The cap stays far below MaxCount, so an add is never refused, yet it allows more than ten
    // devices and thus two-digit subkeys.
    if (action < 3 && list.Count() < 40) {
      AddNamed("n" + std::to_string(step));
    } else if (action < 5 && list.Count() > 0) {
      list.LDNumber = list.Items(static_cast<int>(random() % list.Count())).Number;
      const int32_t number = list.LDNumber;
      list.DeleteLD();
      // A deletion reaches the store without a save. For a device that was never saved this erases
      // nothing.
      stored.erase(number);
    } else if (action < 7 && list.Count() > 0) {
      list.LDNumber = list.Items(static_cast<int>(random() % list.Count())).Number;
      // The whole device is read into the record first, since SetParamLD stores the whole record
      // and would otherwise give it another device's settings. The model stays as it is, because a
      // rename reaches the store only with the next save.
      list.GetParamLD();
      list.LDName = "r" + std::to_string(step);
      list.SetParamLD();
    } else if (action < 9) {
      list.Save();
      stored.clear();
      for (int i = 0; i < list.Count(); ++i) stored[list.Items(i).Number] = list.Items(i).Name;
      std::vector<std::string> positions;
      for (int i = 0; i < list.Count(); ++i) positions.push_back(std::to_string(i));
      // Sorted as text to match Subkeys: with 11 devices "10" stands between "1" and "2".
      std::sort(positions.begin(), positions.end());
      ASSERT_EQ(Subkeys(), positions) << "step " << step;
      // After an empty list is saved, a fresh one loads the default device, so the two would
      // rightly differ.
      if (list.Count() > 0) {
        ASSERT_EQ(Reloaded(), Devices(list)) << "step " << step;
      }
    } else {
      // Loading drops unsaved edits from the list and leaves the store alone, so the model does
      // not change.
      list.Load();
    }
    std::vector<std::pair<int32_t, std::string>> expected(stored.begin(), stored.end());
    // A fresh list makes the default device out of an empty store.
    if (expected.empty()) expected = {{1, "Устройство №1"}};
    ASSERT_EQ(Reloaded(), expected) << "step " << step;
  }
}

TEST_F(LogicDevicesTest, TheRecordIsCheckedBeforeAddingAndStoring) {
  list.Load();
  struct Case {
    void (*set)(TLogicDevices&);
    // The name as the error text spells it; LDBaudRate differs in case from the member LDBaudrate.
    const char* property;  // nullptr: accepted
  } cases[] = {
      {[](TLogicDevices& l) { l.LDBaudrate = -1; }, "LDBaudRate"},
      {[](TLogicDevices& l) { l.LDBaudrate = 10; }, "LDBaudRate"},
      {[](TLogicDevices& l) { l.LDBaudrate = 9; }, nullptr},
      {[](TLogicDevices& l) { l.LDBaudrate = 6; }, nullptr},
      {[](TLogicDevices& l) { l.LDComNumber = 0; }, "LDComNumber"},
      {[](TLogicDevices& l) { l.LDComNumber = 257; }, "LDComNumber"},
      // Every port the settings page offers, those of USB adapters above COM32 too.
      {[](TLogicDevices& l) { l.LDComNumber = 33; }, nullptr},
      {[](TLogicDevices& l) { l.LDComNumber = 256; }, nullptr},
      {[](TLogicDevices& l) { l.LDConnectionType = 5; }, "LDConnectionType"},
      {[](TLogicDevices& l) { l.LDConnectionType = 4; }, nullptr},
      {[](TLogicDevices& l) { l.LDTCPPort = 0; }, "LDTCPPort"},
      {[](TLogicDevices& l) { l.LDTCPPort = 65536; }, "LDTCPPort"},
      {[](TLogicDevices& l) { l.LDTCPPort = 65535; }, nullptr},
      // The first failing check names its property.
      {[](TLogicDevices& l) {
         l.LDComNumber = 0;
         l.LDTCPPort = 0;
       },
       "LDComNumber"},
  };
  for (const Case& c : cases) {
    for (bool adding : {true, false}) {
      // An accepted add moves LDNumber to the new device and a refused case leaves a bad value in
      // the record, so each round selects device 1 again and reads it back. Device 1 does keep the
      // values accepted in earlier rounds, all of them valid.
      list.LDNumber = 1;
      list.GetParamLD();
      c.set(list);
      const int before = list.Count();
      const auto r = Raised([&] { adding ? list.AddLD() : list.SetParamLD(); });
      if (c.property) {
        EXPECT_EQ(r.first, E_INVALIDPARAM) << c.property;
        EXPECT_EQ(r.second, std::string("Неверное значение свойства ") + c.property + ".");
        // A refused add must leave no half-made device in the list.
        EXPECT_EQ(list.Count(), before);
      } else {
        EXPECT_EQ(r.first, 0) << r.second;
      }
    }
  }
}

TEST_F(LogicDevicesTest, AtMost256DevicesYetAFullListStaysEditable) {
  list.Load();
  // Starts at 1 because the default device already counts: 255 adds make 256.
  for (int i = 1; i < TLogicDevices::MaxCount; ++i) AddNamed("d");
  ASSERT_EQ(list.Count(), 256);
  const auto r = Raised([&] { AddNamed("one too many"); });
  EXPECT_EQ(r.first, E_INVALIDPARAM);
  EXPECT_EQ(r.second, "Количество логических устройств не может быть больше 256.");
  EXPECT_EQ(list.Count(), 256);
  // Fresh numbers fill the gaps from 1 up, so the full list holds 1 to 256 and number 100 exists.
  list.LDNumber = 100;
  list.GetParamLD();
  list.LDName = "renamed";
  // Storing into an existing device does not grow the list, so the limit must not apply here.
  EXPECT_EQ(Raised([&] { list.SetParamLD(); }).first, 0);
  EXPECT_EQ(list.ItemByNumber(100)->Name, "renamed");
}

TEST_F(LogicDevicesTest, AddCopiesTheRecordIntoANewDeviceWithAFreshNumber) {
  Store("0", 1, "a");
  // Numbers 1 and 3 leave a gap at 2, which the new device should take.
  Store("1", 3, "c");
  list.Load();
  list.LDName = "новое";
  list.LDComNumber = 7;
  list.LDMemory.UserPassword = 5;
  list.AddLD();
  EXPECT_EQ(list.LDNumber, 2);
  // The device goes in at its place by number, between 1 and 3, not at the end.
  EXPECT_EQ(list.LDIndex, 1);
  const TLogicDevice& d = list.Items(1);
  EXPECT_EQ(d.Number, 2);
  EXPECT_EQ(d.Name, "новое");
  EXPECT_EQ(d.ComNumber, 7);
  EXPECT_EQ(d.KeyPath, "");
  EXPECT_EQ(d.Memory.UserPassword, 5);
  // With 1, 2 and 3 taken, the lowest free number is 4.
  EXPECT_EQ(list.GetFreeNumber(), 4);
}

TEST_F(LogicDevicesTest, RecordOperationsAndTheirErrors) {
  Store("0", 1, "a");
  Store("1", 2, "b");
  Store("2", 5, "e");
  list.Load();

  list.LDIndex = 2;
  // EnumLD finds the device by LDIndex and fills in LDNumber; GetParamLD below goes the other way,
  // from number to index.
  list.EnumLD();
  EXPECT_EQ(list.LDNumber, 5);
  EXPECT_EQ(list.LDName, "e");
  // The values just outside the valid indexes 0 to 2.
  for (int32_t bad : {-1, 3}) {
    list.LDIndex = bad;
    EXPECT_EQ(Raised([&] { list.EnumLD(); }).second, "Неверное значение свойства LDIndex.");
  }
  // Number 4 lies between stored numbers but belongs to no device, so a mere range check would not
  // catch it.
  list.LDNumber = 4;
  for (auto op : {&TLogicDevices::GetParamLD, &TLogicDevices::SetParamLD, &TLogicDevices::DeleteLD})
    EXPECT_EQ(Raised([&] { (list.*op)(); }).second, "Неверное значение свойства LDNumber.");

  list.LDNumber = 2;
  list.GetParamLD();
  EXPECT_EQ(list.LDIndex, 1);
  EXPECT_EQ(list.LDName, "b");

  // The active device comes into the whole record, so that storing the record afterwards
  // cannot give it another device's settings.
  list.ActiveLDNumber = 5;
  list.GetActiveLD();
  EXPECT_EQ(list.LDNumber, 5);
  EXPECT_EQ(list.LDIndex, 2);
  EXPECT_EQ(list.LDName, "e");
  list.SetParamLD();
  EXPECT_EQ(list.ItemByNumber(5)->Name, "e");
  list.ActiveLDNumber = 9;
  EXPECT_EQ(Raised([&] { list.GetActiveLD(); }).second,
            "Неверное значение свойства ActiveLDNumber.");

  // Deleting the active device leaves none active; an index past the end moves to the last.
  list.ActiveLDNumber = 5;
  list.LDNumber = 5;
  list.LDIndex = 2;
  // Index 2 was the last of three, so it falls back to 1 and the record takes over device 2, found
  // there.
  list.DeleteLD();
  EXPECT_EQ(list.ActiveLDNumber, 0);
  EXPECT_EQ(list.LDIndex, 1);
  EXPECT_EQ(list.LDNumber, 2);
  EXPECT_EQ(list.LDName, "b");
  list.LDNumber = 1;
  list.DeleteLD();
  list.LDNumber = 2;
  list.DeleteLD();
  EXPECT_EQ(list.Count(), 0);
  // An emptied list has no valid index, and numbering starts again at 1.
  EXPECT_EQ(list.LDIndex, -1);
  EXPECT_EQ(list.GetFreeNumber(), 1);
}

TEST_F(LogicDevicesTest, The1CValuesNeverReachTheStore) {
  list.Load();
  list.LDMemory.UserPassword = 1234;
  list.LDMemory.SerialNumber = "0012345";
  list.LDMemory.TaxRates = {18, 10, 0, 0};
  // The values must get into the device itself first; left in the record alone, they would give
  // Save nothing to leak.
  list.SetParamLD();
  list.Save();
  auto key = store->OpenKey(kKey + "\\0", false);
  EXPECT_EQ(key->GetValueNames().size(), 13u);
  // An absent value reads as nullopt, which tells it apart from a stored 0.
  EXPECT_EQ(key->ReadInteger("UserPassword"), std::nullopt);
  // Loading builds the devices anew, so these values return to the defaults of a new device.
  list.Load();
  EXPECT_EQ(list.LDMemory.UserPassword, 30);
  EXPECT_EQ(list.LDMemory.SerialNumber, "");
}

}  // namespace
