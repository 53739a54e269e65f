// Plug-ins: the test plug-ins of tests/fakes/plugin, which tests/scripts/ui_forms.sh puts into
// the "Plugins" folders beside this program and beside Tamok.dll for its run. The list dialog
// loads them through its own use of the shared manager; a driver object notifies them after
// every command.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/FiscalPrinter.h"
#include "fakes/DirectDriver.h"
#include "fakes/FakeControl.h"
#include "fakes/FakeRegister.h"
#include "TamokGuids.h"
#include "link/untLogger.h"
#include "tests/ui/DriverFixture.h"
#include "tests/ui/HostCalls.h"
#include "tests/ui/PluginLog.h"
#include "tests/ui/UiFixtures.h"
#include "tests/ui/UiHarness.h"
#include "ui/PluginManager.h"
#include "ui/fmuPlugins.h"
#include "ui/fmuPropertyPage.h"

using namespace uitest;
namespace pp = ui::fmPropertyPage;

namespace {

// The settings page of Tamok.dll, whose list of plug-ins is that of the driver objects.
class PluginDialog : public TPageTest {};

bool Logged(const std::vector<std::string>& messages, const std::string& start, const std::string& tail) {
  for (const std::string& m : messages)
    if (m.rfind(start, 0) == 0 && m.size() >= tail.size() && m.compare(m.size() - tail.size(), tail.size(), tail) == 0)
      return true;
  return false;
}

TEST(Plugins, TheListShowsEachPluginAndConfiguresTheSelectedOne) {
  if (!HasTestPlugin(ui::PluginFolder())) GTEST_SKIP() << "no test plug-ins (run by tests/scripts/ui_forms.sh)";
  TPluginLog log;
  logging::MemorySink sink;
  SetLogEnabled(true);
  ASSERT_EQ(ui::PluginManagerUsers(), 0);

  std::vector<std::wstring> items;
  std::wstring author, description;
  int usersMeanwhile = -1;
  std::vector<std::string> beforeSelection;
  TModalDriver driver([&](DWORD ui) {
    HWND w = WaitForThreadWindow(ui, L"Загруженные модули");
    if (!w) return;
    usersMeanwhile = ui::PluginManagerUsers();
    HWND list = GetDlgItem(w, ui::fmPlugins::clbPlugins);
    items = ListItems(list);
    // Nothing selected: configuring does nothing.
    Click(GetDlgItem(w, ui::fmPlugins::btnConfigure));
    beforeSelection = log.Lines();
    SelectList(list, 0);
    author = Text(GetDlgItem(w, ui::fmPlugins::labAuthor));
    description = Text(GetDlgItem(w, ui::fmPlugins::labDescription));
    Click(GetDlgItem(w, ui::fmPlugins::btnConfigure));
    // A double click configures too.
    SendMessageTimeoutW(w, WM_COMMAND, MAKEWPARAM(ui::fmPlugins::clbPlugins, LBN_DBLCLK), LPARAM(list),
                        SMTO_NORMAL, 5000, nullptr);
    PostCommand(w, ui::fmPlugins::btnClose);
  });
  ui::ShowPluginsDlg(nullptr, nullptr);
  ASSERT_TRUE(driver.Join());
  SetLogEnabled(false);

  EXPECT_EQ(items, std::vector<std::wstring>{L"Тестовый модуль"}) << "the refused ones are not listed";
  EXPECT_EQ(author, L"Отдел испытаний");
  EXPECT_EQ(description, L"Записывает каждое уведомление драйвера в файл.");
  EXPECT_EQ(usersMeanwhile, 1) << "the open list holds the manager";
  EXPECT_EQ(beforeSelection, std::vector<std::string>{});
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"configure 1", "configure 1", "done"}))
      << "configured twice, unloaded when the list closed";
  EXPECT_EQ(ui::PluginManagerUsers(), 0);

  const auto messages = sink.Messages();
  EXPECT_TRUE(Logged(messages, "Модуль загружен: ", "TestPlugin.dll"));
  EXPECT_TRUE(Logged(messages, "Модуль отклонён: ", "NoVersionPlugin.dll: нет функции TamokPluginInit"));
  EXPECT_TRUE(Logged(messages, "Модуль отклонён: ", "WrongVersionPlugin.dll: версия интерфейса 2, нужна 1"));
}

// The plug-ins that fail inside every call (tests/fakes/plugin), beside the good one, in a
// folder of this test; they load in file-name order, the good one last.
class PluginFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    const std::filesystem::path built = std::filesystem::path(exe).parent_path().parent_path();
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // A folder of each test: the faulted plug-ins of a test before stay loaded from theirs.
    folder = std::filesystem::path(temp) /
             ("tamok-faulty-plugins-" + std::to_string(GetCurrentProcessId()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder);
    const std::pair<const char*, const wchar_t*> plugins[] = {{"plugins", L"TestPlugin.dll"},
                                                              {"plugins-faulty", L"AccessViolationPlugin.dll"},
                                                              {"plugins-faulty", L"RaisingPlugin.dll"}};
    for (const auto& [dir, name] : plugins) {
      const std::filesystem::path from = built / dir / name;
      if (!std::filesystem::exists(from)) GTEST_SKIP() << "no test plug-in " << from.string();
      std::filesystem::copy_file(from, folder / name);
    }
    SetLogEnabled(true);
  }
  void TearDown() override {
    SetLogEnabled(false);
    std::error_code ec;
    // The faulted ones stay loaded, so their files may stay until this process ends.
    std::filesystem::remove_all(folder, ec);
  }
  // The calls a plug-in wrote down, without the thread a notice came on: those of a faulty one
  // begin with its name.
  static std::vector<std::string> Calls(const TPluginLog& log, const std::string& faulty) {
    std::vector<std::string> calls;
    for (std::string line : log.Lines()) {
      if (const size_t thread = line.find(" thread "); thread != std::string::npos) line.resize(thread);
      if (faulty.empty() && (line.rfind("notice", 0) == 0 || line.rfind("configure", 0) == 0 || line == "done"))
        calls.push_back(line);
      else if (!faulty.empty() && line.rfind(faulty + " ", 0) == 0)
        calls.push_back(line.substr(faulty.size() + 1));
    }
    return calls;
  }
  // A manager over the folder, its three plug-ins loaded.
  std::unique_ptr<ui::TPluginManager> LoadedManager() {
    auto manager = std::make_unique<ui::TPluginManager>(folder);
    manager->LoadPlugins();
    EXPECT_EQ(manager->Count(), 3);
    return manager;
  }
  static bool LoggedFault(const std::vector<std::string>& messages, const std::string& plugin, const std::string& code) {
    for (const std::string& m : messages)
      if (m.rfind("Сбой модуля: ", 0) == 0 && m.find(plugin + ".dll: исключение " + code + " по адресу 0x") != std::string::npos &&
          m.find("модуль больше не вызывается") != std::string::npos)
        return true;
    return false;
  }

  std::filesystem::path folder;
  TPluginLog log;
  logging::MemorySink sink;
};

// A fault inside a notice is logged, that plug-in hears nothing more, and the command it was
// told of keeps its result and its answer; the plug-ins after it still hear of it.
TEST_F(PluginFaults, AFaultInANoticeEndsThatPluginsCallsAndTheCommandStands) {
  {
    const std::unique_ptr<ui::TPluginManager> plugins = LoadedManager();
    ui::TPluginManager& manager = *plugins;
    fakereg::FakeRegister reg;
    TFiscalPrinter engine;
    engine.SetDriverFactory(
        [&reg](TFiscalPrinter&, int32_t) { return std::make_unique<tamok_test::DirectDriver>(reg); });
    engine.SetPluginBroadcast([&manager](const std::string& record) { manager.Broadcast(0, record); });
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      engine.OperatorNumber = 0;
      EXPECT_EQ(engine.Beep(), 0);
      EXPECT_EQ(engine.ResultCode, 0);
      EXPECT_EQ(engine.ResultCodeDescription, "Ошибок нет");
      EXPECT_EQ(engine.OperatorNumber, 30) << "the answer was decoded";
    }
    EXPECT_FALSE(manager.Configure(0, nullptr)) << "a faulted plug-in is not configured";
  }
  // The engine has no owner here: the notice carries 0, which the test plug-in reports so.
  const std::string notice = "notice 0 code 13 size 8 result -99999";
  EXPECT_EQ(Calls(log, "AccessViolationPlugin"), std::vector<std::string>{notice});
  EXPECT_EQ(Calls(log, "RaisingPlugin"), std::vector<std::string>{notice});
  EXPECT_EQ(Calls(log, ""), (std::vector<std::string>{notice, notice, "done"}));
  const auto messages = sink.Messages();
  EXPECT_TRUE(LoggedFault(messages, "AccessViolationPlugin", "C0000005h"));
  EXPECT_TRUE(LoggedFault(messages, "RaisingPlugin", "E06D7363h"));
}

// A fault in the configure call: the same, and no notice reaches that plug-in afterwards.
TEST_F(PluginFaults, AFaultInConfigureEndsThatPluginsCalls) {
  {
    const std::unique_ptr<ui::TPluginManager> manager = LoadedManager();
    for (int i = 0; i < 3; ++i) manager->Configure(i, nullptr);
    manager->Broadcast(0, std::string(8, '\0'));
  }
  EXPECT_EQ(Calls(log, "AccessViolationPlugin"), std::vector<std::string>{"configure 0"});
  EXPECT_EQ(Calls(log, "RaisingPlugin"), std::vector<std::string>{"configure 0"});
  EXPECT_EQ(Calls(log, ""), (std::vector<std::string>{"configure 0", "notice 0 code 00 size 8 result -99999", "done"}));
  const auto messages = sink.Messages();
  EXPECT_TRUE(LoggedFault(messages, "AccessViolationPlugin", "C0000005h"));
  EXPECT_TRUE(LoggedFault(messages, "RaisingPlugin", "E06D7363h"));
}

TEST(Plugins, AMissingFolderGivesAnEmptyList) {
  wchar_t dir[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, dir);
  ui::TPluginManager manager(std::filesystem::path(dir) / L"tamok-no-such-folder" / L"Plugins");
  manager.LoadPlugins();
  EXPECT_EQ(manager.Count(), 0);
  EXPECT_FALSE(manager.Configure(0, nullptr));
  manager.Broadcast(0, std::string(8, '\0'));
}

// The search's worker sends notices while the window's thread takes and gives back uses of
// the manager (the list of plug-ins opened and closed): every notice reaches the plug-in
// exactly once and the count ends at zero, however the two interleave.
TEST(Plugins, UsesAndNoticesFromTwoThreadsAreSerialised) {
  if (!HasTestPlugin(ui::PluginFolder())) GTEST_SKIP() << "no test plug-ins (run by tests/scripts/ui_forms.sh)";
  TPluginLog log;
  constexpr int kRounds = 60;
  std::thread worker([] {
    for (int i = 0; i < kRounds; ++i) {
      ui::TPluginUse use;
      use.Broadcast(0, std::string(8, '\0'));
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    ui::TPluginManager& m = ui::GetPluginManager();
    EXPECT_EQ(m.Count(), 1);
    ui::ReleasePluginManager();
  }
  worker.join();
  EXPECT_EQ(ui::PluginManagerUsers(), 0);
  int notices = 0;
  for (const std::string& line : log.Lines())
    if (line.rfind("notice 0 code 00 size 8", 0) == 0) ++notices;
  EXPECT_EQ(notices, kRounds);
}

TEST(Plugins, ADriverObjectNotifiesThemOnceAfterEveryCommand) {
  const std::filesystem::path dllPlugins = DriverPluginFolder();
  if (!HasTestPlugin(dllPlugins) || !FakeRegisterPort() || !FakeControlPort())
    GTEST_SKIP() << "no test plug-ins or no fake register (run by tests/scripts/ui_forms.sh)";
  TPluginLog log;
  fakereg::ControlClient control;
  control.Connect("127.0.0.1", FakeControlPort());
  control.Command("reset");
  {
    auto d = NewDriver();
    ASSERT_TRUE(d);
    ui::TDriver driver(d.Get());
    driver.Set(&tlb::ITamok48::put_ComNumber, FakeRegisterPort());
    EXPECT_EQ(driver.Call(&tlb::ITamok48::GetECRStatus), 0);
    EXPECT_EQ(driver.Call(&tlb::ITamok48::Beep), 0);
    EXPECT_EQ(driver.Call(&tlb::ITamok48::GetECRStatus), 0);
  }
  std::vector<std::string> expected;
  const std::string thread = std::to_string(GetCurrentThreadId());
  for (const std::string& hex : control.Command("requests"))
    expected.push_back("notice 0 code " + hex.substr(0, 2) + " size 8 result 0 thread " + thread);
  ASSERT_GE(expected.size(), 3u);
  std::vector<std::string> notices;
  for (const std::string& line : log.Lines())
    if (line.rfind("notice", 0) == 0) notices.push_back(line);
  EXPECT_EQ(notices, expected) << "one notice per command the register executed, with its code, on the "
                                   "thread that ran it";
}

// A plug-in's configure dialog stays open on the window's thread while a program's other
// thread runs a command on a driver object of its own: that command's notice reaches the
// plug-in and the command returns, the dialog still open.
TEST_F(PluginDialog, ACommandOfAnotherThreadReturnsWhileAConfigureDialogIsOpen) {
  if (!HasTestPlugin(DriverPluginFolder()) || !FakeRegisterPort())
    GTEST_SKIP() << "no test plug-ins or no fake register (run by tests/scripts/ui_forms.sh)";
  TPluginLog log;
  SetEnvironmentVariableW(L"TAMOK_TEST_PLUGIN_BOX", L"1");
  ASSERT_TRUE(ActivatePage());
  const int port = FakeRegisterPort();

  bool boxOpen = false, returnedWhileOpen = false, boxStillOpen = false;
  HRESULT made = E_FAIL;
  int32_t result = -99;
  DWORD workerThread = 0;
  TModalDriver script([&](DWORD ui) {
    HWND list = WaitForThreadWindow(ui, L"Загруженные модули");
    if (!list) return;
    SelectList(GetDlgItem(list, ui::fmPlugins::clbPlugins), 0);
    PostClick(GetDlgItem(list, ui::fmPlugins::btnConfigure));
    HWND box = WaitForMessageBox(ui, L"Тестовый модуль");
    boxOpen = box != nullptr;
    // The other thread: a driver object of its own, one command on the fake register.
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread worker([&] {
      workerThread = GetCurrentThreadId();
      const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      {
        ui::TComPtr<tlb::ITamok48> other;
        made = CreateFromModule(tamok::kClsidTamok, tamok::kInterfaceIds[std::size(tamok::kInterfaceIds) - 1],
                                other.OutVoid());
        if (SUCCEEDED(made)) {
          ui::TDriver d(other.Get());
          d.Set(&tlb::ITamok48::put_ComNumber, port);
          result = d.Call(&tlb::ITamok48::GetECRStatus);
          d.Call(&tlb::ITamok48::Disconnect);
        }
      }
      if (SUCCEEDED(init)) CoUninitialize();
      SetEvent(done);
    });
    returnedWhileOpen = WaitForSingleObject(done, 30000) == WAIT_OBJECT_0;
    boxStillOpen = box && IsWindow(box) && IsWindowVisible(box);
    if (box) Answer(box, IDOK);
    worker.join();  // the dialog is closed: a command it held ends now
    CloseHandle(done);
    PostCommand(list, ui::fmPlugins::btnClose);
  });
  Click(Child(Host(), pp::btnModules));
  const bool finished = script.Join(60000);
  SetEnvironmentVariableW(L"TAMOK_TEST_PLUGIN_BOX", nullptr);
  ASSERT_TRUE(finished);

  ASSERT_TRUE(boxOpen) << "the plug-in's dialog did not open";
  ASSERT_EQ(made, S_OK);
  EXPECT_TRUE(returnedWhileOpen) << "the command waited for the plug-in's dialog";
  EXPECT_TRUE(boxStillOpen);
  EXPECT_EQ(result, 0);
  bool noticed = false;
  for (const TNotice& n : Notices(log.Lines())) noticed = noticed || n.Thread == workerThread;
  EXPECT_TRUE(noticed) << "the other thread's command reached the plug-in";
}

}  // namespace
