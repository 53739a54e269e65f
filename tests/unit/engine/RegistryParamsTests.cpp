// The registry parameters of the engine over an in-memory store: the defaults of a fresh
// profile, the stored names and kinds, what happens to values that cannot be read, the
// switches, the cash link's settings, and the registry lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/FiscalPrinter.h"
#include "link/DriverError.h"
#include "link/Mutex.h"
#include "link/untLogger.h"
#include "link/untUtil.h"
#include "platform/Platform.h"

namespace {

const std::string kParams = TFiscalPrinter::ParamsKey;
const std::string kDevices = TLogicDevices::KeyPath;

// A store that refuses what a test tells it to: reads or writes of some values, or any write
// below some key.
class FaultyStore : public platform::SettingsStore {
 public:
  explicit FaultyStore(platform::SettingsStore& inner) : inner_(inner) {}
  std::vector<std::string> failReads;  // value names
  std::string failWritesUnder;         // key path prefix

  std::unique_ptr<platform::SettingsKey> OpenKey(const std::string& path, bool create) override {
    auto key = inner_.OpenKey(path, create);
    if (!key) return nullptr;
    return std::make_unique<Key>(*this, std::move(key), path);
  }
  bool KeyExists(const std::string& path) override { return inner_.KeyExists(path); }
  bool DeleteKeyTree(const std::string& path) override { return inner_.DeleteKeyTree(path); }

 private:
  class Key : public platform::SettingsKey {
   public:
    Key(FaultyStore& s, std::unique_ptr<platform::SettingsKey> k, std::string path)
        : s_(s), k_(std::move(k)), path_(std::move(path)) {}
    platform::ValueKind GetValueKind(const std::string& n) override {
      Read(n);
      return k_->GetValueKind(n);
    }
    std::optional<int32_t> ReadInteger(const std::string& n) override {
      Read(n);
      return k_->ReadInteger(n);
    }
    std::optional<std::string> ReadString(const std::string& n) override {
      Read(n);
      return k_->ReadString(n);
    }
    std::optional<std::string> ReadBinary(const std::string& n) override {
      Read(n);
      return k_->ReadBinary(n);
    }
    void WriteInteger(const std::string& n, int32_t v) override {
      Write();
      k_->WriteInteger(n, v);
    }
    void WriteString(const std::string& n, const std::string& v) override {
      Write();
      k_->WriteString(n, v);
    }
    void WriteBinary(const std::string& n, const std::string& v) override {
      Write();
      k_->WriteBinary(n, v);
    }
    bool DeleteValue(const std::string& n) override {
      Write();
      return k_->DeleteValue(n);
    }
    std::vector<std::string> GetKeyNames() override { return k_->GetKeyNames(); }
    std::vector<std::string> GetValueNames() override { return k_->GetValueNames(); }

   private:
    void Read(const std::string& n) {
      if (std::find(s_.failReads.begin(), s_.failReads.end(), n) != s_.failReads.end())
        throw std::runtime_error("cannot read " + n);
    }
    void Write() {
      if (!s_.failWritesUnder.empty() && path_.rfind(s_.failWritesUnder, 0) == 0)
        throw std::runtime_error("access denied");
    }
    FaultyStore& s_;
    std::unique_ptr<platform::SettingsKey> k_;
    std::string path_;
  };
  platform::SettingsStore& inner_;
};

class RegistryParamsTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetCurrentUserSettingsForTesting(&faulty); }
  void TearDown() override {
    platform::SetCurrentUserSettingsForTesting(nullptr);
    SetLogEnabled(false);
  }
  std::unique_ptr<platform::SettingsKey> Params(bool create = false) {
    return store->OpenKey(kParams, create);
  }

  std::unique_ptr<platform::SettingsStore> store = platform::CreateMemorySettingsStore();
  FaultyStore faulty{*store};
};

// Everything LoadParams sets, as text, to compare engines.
std::map<std::string, std::string> Settings(TFiscalPrinter& e) {
  return {
      {"LogOn", std::to_string(LogEnabled())},
      {"LogCommands", std::to_string(LogCommandsEnabled())},
      {"LogMethods", std::to_string(DebugEnabled())},
      {"BaudRate", std::to_string(e.BaudRate)},
      {"ComNumber", std::to_string(e.ComNumber)},
      {"Timeout", std::to_string(e.Timeout)},
      {"ComputerName", e.ComputerName},
      {"LockTimeout", std::to_string(e.LockTimeout)},
      {"TCPPort", std::to_string(e.TCPPort)},
      {"IPAddress", e.IPAddress},
      {"UseIPAddress", std::to_string(e.UseIPAddress)},
      {"ConnectionType", std::to_string(e.ConnectionType)},
      {"EscapeIP", e.EscapeIP},
      {"EscapePort", std::to_string(e.EscapePort)},
      {"EscapeTimeout", std::to_string(e.EscapeTimeout)},
      {"CardPayType", std::to_string(e.CardPayType)},
      {"CardPayEnabled", std::to_string(e.CardPayEnabled)},
      {"SaleError", std::to_string(e.SaleError)},
      {"MobilePayEnabled", std::to_string(e.MobilePayEnabled)},
      {"PayDepartment", std::to_string(e.PayDepartment)},
      {"ParamsPageIndex", std::to_string(e.ParamsPageIndex)},
      {"RealPayDepartment", std::to_string(e.RealPayDepartment)},
      {"WaitForPrintingDelay", std::to_string(e.WaitForPrintingDelay)},
      {"BufferingType", std::to_string(e.BufferingType)},
      {"CommandRetryCount", std::to_string(e.CommandRetryCount)},
  };
}

// Every setting away from its default.
void SetEverything(TFiscalPrinter& e) {
  SetLogEnabled(true);
  SetDebugEnabled(false);
  e.BaudRate = 6;
  e.ComNumber = 17;
  e.Timeout = 250;
  e.SetComputerName("КАССА-2");
  e.LockTimeout = 500;
  e.TCPPort = 7777;
  e.IPAddress = "10.1.2.3";
  e.UseIPAddress = true;
  e.ConnectionType = 3;
  e.EscapeIP = "10.9.9.9";
  e.EscapePort = 0;
  e.EscapeTimeout = 1500;
  e.CardPayType = 1;
  e.CardPayEnabled = true;
  e.SaleError = true;
  e.MobilePayEnabled = true;
  e.PayDepartment = 3;
  e.ParamsPageIndex = 4;
  e.RealPayDepartment = 5;
  e.WaitForPrintingDelay = 2500;
  e.BufferingType = 1;
  e.SetCommandRetryCount(7);
}

TEST_F(RegistryParamsTest, AFreshProfileLoadsEveryDefault) {
  TFiscalPrinter e;
  SetEverything(e);
  e.LockTimeout = 10000;  // kept by loading, as the other "not reset" values below
  e.EscapeIP = "127.0.0.1";
  e.EscapePort = 1000;
  e.EscapeTimeout = 1000;
  e.SaleError = false;
  e.BufferingType = 0;
  ASSERT_EQ(e.LoadParams(), 0);
  EXPECT_EQ(e.ResultCodeDescription, "Ошибок нет");
  const std::map<std::string, std::string> defaults = {{"LogOn", "0"},
                                                       {"LogCommands", "0"},
                                                       {"LogMethods", "0"},
                                                       {"BaudRate", "1"},
                                                       {"ComNumber", "1"},
                                                       {"Timeout", "100"},
                                                       {"ComputerName", GetLocalComputerName()},
                                                       {"LockTimeout", "10000"},
                                                       {"TCPPort", "211"},
                                                       {"IPAddress", "127.0.0.1"},
                                                       {"UseIPAddress", "0"},
                                                       {"ConnectionType", "0"},
                                                       {"EscapeIP", "127.0.0.1"},
                                                       {"EscapePort", "1000"},
                                                       {"EscapeTimeout", "1000"},
                                                       {"CardPayType", "2"},
                                                       {"CardPayEnabled", "0"},
                                                       {"SaleError", "0"},
                                                       {"MobilePayEnabled", "0"},
                                                       {"PayDepartment", "15"},
                                                       {"ParamsPageIndex", "0"},
                                                       {"RealPayDepartment", "1"},
                                                       {"WaitForPrintingDelay", "1000"},
                                                       {"BufferingType", "0"},
                                                       {"CommandRetryCount", "1"}};
  EXPECT_EQ(Settings(e), defaults);
  EXPECT_EQ(e.GetLDCount(), 1);
  EXPECT_EQ(e.GetLDName(), "Устройство №1");
  EXPECT_EQ(e.GetLogicDevices().ActiveLDNumber, 1);
  // Loading writes nothing.
  EXPECT_FALSE(store->KeyExists(kParams));
  EXPECT_FALSE(store->KeyExists(kDevices));
}

TEST_F(RegistryParamsTest, SaveWritesEveryValueWithItsKindAndAnotherEngineLoadsThem) {
  TFiscalPrinter a;
  ASSERT_EQ(a.LoadParams(), 0);
  SetEverything(a);
  a.SetLDIndex(0);
  ASSERT_EQ(a.SaveParams(), 0);

  auto key = Params();
  ASSERT_NE(key, nullptr);
  const std::vector<std::string> order = {
      "LogOn",         "Timeout",          "BaudRate",          "ComNumber",
      "ComputerName",  "CurrentDevice",    "LockTimeout",       "TCPPort",
      "IPAddress",     "UseIPAddress",     "ConnectionType",    "EscapeIP",
      "EscapePort",    "EscapeTimeout",    "CardPayType",       "CardPayEnabled",
      "LogCommands",   "LogMethods",       "SaleError",         "MobilePayEnabled",
      "PayDepartment", "ParamsPageIndex",  "RealPayDepartment", "WaitForPrintingDelay",
      "BufferingType", "CommandRetryCount"};
  EXPECT_EQ(key->GetValueNames(), order);
  for (const std::string& n : order) {
    const bool text = n == "ComputerName" || n == "IPAddress" || n == "EscapeIP";
    EXPECT_EQ(key->GetValueKind(n),
              text ? platform::ValueKind::String : platform::ValueKind::Integer)
        << n;
  }
  EXPECT_EQ(key->ReadInteger("UseIPAddress"), 1);
  EXPECT_EQ(key->ReadInteger("LogMethods"), 0);
  EXPECT_EQ(key->ReadString("ComputerName"), "КАССА-2");
  // Secrets stay out of the key.
  EXPECT_FALSE(key->ValueExists("Password"));
  EXPECT_TRUE(store->KeyExists(kDevices + "\\0"));

  const auto saved = Settings(a);
  SetLogEnabled(false);
  TFiscalPrinter b;
  ASSERT_EQ(b.LoadParams(), 0);
  EXPECT_EQ(Settings(b), saved);
}

TEST_F(RegistryParamsTest, StoredValuesAreTakenAsTheSettersTakeThem) {
  struct Case {
    const char* what;
    std::function<void(platform::SettingsKey&)> store;
    std::function<void(TFiscalPrinter&)> check;
  } cases[] = {
      {"CommandRetryCount 0 is refused", [](auto& k) { k.WriteInteger("CommandRetryCount", 0); },
       [](TFiscalPrinter& e) { EXPECT_EQ(e.CommandRetryCount, 1); }},
      {"CommandRetryCount 101 is refused",
       [](auto& k) { k.WriteInteger("CommandRetryCount", 101); },
       [](TFiscalPrinter& e) { EXPECT_EQ(e.CommandRetryCount, 1); }},
      {"CommandRetryCount 100 is taken", [](auto& k) { k.WriteInteger("CommandRetryCount", 100); },
       [](TFiscalPrinter& e) { EXPECT_EQ(e.CommandRetryCount, 100); }},
      {"a stored 0 is a value", [](auto& k) { k.WriteInteger("EscapePort", 0); },
       [](TFiscalPrinter& e) { EXPECT_EQ(e.EscapePort, 0); }},
      {"a missing value keeps the current one", [](auto& k) { k.WriteInteger("Timeout", 5); },
       [](TFiscalPrinter& e) { EXPECT_EQ(e.EscapePort, 4321); }},
      {"any non-zero integer is true", [](auto& k) { k.WriteInteger("UseIPAddress", -7); },
       [](TFiscalPrinter& e) { EXPECT_TRUE(e.UseIPAddress); }},
      {"CurrentDevice is the list's index", [](auto& k) { k.WriteInteger("CurrentDevice", 4); },
       [](TFiscalPrinter& e) { EXPECT_EQ(e.GetLDIndex(), 4); }},
  };
  for (const Case& c : cases) {
    store->DeleteKeyTree(kParams);
    c.store(*Params(true));
    TFiscalPrinter e;
    e.EscapePort = 4321;
    ASSERT_EQ(e.LoadParams(false), 0) << c.what;
    SCOPED_TRACE(c.what);
    c.check(e);
  }
}

TEST_F(RegistryParamsTest, LogOnIsReadFirstAndTheOtherSwitchesKeepTheirOwnValues) {
  struct Case {
    std::optional<int32_t> logOn, logCommands, logMethods;
    bool on, commands, methods;
  } cases[] = {
      {1, std::nullopt, std::nullopt, true, true, true},
      {1, 0, std::nullopt, true, false, true},
      {0, 1, 1, false, true, true},
      {std::nullopt, std::nullopt, 1, false, false, true},
  };
  for (const Case& c : cases) {
    store->DeleteKeyTree(kParams);
    auto key = Params(true);
    if (c.logOn) key->WriteInteger("LogOn", *c.logOn);
    if (c.logCommands) key->WriteInteger("LogCommands", *c.logCommands);
    if (c.logMethods) key->WriteInteger("LogMethods", *c.logMethods);
    SetLogEnabled(true);
    TFiscalPrinter e;
    ASSERT_EQ(e.LoadParams(false), 0);
    EXPECT_EQ(e.GetLogOn(), c.on);
    EXPECT_EQ(e.GetLogCommands(), c.commands);
    EXPECT_EQ(e.GetLogMethods(), c.methods);
  }
  // Writing LogOn later overrides the other two; they are shared by every engine.
  TFiscalPrinter a, b;
  a.SetLogMethods(false);
  a.SetLogOn(true);
  EXPECT_TRUE(b.GetLogMethods());
  EXPECT_TRUE(b.GetLogCommands());
  b.SetLogCommands(false);
  EXPECT_FALSE(a.GetLogCommands());
  EXPECT_TRUE(a.GetLogOn());
}

TEST_F(RegistryParamsTest, AValueThatCannotBeReadKeepsItsOwnDefaultAndTheOthersAreRead) {
  {
    auto key = Params(true);
    key->WriteInteger("LogOn", 1);  // so that the errors are logged
    key->WriteInteger("BaudRate", 5);
    key->WriteString("Timeout", "abc");  // the wrong kind
    key->WriteInteger("ComNumber", 9);
    key->WriteInteger("IPAddress", 42);  // the wrong kind
    key->WriteInteger("TCPPort", 3000);
    key->WriteInteger("PayDepartment", 7);
    key->WriteInteger("CommandRetryCount", 3);
  }
  faulty.failReads = {"PayDepartment"};
  bool cashLoaded = false;
  logging::MemorySink sink;
  TFiscalPrinter e;
  e.SetCashParamsHooks({nullptr, [&] { cashLoaded = true; }, nullptr});
  ASSERT_EQ(e.LoadParams(false), 0);
  EXPECT_EQ(e.BaudRate, 5);
  EXPECT_EQ(e.Timeout, 100);
  EXPECT_EQ(e.ComNumber, 9);
  EXPECT_EQ(e.IPAddress, "127.0.0.1");
  EXPECT_EQ(e.TCPPort, 3000);
  EXPECT_EQ(e.PayDepartment, 15);
  EXPECT_EQ(e.CommandRetryCount, 3);
  EXPECT_TRUE(cashLoaded);
  const auto messages = sink.Messages();
  auto logged = [&](const std::string& text) {
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string& m) { return m.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(logged("Ошибка чтения параметров реестра: значение \"Timeout\""));
  EXPECT_TRUE(logged("Ошибка чтения параметров реестра: значение \"IPAddress\""));
  EXPECT_TRUE(logged("Ошибка чтения параметров реестра: PayDepartment: cannot read"));
}

TEST_F(RegistryParamsTest, TheCashLinkSettingsFollowDefaultsLoadAndSave) {
  std::vector<std::string> calls;
  TFiscalPrinter e;
  e.SetCashParamsHooks({[&] { calls.push_back("defaults"); }, [&] { calls.push_back("load"); },
                        [&] { calls.push_back("save"); }});
  ASSERT_EQ(e.LoadParams(), 0);  // no key: still loaded
  ASSERT_EQ(e.SaveParams(), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"defaults", "load", "save"}));

  // A failing cash link does not keep the parameters from being loaded.
  Params(true)->WriteInteger("ComNumber", 4);
  e.SetCashParamsHooks(
      {[] { throw std::runtime_error("x"); }, [] { throw std::runtime_error("y"); }, nullptr});
  EXPECT_EQ(e.LoadParams(), 0);
  EXPECT_EQ(e.ComNumber, 4);
}

TEST_F(RegistryParamsTest, ASaveThatDoesNotReachTheRegistryIsNoSuccess) {
  TFiscalPrinter e;
  ASSERT_EQ(e.LoadParams(), 0);
  e.SetLDName("Касса");
  e.SetParamLD();
  e.ComNumber = 8;
  faulty.failWritesUnder = kParams;
  EXPECT_EQ(e.SaveParams(), E_UNKNOWN);
  EXPECT_EQ(e.ResultCodeDescription, "Ошибка записи параметров реестра: access denied");
  // The devices are saved all the same.
  auto device = store->OpenKey(kDevices + "\\0", false);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->ReadString("Name"), "Касса");

  faulty.failWritesUnder = kDevices;
  EXPECT_EQ(e.SaveParams(), E_UNKNOWN);
  EXPECT_EQ(e.ResultCodeDescription, "Ошибка записи устройств в реестр: access denied");
  EXPECT_EQ(Params()->ReadInteger("ComNumber"), 8);
  // Without the devices only the parameters count.
  EXPECT_EQ(e.SaveParams(false), 0);
}

TEST_F(RegistryParamsTest, LoadWithoutDevicesLeavesTheListAlone) {
  {
    auto d = store->OpenKey(kDevices + "\\0", true);
    d->WriteInteger("Number", 4);
    d->WriteString("Name", "stored");
  }
  TFiscalPrinter e;
  ASSERT_EQ(e.LoadParams(false), 0);
  EXPECT_EQ(e.GetLDCount(), 0);
  ASSERT_EQ(e.LoadParams(true), 0);
  EXPECT_EQ(e.GetLDCount(), 1);
  EXPECT_EQ(e.GetLDNumber(), 4);
}

// The named lock is system-wide; another thread stands for another program holding it.
class RegistryLockHolder {
 public:
  RegistryLockHolder() {
    thread_ = std::thread([this] {
      auto m = platform::CreateNamedMutex("FiscalPrinterRegistryLock");
      const auto r = m->Wait(60000);
      held_ = r == platform::WaitResult::Signaled || r == platform::WaitResult::Abandoned;
      ready_ = true;
      while (!release_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (held_) m->Release();
    });
    while (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~RegistryLockHolder() {
    release_ = true;
    thread_.join();
  }
  bool Held() const { return held_; }

 private:
  std::atomic<bool> ready_{false}, release_{false}, held_{false};
  std::thread thread_;
};

TEST_F(RegistryParamsTest, ALockHeldTooLongIsAnErrorAndNothingIsReadOrWritten) {
  Params(true)->WriteInteger("ComNumber", 4);
  TFiscalPrinter e;
  e.ComNumber = 2;
  e.SetRegistryLockTimeout(50);
  {
    RegistryLockHolder other;
    ASSERT_TRUE(other.Held());
    EXPECT_EQ(e.LoadParams(), E_UNKNOWN);
    EXPECT_NE(e.ResultCodeDescription.find("FiscalPrinterRegistryLock"), std::string::npos);
    EXPECT_EQ(e.ComNumber, 2);
    EXPECT_EQ(e.SaveParams(), E_UNKNOWN);
    EXPECT_EQ(Params()->ReadInteger("ComNumber"), 4);
  }
  // Other programs (other tests) may hold it for a moment too.
  e.SetRegistryLockTimeout(30000);
  EXPECT_EQ(e.LoadParams(), 0);
  EXPECT_EQ(e.ComNumber, 4);
}

TEST_F(RegistryParamsTest, TheLockIsReleasedWhateverTheBodyDoes) {
  TFiscalPrinter e;
  EXPECT_THROW(e.RunUnderRegistryLock([] { throw std::runtime_error("failed"); }),
               std::runtime_error);
  {
    auto d = store->OpenKey(kDevices + "\\0", true);
    d->WriteString("Name", "stored");
    d->WriteInteger("ComNumber", 6);
  }
  faulty.failReads = {"Name"};  // a device value cannot be read
  EXPECT_EQ(e.LoadParams(), 0);
  // Another thread (as another program) gets it; other programs may hold it for a moment.
  platform::WaitResult result = platform::WaitResult::Failed;
  std::thread([&] {
    auto m = platform::CreateNamedMutex("FiscalPrinterRegistryLock");
    result = m->Wait(30000);
    if (result == platform::WaitResult::Signaled) m->Release();
  }).join();
  EXPECT_EQ(result, platform::WaitResult::Signaled);
  // The list is usable all the same, and only the unreadable value has its default.
  EXPECT_EQ(e.GetLDCount(), 1);
  EXPECT_EQ(e.GetLDName(), "Устройство №1");
  EXPECT_EQ(e.GetLDComNumber(), 6);
}

TEST_F(RegistryParamsTest, TwoEnginesLoadingAndSavingAtOnceNeverMixTheirSettings) {
  // Each save writes a set of values that belong together; a load must see one whole set.
  constexpr int kRounds = 60;
  auto setOf = [](TFiscalPrinter& e, int32_t k) {
    e.Timeout = k;
    e.TCPPort = k + 1;
    e.IPAddress = "ip" + std::to_string(k);
    e.WaitForPrintingDelay = k + 2;
  };
  auto consistent = [](TFiscalPrinter& e) {
    if (e.Timeout == 100) return e.TCPPort == 211 && e.IPAddress == "127.0.0.1";
    return e.TCPPort == e.Timeout + 1 && e.IPAddress == "ip" + std::to_string(e.Timeout) &&
           e.WaitForPrintingDelay == e.Timeout + 2;
  };
  std::atomic<int> failures{0};
  auto worker = [&](int32_t base) {
    TFiscalPrinter e;
    for (int i = 0; i < kRounds; ++i) {
      if (e.LoadParams(false) != 0 || !consistent(e)) ++failures;
      setOf(e, base + i);
      if (e.SaveParams(false) != 0) ++failures;
    }
  };
  std::thread a(worker, 1000), b(worker, 5000);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
