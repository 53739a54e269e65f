// One set of behaviours for every settings store: the memory store, and the current user's
// store (a scratch settings file natively, a scratch key of HKEY_CURRENT_USER on Windows).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fakes/TempFolder.h"
#include "platform/Platform.h"

namespace {

using platform::SettingsKey;
using platform::SettingsStore;
using platform::ValueKind;

enum class StoreKind { Memory, CurrentUser };

std::string KindName(const testing::TestParamInfo<StoreKind>& info) {
  return info.param == StoreKind::Memory ? "Memory" : "CurrentUser";
}
void PrintTo(StoreKind kind, std::ostream* os) { *os << (kind == StoreKind::Memory ? "memory" : "current user"); }

#ifndef _WIN32
// Points the native current-user store at a file of the test's own for its lifetime.
class SettingsFileEnvironment {
 public:
  explicit SettingsFileEnvironment(const std::filesystem::path& file) {
    if (const char* old = std::getenv("TAMOK_SETTINGS_FILE")) old_ = old;
    ::setenv("TAMOK_SETTINGS_FILE", file.c_str(), 1);
  }
  ~SettingsFileEnvironment() {
    if (old_)
      ::setenv("TAMOK_SETTINGS_FILE", old_->c_str(), 1);
    else
      ::unsetenv("TAMOK_SETTINGS_FILE");
  }

 private:
  std::optional<std::string> old_;
};
#endif

class SettingsStoreTest : public testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    platform::SetCurrentUserSettingsForTesting(nullptr);
    base_ = "\\Software\\TamokTests\\P" + std::to_string(platform::CurrentProcessId()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : base_)
      if (c == '/') c = '_';
    if (GetParam() == StoreKind::Memory) {
      owned_ = platform::CreateMemorySettingsStore();
      store_ = owned_.get();
    } else {
#ifndef _WIN32
      env_.emplace(scratch_ / "settings.txt");
#endif
      store_ = &platform::CurrentUserSettings();
    }
    store_->DeleteKeyTree(base_);
  }

  // Only the test's own key goes: tests of other processes may be using the shared parent
  // key at the same time.
  void TearDown() override { store_->DeleteKeyTree(base_); }

  std::unique_ptr<SettingsKey> Open(const std::string& sub = {}, bool create = true) {
    return store_->OpenKey(sub.empty() ? base_ : base_ + "\\" + sub, create);
  }

  tamok_test::TempFolder scratch_;
#ifndef _WIN32
  std::optional<SettingsFileEnvironment> env_;
#endif
  std::unique_ptr<SettingsStore> owned_;
  SettingsStore* store_ = nullptr;
  std::string base_;
};

std::string AllBytesFrom(int first) {
  std::string s;
  for (int i = first; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s;
}

TEST_P(SettingsStoreTest, ValuesComeBackWithTheirKinds) {
  struct Case {
    const char* name;
    ValueKind kind;
    int32_t integer;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"Zero", ValueKind::Integer, 0, {}},
      {"Minus", ValueKind::Integer, -1, {}},
      {"Min", ValueKind::Integer, INT32_MIN, {}},
      {"Max", ValueKind::Integer, INT32_MAX, {}},
      {"Empty", ValueKind::String, 0, ""},
      {"Name", ValueKind::String, 0, "Устройство №1"},
      {"Marks", ValueKind::String, 0, "a \"quoted\" C:\\path\nnext\tline\r"},
      // Every 1251 byte but zero, 98h (no character in 1251) included.
      {"Bytes", ValueKind::String, 0, AllBytesFrom(1)},
      {"NoBytes", ValueKind::Binary, 0, ""},
      {"Blob", ValueKind::Binary, 0, AllBytesFrom(0)},
  };
  {
    auto key = Open();
    ASSERT_TRUE(key);
    for (const auto& c : cases) {
      if (c.kind == ValueKind::Integer) key->WriteInteger(c.name, c.integer);
      if (c.kind == ValueKind::String) key->WriteString(c.name, c.bytes);
      if (c.kind == ValueKind::Binary) key->WriteBinary(c.name, c.bytes);
    }
  }
  // A fresh key object reads what the store kept, not what the writer held.
  auto key = Open({}, false);
  ASSERT_TRUE(key);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(key->GetValueKind(c.name), c.kind);
    EXPECT_TRUE(key->ValueExists(c.name));
    if (c.kind == ValueKind::Integer) {
      EXPECT_EQ(key->ReadInteger(c.name), c.integer);
    } else {
      EXPECT_EQ(key->ReadInteger(c.name), std::nullopt);
    }
    if (c.kind == ValueKind::String) {
      EXPECT_EQ(key->ReadString(c.name), c.bytes);
    } else {
      EXPECT_EQ(key->ReadString(c.name), std::nullopt);
    }
    if (c.kind == ValueKind::Binary) {
      EXPECT_EQ(key->ReadBinary(c.name), c.bytes);
    } else {
      EXPECT_EQ(key->ReadBinary(c.name), std::nullopt);
    }
  }
}

TEST_P(SettingsStoreTest, RewritingAValueReplacesItsKindAndKeepsOneValue) {
  auto key = Open();
  key->WriteInteger("Timeout", 100);
  key->WriteString("TIMEOUT", "abc");
  EXPECT_EQ(key->GetValueKind("timeout"), ValueKind::String);
  EXPECT_EQ(key->ReadString("Timeout"), "abc");
  EXPECT_EQ(key->ReadInteger("Timeout"), std::nullopt);
  EXPECT_EQ(key->GetValueNames().size(), 1u);
}

TEST_P(SettingsStoreTest, MissingKeysAndValuesAreNotFound) {
  EXPECT_FALSE(store_->KeyExists(base_));
  EXPECT_EQ(Open({}, false), nullptr);
  EXPECT_FALSE(store_->DeleteKeyTree(base_));
  auto key = Open();
  ASSERT_TRUE(key);
  EXPECT_EQ(key->GetValueKind("Nothing"), ValueKind::None);
  EXPECT_FALSE(key->ValueExists("Nothing"));
  EXPECT_EQ(key->ReadInteger("Nothing"), std::nullopt);
  EXPECT_EQ(key->ReadString("Nothing"), std::nullopt);
  EXPECT_EQ(key->ReadBinary("Nothing"), std::nullopt);
  EXPECT_FALSE(key->DeleteValue("Nothing"));
  key->WriteInteger("Something", 1);
  EXPECT_TRUE(key->DeleteValue("SOMETHING"));
  EXPECT_FALSE(key->ValueExists("Something"));
}

TEST_P(SettingsStoreTest, DefaultValueHasTheEmptyName) {
  auto key = Open();
  key->WriteString("", "по умолчанию");
  EXPECT_EQ(Open({}, false)->ReadString(""), "по умолчанию");
}

TEST_P(SettingsStoreTest, CreatingMakesEveryKeyOnThePathAndPathsAreNormalised) {
  ASSERT_TRUE(Open("Logical Devices\\0"));
  EXPECT_TRUE(store_->KeyExists(base_ + "\\Logical Devices"));
  const std::string noLeading = base_.substr(1);
  for (const std::string& path : {noLeading + "\\Logical Devices\\0", base_ + "\\\\Logical Devices\\0\\",
                                  base_ + "\\LOGICAL DEVICES\\0"}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(store_->KeyExists(path));
    auto key = store_->OpenKey(path, false);
    ASSERT_TRUE(key);
    key->WriteInteger("Number", 7);
  }
  EXPECT_EQ(Open("Logical Devices\\0", false)->ReadInteger("Number"), 7);
}

TEST_P(SettingsStoreTest, CyrillicNamesIgnoreCase) {
  Open("Устройство")->WriteInteger("Порт", 3);
  auto key = Open("УСТРОЙСТВО", false);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->ReadInteger("ПОРТ"), 3);
  EXPECT_EQ(Open({}, false)->GetKeyNames(), std::vector<std::string>{"Устройство"});
}

TEST_P(SettingsStoreTest, KeysAreListedInRegistryOrderAndValuesAsCreated) {
  for (const char* name : {"b", "A", "c", "10", "2", "0"}) ASSERT_TRUE(Open(name));
  auto key = Open({}, false);
  EXPECT_EQ(key->GetKeyNames(), (std::vector<std::string>{"0", "10", "2", "A", "b", "c"}));
  for (const char* name : {"z", "a", "m"}) key->WriteInteger(name, 1);
  auto values = key->GetValueNames();
#ifdef _WIN32
  // Windows lists values as created and Wine sorts them: the registry promises no order.
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<std::string>{"a", "m", "z"}));
#else
  EXPECT_EQ(values, (std::vector<std::string>{"z", "a", "m"}));
#endif
  EXPECT_TRUE(Open("b", false)->GetKeyNames().empty());
  EXPECT_TRUE(Open("b", false)->GetValueNames().empty());
}

TEST_P(SettingsStoreTest, DeletingATreeTakesEverythingBelowAndNothingBeside) {
  Open("Devices\\0\\Deep\\Deeper")->WriteInteger("x", 1);
  Open("Devices\\1")->WriteString("Name", "one");
  Open("Param")->WriteInteger("Timeout", 100);
  EXPECT_TRUE(store_->DeleteKeyTree(base_ + "\\Devices"));
  EXPECT_FALSE(store_->KeyExists(base_ + "\\Devices"));
  EXPECT_FALSE(store_->KeyExists(base_ + "\\Devices\\0\\Deep"));
  EXPECT_EQ(Open("Param", false)->ReadInteger("Timeout"), 100);
  EXPECT_EQ(Open({}, false)->GetKeyNames(), std::vector<std::string>{"Param"});
  // The root itself is never deleted.
  EXPECT_FALSE(store_->DeleteKeyTree(""));
  EXPECT_FALSE(store_->DeleteKeyTree("\\"));
}

TEST_P(SettingsStoreTest, AKeyDeletedUnderAnOpenKeyTakesNoMoreValues) {
  auto key = Open("Doomed");
  key->WriteInteger("Before", 1);
  ASSERT_TRUE(store_->DeleteKeyTree(base_ + "\\Doomed"));
  EXPECT_EQ(key->ReadInteger("Before"), std::nullopt);
  EXPECT_THROW(key->WriteInteger("After", 2), std::runtime_error);
  EXPECT_FALSE(store_->KeyExists(base_ + "\\Doomed"));
}

INSTANTIATE_TEST_SUITE_P(Stores, SettingsStoreTest, testing::Values(StoreKind::Memory, StoreKind::CurrentUser),
                         KindName);

TEST(SettingsStoreOverride, TestsMayPutTheirOwnStoreUnderTheDriver) {
  auto memory = platform::CreateMemorySettingsStore();
  platform::SetCurrentUserSettingsForTesting(memory.get());
  EXPECT_EQ(&platform::CurrentUserSettings(), memory.get());
  platform::SetLocalMachineSettingsForTesting(memory.get());
  EXPECT_EQ(&platform::LocalMachineSettings(), memory.get());
  platform::SetCurrentUserSettingsForTesting(nullptr);
  platform::SetLocalMachineSettingsForTesting(nullptr);
  EXPECT_NE(&platform::CurrentUserSettings(), memory.get());
  EXPECT_NE(&platform::LocalMachineSettings(), memory.get());
}

TEST(LocalMachineSettings, AreReadOnly) {
  platform::SetLocalMachineSettingsForTesting(nullptr);
#ifndef _WIN32
  tamok_test::TempFolder dir;
  tamok_test::TempFolder::Write(dir / "machine.txt",
                                "[HARDWARE\\DEVICEMAP\\SERIALCOMM]\n\"\\\\Device\\\\Serial0\"=\"COM1\"\n");
  ::setenv("TAMOK_MACHINE_SETTINGS_FILE", (dir / "machine.txt").c_str(), 1);
  const std::string existing = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
#else
  const std::string existing = "Software";
#endif
  auto& store = platform::LocalMachineSettings();
  auto key = store.OpenKey(existing, false);
  ASSERT_TRUE(key);
#ifndef _WIN32
  EXPECT_EQ(key->ReadString("\\Device\\Serial0"), "COM1");
#endif
  EXPECT_THROW(key->WriteInteger("TamokTest", 1), std::runtime_error);
  EXPECT_EQ(store.OpenKey(existing + "\\TamokTestsNever", true), nullptr);
  EXPECT_FALSE(store.KeyExists(existing + "\\TamokTestsNever"));
  EXPECT_FALSE(store.DeleteKeyTree(existing));
#ifndef _WIN32
  ::unsetenv("TAMOK_MACHINE_SETTINGS_FILE");
  // Without a file the machine's store is empty.
  EXPECT_FALSE(platform::LocalMachineSettings().KeyExists(existing));
#endif
}

}  // namespace
