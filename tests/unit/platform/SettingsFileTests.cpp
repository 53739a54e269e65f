// The text form of the native settings file, and (natively) the file store that keeps it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "fakes/TempFolder.h"
#include "platform/CodePage.h"
#include "platform/common/SettingsFile.h"
#include "platform/common/SettingsTree.h"
#ifndef _WIN32
#include "platform/posix/FileSettingsStore.h"
#endif

namespace {

using platform::ValueKind;
using platform::detail::FormatSettingsFile;
using platform::detail::ParseSettingsFile;
using platform::detail::SettingsFileError;
using platform::detail::SettingsNode;
using platform::detail::SettingsValue;

SettingsValue Integer(int32_t v) {
  SettingsValue r;
  r.kind = ValueKind::Integer;
  r.integer = v;
  return r;
}

SettingsValue Bytes(ValueKind kind, std::string b, uint32_t rawType = 0) {
  SettingsValue r;
  r.kind = kind;
  r.bytes = std::move(b);
  r.rawType = rawType;
  return r;
}

void ExpectSameTree(const SettingsNode& a, const SettingsNode& b) {
  ASSERT_EQ(a.Name(), b.Name());
  ASSERT_EQ(a.Values().size(), b.Values().size()) << a.Name();
  for (size_t i = 0; i < a.Values().size(); ++i) {
    const auto& [an, av] = a.Values()[i];
    const auto& [bn, bv] = b.Values()[i];
    EXPECT_EQ(an, bn);
    EXPECT_EQ(av.kind, bv.kind) << an;
    EXPECT_EQ(av.integer, bv.integer) << an;
    EXPECT_EQ(av.bytes, bv.bytes) << an;
    EXPECT_EQ(av.rawType, bv.rawType) << an;
  }
  ASSERT_EQ(a.Children().size(), b.Children().size()) << a.Name();
  for (size_t i = 0; i < a.Children().size(); ++i) ExpectSameTree(*a.Children()[i], *b.Children()[i]);
}

TEST(SettingsFile, ATreeSurvivesItsTextForm) {
  std::string every;
  for (int i = 0; i < 256; ++i) every.push_back(static_cast<char>(i));
  SettingsNode root;
  root.SetValue("RootValue", Integer(5));
  auto& param = platform::detail::CreateNode(root, {"Software", "Korvela", "Tamok", "Param"});
  param.SetValue("Timeout", Integer(100));
  param.SetValue("Negative", Integer(-2));
  param.SetValue("ComputerName", Bytes(ValueKind::String, "КАССА-1"));
  param.SetValue("", Bytes(ValueKind::String, "default"));
  param.SetValue("All \"bytes\" \\ [x]", Bytes(ValueKind::String, every));
  param.SetValue("Picture", Bytes(ValueKind::Binary, every));
  param.SetValue("Empty", Bytes(ValueKind::Binary, ""));
  param.SetValue("Wide", Bytes(ValueKind::Other, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8), 0xb));
  platform::detail::CreateNode(root, {"Software", "Korvela", "Tamok", "Logical Devices", "Пустой ключ]"});
  platform::detail::CreateNode(root, {"Software", "Korvela", "Font"}).SetValue("FontSize", Integer(8));

  const std::string text = FormatSettingsFile(root);
  SettingsNode back = ParseSettingsFile(text);
  ExpectSameTree(root, back);
  EXPECT_EQ(FormatSettingsFile(back), text);
}

TEST(SettingsFile, TheTextIsReadableUtf8) {
  SettingsNode root;
  auto& key = platform::detail::CreateNode(root, {"Software", "Korvela", "Tamok", "Logical Devices", "0"});
  key.SetValue("Name", Bytes(ValueKind::String, "Устройство №1"));
  key.SetValue("Number", Integer(1));
  key.SetValue("Raw", Bytes(ValueKind::Binary, "\x01\xff"));
  const std::string text = FormatSettingsFile(root);
  EXPECT_NE(text.find("[Software\\Korvela\\Tamok\\Logical Devices\\0]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Name\"=\"" + cp::Cp1251ToUtf8("Устройство №1") + "\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Number\"=dword:00000001\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Raw\"=hex:01,ff\n"), std::string::npos) << text;
}

TEST(SettingsFile, ReadsWhatPeopleAndEditorsLeave) {
  const std::string text =
      "\xEF\xBB\xBF; a comment\r\n"
      "# another\r\n"
      "\r\n"
      "  [Software\\\\A\\]\r\n"
      "\"Speed\"=dword:0001C200\r\n"
      "\"speed\"=dword:00000002\r\n"
      "\"Q\"=hex(b):00,01\r\n"
      "@=\"x\\x01y\"\r\n"
      "[software\\a\\B]\n";
  SettingsNode root = ParseSettingsFile(text);
  const SettingsNode* a = platform::detail::FindNode(root, {"SOFTWARE", "a"});
  ASSERT_TRUE(a);
  ASSERT_EQ(a->Values().size(), 3u);
  EXPECT_EQ(a->FindValue("SPEED")->integer, 2);
  EXPECT_EQ(a->FindValue("q")->kind, ValueKind::Other);
  EXPECT_EQ(a->FindValue("")->bytes, std::string("x\x01y"));
  EXPECT_TRUE(a->FindChild("b"));
  EXPECT_EQ(root.Children().size(), 1u);
}

TEST(SettingsFile, ADamagedLineIsReportedWithItsNumber) {
  struct Case {
    const char* text;
    int line;
  };
  const Case cases[] = {
      {"\"Orphan\"=dword:1\n", 1},
      {"[Key]\n\"Unterminated=dword:1\n", 2},
      {"[Key]\n\"A\"=dword:\n", 2},
      {"[Key]\n\"A\"=dword:1 trailing\n", 2},
      {"[Key]\n\"A\"=hex:1,02\n", 2},
      {"[Key]\n\"A\"=hex:01,\n", 2},
      {"[Key]\n\"A\"=float:1.5\n", 2},
      {"[Key]\n\"A\"=\"bad \\q escape\"\n", 2},
      {"[Key]\n\"A\"=\"\\x1\"\n", 2},
      {"[Key]\n\n\n[Unclosed\n", 4},
      {"[Key]\nA=dword:1\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseSettingsFile(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const SettingsFileError& e) {
      EXPECT_EQ(e.Line, c.line);
    }
  }
}

#ifndef _WIN32

using platform::detail::CreateFileSettingsStore;

class FileStoreTest : public testing::Test {
 protected:
  std::filesystem::path File() const { return dir_ / "settings.txt"; }
  tamok_test::TempFolder dir_;
};

TEST_F(FileStoreTest, AnotherWriterOfTheFileIsSeenAtOnce) {
  // Two stores on one file stand for two processes.
  auto first = CreateFileSettingsStore(File(), false);
  auto second = CreateFileSettingsStore(File(), false);
  auto key = first->OpenKey("Software\\Korvela\\Tamok\\Param", true);
  key->WriteInteger("Timeout", 100);
  auto other = second->OpenKey("Software\\Korvela\\Tamok\\Param", false);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->ReadInteger("Timeout"), 100);
  other->WriteInteger("Timeout", 200);
  EXPECT_EQ(key->ReadInteger("Timeout"), 200);
  EXPECT_TRUE(second->DeleteKeyTree("Software\\Korvela"));
  EXPECT_FALSE(first->KeyExists("Software\\Korvela\\Tamok"));
}

TEST_F(FileStoreTest, ConcurrentWritersLoseNothing) {
  constexpr int kThreads = 4, kValues = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      // A store of its own per thread: separate descriptors, as separate processes have.
      auto store = CreateFileSettingsStore(File(), false);
      auto key = store->OpenKey("Software\\Load", true);
      for (int i = 0; i < kValues; ++i) key->WriteInteger("T" + std::to_string(t) + "_" + std::to_string(i), i);
    });
  }
  for (auto& th : threads) th.join();
  auto key = CreateFileSettingsStore(File(), false)->OpenKey("Software\\Load", false);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->GetValueNames().size(), static_cast<size_t>(kThreads * kValues));
  // Every rewrite went through a temporary file that is gone again.
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"settings.txt", "settings.txt.lock"}));
}

TEST_F(FileStoreTest, ADamagedFileIsReportedAndKept) {
  const std::string damaged = "[Software\\Korvela]\n\"Timeout\"=dword:zz\n";
  tamok_test::TempFolder::Write(File(), damaged);
  auto store = CreateFileSettingsStore(File(), false);
  EXPECT_THROW(store->KeyExists("Software\\Korvela"), std::runtime_error);
  EXPECT_THROW(store->OpenKey("Software\\Korvela", true), std::runtime_error);
  try {
    store->OpenKey("Software\\Other", true);
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
  }
  EXPECT_EQ(tamok_test::TempFolder::Read(File()), damaged);
}

TEST_F(FileStoreTest, KeepsTheFilesPermissionsAndMakesNewOnesPrivate) {
  const auto nested = dir_ / "config" / "deeper" / "settings.txt";
  auto store = CreateFileSettingsStore(nested, false);
  store->OpenKey("A", true)->WriteInteger("x", 1);
  using std::filesystem::perms;
  EXPECT_EQ(std::filesystem::status(nested).permissions() & perms::all, perms::owner_read | perms::owner_write);
  std::filesystem::permissions(nested, perms::owner_read | perms::owner_write | perms::group_read);
  store->OpenKey("A", true)->WriteInteger("x", 2);
  EXPECT_EQ(std::filesystem::status(nested).permissions() & perms::all,
            perms::owner_read | perms::owner_write | perms::group_read);
}

TEST_F(FileStoreTest, WritesThroughALinkToTheFileItNames) {
  const auto real = dir_ / "real.txt";
  std::filesystem::create_symlink(real, File());
  CreateFileSettingsStore(File(), false)->OpenKey("A", true)->WriteInteger("x", 1);
  EXPECT_TRUE(std::filesystem::is_symlink(File()));
  EXPECT_NE(tamok_test::TempFolder::Read(real).find("\"x\"=dword:00000001"), std::string::npos);
}

#endif

}  // namespace
