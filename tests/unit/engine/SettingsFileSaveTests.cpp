// Saving the files beside the module ("CashControl.cfg" through SaveParams, "Timeouts.cfg"
// through SaveCommandParams) where they cannot be written: the result code, its text and the
// log name the file and the system's reason, and the file as it stood is kept whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "cashlink/CashControl.h"
#include "engine/FiscalPrinter.h"
#include "fakes/TempFolder.h"
#include "link/DriverError.h"
#include "link/untLogger.h"
#include "platform/CodePage.h"
#include "platform/Platform.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using tamok_test::TempFolder;

class SettingsFileSave : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetCurrentUserSettingsForTesting(store.get());
    SetLogEnabled(true);
  }
  void TearDown() override {
    SetLogEnabled(false);
    platform::SetCurrentUserSettingsForTesting(nullptr);
    platform::SetModuleFileNameForTesting({});
  }
  // An engine with its cash link, its module in the folder given.
  void Start(const std::filesystem::path& folder) {
    platform::SetModuleFileNameForTesting(folder / "Tamok.dll");
    engine = std::make_unique<TFiscalPrinter>();
    engine->SetCashControl(CreateEngineCashControl(*engine));
  }
  bool Logged(const std::string& text) const {
    const std::vector<std::string> messages = sink.Messages();
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string& m) { return m.find(text) != std::string::npos; });
  }

  std::unique_ptr<platform::SettingsStore> store = platform::CreateMemorySettingsStore();
  logging::MemorySink sink;
  TempFolder dir;
  std::unique_ptr<TFiscalPrinter> engine;
};

TEST_F(SettingsFileSave, AFileThatCannotBeCreatedIsNamedWithTheReason) {
#ifdef _WIN32
  const uint32_t noFolder = ERROR_PATH_NOT_FOUND;
#else
  const uint32_t noFolder = ENOENT;
#endif
  const std::filesystem::path folder = dir / "removed";
  Start(folder);
  const std::string reason = platform::SystemErrorMessage(noFolder);
  struct Case {
    const char* file;
    int32_t (*save)(TFiscalPrinter&);
    const char* prefix;
  } cases[] = {
      {"CashControl.cfg", [](TFiscalPrinter& e) { return e.SaveParams(); }, "Ошибка записи параметров реестра: "},
      {"Timeouts.cfg", [](TFiscalPrinter& e) { return e.SaveCommandParams(); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    sink.Clear();
    const std::string text =
        std::string(c.prefix) + "Не удалось создать файл \"" + cp::PathText(folder / c.file) + "\": " + reason;
    EXPECT_EQ(c.save(*engine), E_UNKNOWN);
    EXPECT_EQ(engine->ResultCode, E_UNKNOWN);
    EXPECT_EQ(engine->ResultCodeDescription, text);
    EXPECT_TRUE(Logged(text));
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
}

#ifdef _WIN32
// Another program holds "CashControl.cfg" open, so it cannot be replaced: unchanged settings
// still save, changed ones fail, naming the file, and the file keeps what it held.
TEST_F(SettingsFileSave, UnchangedSettingsSaveWhereTheFileCannotBeReplaced) {
  Start(dir.path());
  engine->SetCashControlHost("10.0.0.1");
  ASSERT_EQ(engine->SaveParams(), 0) << engine->ResultCodeDescription;
  const std::filesystem::path file = dir / "CashControl.cfg";
  const std::string saved = TempFolder::Read(file);
  HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(engine->SaveParams(), 0) << engine->ResultCodeDescription;
  engine->SetCashControlHost("10.0.0.2");
  EXPECT_EQ(engine->SaveParams(), E_UNKNOWN);
  // The system says the file is in use, or that access is denied.
  const std::string text = "Ошибка записи параметров реестра: Ошибка записи файла \"" + cp::PathText(file) + "\": ";
  const std::string& description = engine->ResultCodeDescription;
  EXPECT_TRUE(description == text + platform::SystemErrorMessage(ERROR_ACCESS_DENIED) ||
              description == text + platform::SystemErrorMessage(ERROR_SHARING_VIOLATION))
      << description;
  EXPECT_TRUE(Logged(description));
  CloseHandle(held);
  EXPECT_EQ(TempFolder::Read(file), saved);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}
#endif

}  // namespace
