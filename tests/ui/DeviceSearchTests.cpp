// The device search dialog under Wine: tests/scripts/ui_forms.sh maps a fake register that
// answers only at 9600 bit/s (TAMOK_UI_SEARCH_COM) and a port where nothing answers
// (TAMOK_UI_SILENT_COM), and names both in the system's list of serial ports. The dialog is
// driven through its own entry point, with the real driver object of Tamok.dll.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/ui/DriverFixture.h"
#include "tests/ui/PluginLog.h"
#include "tests/ui/UiHarness.h"
#include "ui/fmuDeviceSearch.h"

using namespace uitest;
namespace fm = ui::fmDeviceSearch;

namespace {

int EnvPort(const char* name) {
  const char* env = std::getenv(name);
  return env ? std::atoi(env) : 0;
}

// The row of the list whose port is "COM<n>", or -1.
int RowOf(HWND list, int port) {
  const std::wstring name = L"COM" + std::to_wstring(port);
  for (int i = 0; i < ListViewCount(list); ++i)
    if (ListViewRow(list, i)[0] == name) return i;
  return -1;
}

uint32_t RowWord(HWND list, int row) {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  DWORD_PTR ok = 0;
  SendMessageTimeoutW(list, LVM_GETITEMW, 0, LPARAM(&item), SMTO_NORMAL, 5000, &ok);
  return uint32_t(item.lParam);
}

// Waits (on a helper thread) for the search to end: the start button is back.
bool WaitSearchEnded(HWND w, DWORD ms) {
  const ULONGLONG deadline = GetTickCount64() + ms;
  while (GetTickCount64() < deadline) {
    if (Enabled(GetDlgItem(w, fm::btnStart)) && !Enabled(GetDlgItem(w, fm::btnStop))) return true;
    Sleep(20);
  }
  return false;
}

class DeviceSearchDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    registerPort = EnvPort("TAMOK_UI_SEARCH_COM");
    silentPort = EnvPort("TAMOK_UI_SILENT_COM");
    if (!registerPort || !silentPort) GTEST_SKIP() << "no search ports (run by tests/scripts/ui_forms.sh)";
    d = NewDriver();
    ASSERT_TRUE(d);
    driver = ui::TDriver(d.Get());
    // Settings of before the search, which a search without a pick leaves as they are.
    driver.Set(&tlb::ITamok48::put_ComNumber, 7);
    driver.Set(&tlb::ITamok48::put_BaudRate, 1);
  }
  int32_t ComNumber() { return driver.Get(&tlb::ITamok48::get_ComNumber); }
  int32_t BaudRate() { return driver.Get(&tlb::ITamok48::get_BaudRate); }

  int registerPort = 0, silentPort = 0;
  ui::TComPtr<tlb::ITamok48> d;
  ui::TDriver driver;
};

TEST_F(DeviceSearchDialog, FindsTheRegisterAt9600AndAPickSetsThePortAndSpeed) {
  TPluginLog plugins;
  std::vector<std::wstring> found, silent;
  uint32_t foundWord = 0, silentWord = 0;
  bool ended = false, startAtFirst = false, stopAtFirst = true;
  TModalDriver script([&](DWORD ui) {
    HWND w = WaitForThreadWindow(ui, L"Поиск оборудования");
    if (!w) return;
    startAtFirst = Enabled(GetDlgItem(w, fm::btnStart));
    stopAtFirst = Enabled(GetDlgItem(w, fm::btnStop));
    Click(GetDlgItem(w, fm::btnStart));
    ended = WaitSearchEnded(w, 120000);
    HWND list = GetDlgItem(w, fm::ListView);
    const int a = RowOf(list, registerPort), b = RowOf(list, silentPort);
    if (a >= 0) {
      found = ListViewRow(list, a);
      foundWord = RowWord(list, a);
    }
    if (b >= 0) {
      silent = ListViewRow(list, b);
      silentWord = RowWord(list, b);
    }
    // The silent port first: a pick of it changes nothing and closes the dialog, so the
    // register's row is picked instead, by a double click.
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageTimeoutW(list, LVM_SETITEMSTATE, WPARAM(a), LPARAM(&state), SMTO_NORMAL, 5000, nullptr);
    NMITEMACTIVATE click{};
    click.hdr.hwndFrom = list;
    click.hdr.idFrom = fm::ListView;
    click.hdr.code = NM_DBLCLK;
    click.iItem = a;
    SendMessageTimeoutW(w, WM_NOTIFY, fm::ListView, LPARAM(&click), SMTO_NORMAL, 5000, nullptr);
  });
  TFontData font;
  TRegistryUtils::LoadFont(font);
  const bool picked = ui::ShowDeviceSearchDlg(nullptr, d.Get(), font);
  ASSERT_TRUE(script.Join(150000));
  EXPECT_TRUE(startAtFirst);
  EXPECT_FALSE(stopAtFirst);
  ASSERT_TRUE(ended) << "the search ended";
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[1], L"9600");
  EXPECT_FALSE(found[2].empty()) << "the register's description";
  EXPECT_EQ(foundWord, ui::MakeSearchWord(registerPort, 2, true));
  ASSERT_EQ(silent.size(), 3u);
  EXPECT_EQ(silent[1], L"115200");
  EXPECT_EQ(silent[2], L"не найдено");
  EXPECT_EQ(silentWord, ui::MakeSearchWord(silentPort, 6, false));
  EXPECT_TRUE(picked);
  EXPECT_EQ(ComNumber(), registerPort);
  EXPECT_EQ(BaudRate(), 2);

  // The search's private driver is a driver object like any other: its commands are notified
  // to the plug-ins, from the worker thread (the device type, unanswered at the silent
  // speeds, answered at 9600 bit/s).
  if (HasTestPlugin(DriverPluginFolder())) {
    const auto lines = plugins.Lines();
    const std::string own = " thread " + std::to_string(GetCurrentThreadId());
    auto fromWorker = [&](const std::string& start) {
      for (const std::string& l : lines)
        if (l.rfind(start + " thread ", 0) == 0 && l != start + own) return true;
      return false;
    };
    EXPECT_TRUE(fromWorker("notice 0 code FC size 8 result -1"));
    EXPECT_TRUE(fromWorker("notice 0 code FC size 8 result 0"));
  }
}

TEST_F(DeviceSearchDialog, StopEndsTheSearchAndClosingWithoutAPickKeepsTheSettings) {
  std::vector<std::wstring> atStop;
  bool stoppedInTime = false, sawSilentPort = false;
  int rowsAtStop = -1, silentRow = -2;
  TModalDriver script([&](DWORD ui) {
    HWND w = WaitForThreadWindow(ui, L"Поиск оборудования");
    if (!w) return;
    HWND list = GetDlgItem(w, fm::ListView);
    Click(GetDlgItem(w, fm::btnStart));
    // Stop while the silent port is being probed at its second speed.
    const ULONGLONG deadline = GetTickCount64() + 60000;
    while (GetTickCount64() < deadline) {
      const int b = RowOf(list, silentPort);
      if (b >= 0 && ListViewRow(list, b)[1] == L"4800") {
        sawSilentPort = true;
        break;
      }
      Sleep(5);
    }
    Click(GetDlgItem(w, fm::btnStop));  // returns once the worker has ended
    stoppedInTime = Enabled(GetDlgItem(w, fm::btnStart)) && !Enabled(GetDlgItem(w, fm::btnStop));
    rowsAtStop = ListViewCount(list);
    const int b = RowOf(list, silentPort);
    silentRow = b;
    if (b >= 0) atStop = ListViewRow(list, b);
    PostCommand(w, fm::btnClose);
  });
  TFontData font;
  TRegistryUtils::LoadFont(font);
  const bool picked = ui::ShowDeviceSearchDlg(nullptr, d.Get(), font);
  ASSERT_TRUE(script.Join(90000));
  ASSERT_TRUE(sawSilentPort);
  EXPECT_TRUE(stoppedInTime) << "the stop returned with the worker ended";
  ASSERT_EQ(atStop.size(), 3u);
  EXPECT_TRUE(atStop[1] == L"4800" || atStop[1] == L"9600") << U8(atStop[1]) << ": ended within one exchange";
  EXPECT_EQ(silentRow, rowsAtStop - 1) << "no port after the one being probed";
  EXPECT_FALSE(picked);
  EXPECT_EQ(ComNumber(), 7) << "closing without a pick keeps the settings";
  EXPECT_EQ(BaudRate(), 1);
}

}  // namespace
