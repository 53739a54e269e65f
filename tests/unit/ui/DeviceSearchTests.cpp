// The device search's body against a scripted private driver: what the result list shows
// while and after each port is probed, the result words, stopping, and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "link/DriverError.h"
#include "ui/DeviceSearch.h"

namespace {

using ui::TSearchChange;

// Runs ui::RunDeviceSearch without hardware. A test fills a ScriptedSearchDriver with port names
// and a PortScript for the ports that matter; the search calls the driver, which answers by the
// port number and speed set last and logs the calls that control the port. The changes the search
// reports go through a sink into ListModel, which rebuilds the rows. The tests then compare rows,
// result words and the call log. The stop flag is set before the run or from the OnConnect hook.
struct PortScript {
  int AnswerSpeed = -1;  // the speed index at which the register answers; -1: silent
  int ErrorSpeed = -1;   // the speed index at which Connect gives ErrorCode
  int32_t ErrorCode = 0;
  bool LockFails = false;
  std::wstring Description = L"ФР-К                ";
};

class ScriptedSearchDriver : public ui::TSearchDriver {
 public:
  int32_t ServerConnect() override {
    Calls.push_back("ServerConnect");
    return Result(ServerResult, L"Ошибка подключения");
  }
  std::wstring GetPortNames() override { return Names; }
  void SetComNumber(int32_t value) override {
    com_ = value;
    Calls.push_back("ComNumber " + std::to_string(value));
  }
  void SetBaudRate(int32_t value) override {
    speed_ = value;
    Calls.push_back("BaudRate " + std::to_string(value));
  }
  int32_t LockPort() override {
    Calls.push_back("LockPort");
    // The map's operator[] makes a default PortScript for a port the test did not script, so such
    // a port locks and then stays silent at every speed, as COM7 does in the first test.
    return Ports[com_].LockFails ? Result(-18, L"Порт занят") : Result(0, L"Ошибок нет");
  }
  int32_t UnlockPort() override {
    Calls.push_back("UnlockPort");
    return 0;
  }
  int32_t Disconnect() override {
    Calls.push_back("Disconnect");
    return 0;
  }
  int32_t Connect() override {
    Calls.push_back("Connect");
    ++Connects;
    // The hook runs before the answer is chosen, so a stop it sets falls inside an exchange that
    // still returns its normal result.
    if (OnConnect) OnConnect(com_, speed_);
    const PortScript& p = Ports[com_];
    if (p.AnswerSpeed == speed_) return Result(0, L"Ошибок нет");
    if (p.ErrorSpeed == speed_) return Result(p.ErrorCode, L"Сбой");
    return Result(E_NOHARDWARE, L"Нет связи");
  }
  std::wstring UDescription() override { return Ports[com_].Description; }
  std::wstring ResultCodeDescription() override { return text_; }

  std::wstring Names;
  std::map<int, PortScript> Ports;
  int32_t ServerResult = 0;
  std::vector<std::string> Calls;
  int Connects = 0;
  std::function<void(int com, int speed)> OnConnect;

 private:
  // Keeps the text beside the code, so ResultCodeDescription speaks for the latest call that came
  // through here. UnlockPort and Disconnect return 0 without it and leave the earlier text in
  // place.
  int32_t Result(int32_t code, const wchar_t* text) {
    text_ = text;
    return code;
  }
  int com_ = 0, speed_ = 0;
  std::wstring text_;
};

// The list as the dialog would show it, built from the changes.
struct ListModel {
  struct Item {
    std::wstring Caption, Speed, Name;
    uint32_t Word = 0;
    // Every (speed, name) the item showed, in order.
    std::vector<std::pair<std::wstring, std::wstring>> Shown;
  };
  std::vector<Item> Items;
  int Clears = 0;

  ui::TSearchSink Sink() {
    return [this](const TSearchChange& c) {
      switch (c.Kind) {
        case TSearchChange::Clear:
          Items.clear();
          ++Clears;
          return;
        case TSearchChange::Add:
          // Rows must arrive in order, each Add naming the next free index. ASSERT_EQ leaves only
          // this lambda, so a wrong index adds no row while the search itself goes on.
          ASSERT_EQ(c.Item, int(Items.size()));
          Items.push_back({c.Text, L"", L"", c.Value, {}});
          return;
        case TSearchChange::Speed: At(c.Item).Speed = c.Text; break;
        case TSearchChange::Name: At(c.Item).Name = c.Text; break;
        case TSearchChange::Word: At(c.Item).Word = c.Value; return;
      }
      // Only Speed and Name changes get here; the other kinds return above. Each of the two adds a
      // pair, so a new speed is recorded with the name still standing from before.
      At(c.Item).Shown.emplace_back(At(c.Item).Speed, At(c.Item).Name);
    };
  }
  Item& At(int i) {
    EXPECT_LT(i, int(Items.size()));
    // A bad index throws std::out_of_range instead of reading past the rows. A negative one passes
    // the check above but becomes a huge size_t and throws here too.
    return Items.at(size_t(i));
  }
};

TEST(DeviceSearch, FindsARegisterAtItsSpeedAndTellsASilentPort) {
  ScriptedSearchDriver d;
  d.Names = L"COM3\r\nCOM7\r\n";
  d.Ports[3].AnswerSpeed = 2;  // 9600 bit/s
  ListModel list;
  std::atomic<bool> stop{false};
  ui::RunDeviceSearch(d, stop, list.Sink());

  ASSERT_EQ(list.Items.size(), 2u);
  const auto& reg = list.Items[0];
  EXPECT_EQ(reg.Caption, L"COM3");
  EXPECT_EQ(reg.Speed, L"9600");
  EXPECT_EQ(reg.Name, L"ФР-К") << "trailing blanks go";
  EXPECT_EQ(reg.Word, ui::MakeSearchWord(3, 2, true));
  // The slower speeds were shown as they were tried.
  using Shown = std::pair<std::wstring, std::wstring>;
  EXPECT_NE(std::find(reg.Shown.begin(), reg.Shown.end(), Shown(L"2400", L"идет поиск...")), reg.Shown.end());
  EXPECT_NE(std::find(reg.Shown.begin(), reg.Shown.end(), Shown(L"4800", L"идет поиск...")), reg.Shown.end());

  const auto& silent = list.Items[1];
  EXPECT_EQ(silent.Speed, L"115200");
  EXPECT_EQ(silent.Name, L"не найдено");
  EXPECT_EQ(silent.Word, ui::MakeSearchWord(7, 6, false));
  EXPECT_FALSE(ui::SearchWordFound(silent.Word));
  // COM3 answers at index 2, so it takes three attempts, 0 to 2; the silent COM7 takes all seven,
  // 0 to 6.
  EXPECT_EQ(d.Connects, 3 + 7);

  // Each port: its number, the lock, then every speed afresh, and the lock given back.
  const std::vector<std::string> firstPort(d.Calls.begin() + 1, d.Calls.begin() + 1 + 2 + 3 * 3 + 1);
  // The slice leaves out the leading ServerConnect and holds 12 calls: number and lock, three
  // speeds of three calls each, and the unlock.
  EXPECT_EQ(firstPort, (std::vector<std::string>{"ComNumber 3", "LockPort", "BaudRate 0", "Disconnect",
                                                 "Connect", "BaudRate 1", "Disconnect", "Connect",
                                                 "BaudRate 2", "Disconnect", "Connect", "UnlockPort"}));
  EXPECT_EQ(d.Calls.back(), "UnlockPort");
}

TEST(DeviceSearch, FailuresOfOnePortShowInItsLineAndTheSearchGoesOn) {
  ScriptedSearchDriver d;
  d.Names = L"COM1\r\nCOM2\r\nCOM4\r\nCOM5\r\n";
  d.Ports[1].LockFails = true;
  d.Ports[2].ErrorSpeed = 1;  // the register answers with an error byte at 4800
  d.Ports[2].ErrorCode = 0x11;
  d.Ports[4].ErrorSpeed = 0;  // the port cannot be opened
  d.Ports[4].ErrorCode = E_PORTNOTAVAILABLE;
  d.Ports[5].AnswerSpeed = 6;
  ListModel list;
  std::atomic<bool> stop{false};
  ui::RunDeviceSearch(d, stop, list.Sink());
  ASSERT_EQ(list.Items.size(), 4u);

  EXPECT_EQ(list.Items[0].Name, L"Порт занят") << "a refused lock shows the driver's text";
  EXPECT_EQ(list.Items[0].Speed, L"");
  EXPECT_FALSE(ui::SearchWordFound(list.Items[0].Word));

  // A register that answers with an error is there, at the speed it answered.
  EXPECT_EQ(list.Items[1].Speed, L"4800");
  // The script's 0x11 appears in decimal. A positive code comes from a register that is there, so
  // the port counts as found; the negative code of COM4 below ends its probing as not found.
  EXPECT_EQ(list.Items[1].Name, L"17: Сбой");
  EXPECT_EQ(list.Items[1].Word, ui::MakeSearchWord(2, 1, true));

  EXPECT_EQ(list.Items[2].Speed, L"") << "a driver failure empties the speed";
  EXPECT_EQ(list.Items[2].Name, L"-2: Сбой");
  EXPECT_EQ(list.Items[2].Word, ui::MakeSearchWord(4, 0, false));

  EXPECT_EQ(list.Items[3].Word, ui::MakeSearchWord(5, 6, true));
  // COM1 stops at the lock, COM2 answers at index 1, COM4 fails at index 0, and COM5 needs all
  // seven speeds: ten attempts in all.
  EXPECT_EQ(d.Connects, 0 + 2 + 1 + 7);
  // COM1 is among the four: UnlockPort is called even after its lock was refused.
  EXPECT_EQ(std::count(d.Calls.begin(), d.Calls.end(), "UnlockPort"), 4) << "every lock is given back";
}

TEST(DeviceSearch, AStopEndsTheSearchAfterTheExchangeInProgress) {
  ScriptedSearchDriver d;
  d.Names = L"COM1\r\nCOM2\r\n";
  std::atomic<bool> stop{false};
  d.OnConnect = [&](int, int speed) {
    if (speed == 2) stop = true;  // "Прервать" while 9600 bit/s is tried
  };
  ListModel list;
  ui::RunDeviceSearch(d, stop, list.Sink());
  // The flag goes up inside the third attempt, at index 2. That attempt finishes, no fourth
  // follows, and the row keeps the last speed tried with the found mark clear.
  EXPECT_EQ(d.Connects, 3);
  ASSERT_EQ(list.Items.size(), 1u) << "no port after the stop";
  EXPECT_EQ(list.Items[0].Speed, L"9600");
  EXPECT_EQ(list.Items[0].Name, L"не найдено");
  EXPECT_EQ(list.Items[0].Word, ui::MakeSearchWord(1, 2, false));
  EXPECT_EQ(d.Calls.back(), "UnlockPort");
}

// The dialog clears the stop flag before the worker starts; the body never clears it, so a
// stop pressed before the worker has reached the first port is not lost.
TEST(DeviceSearch, AStopBeforeTheFirstPortProbesNothing) {
  ScriptedSearchDriver d;
  d.Names = L"COM1\r\nCOM2\r\n";
  std::atomic<bool> stop{true};
  ListModel list;
  ui::RunDeviceSearch(d, stop, list.Sink());
  EXPECT_TRUE(list.Items.empty());
  EXPECT_EQ(d.Connects, 0);
  EXPECT_TRUE(stop);
}

TEST(DeviceSearch, AFailingServerConnectEndsTheSearchWithTheDriversText) {
  ScriptedSearchDriver d;
  d.Names = L"COM1\r\n";
  d.ServerResult = E_CONNECTIONERROR;
  ListModel list;
  std::atomic<bool> stop{false};
  try {
    ui::RunDeviceSearch(d, stop, list.Sink());
    ADD_FAILURE() << "no exception";
  } catch (const EDriverError& e) {
    EXPECT_EQ(e.Code, E_CONNECTIONERROR);
    EXPECT_EQ(std::string(e.what()), "Ошибка подключения");
  }
  // The list is cleared even though the run fails, so rows of an earlier search do not remain
  // beside the error.
  EXPECT_EQ(list.Clears, 1);
  EXPECT_TRUE(list.Items.empty());
  EXPECT_EQ(d.Connects, 0);
}

TEST(DeviceSearch, PortNamesGiveTheirNumbers) {
  using Ports = std::vector<std::pair<std::wstring, int32_t>>;
  EXPECT_EQ(ui::ParseSearchPorts(L"COM3\r\nCOM10\r\n"), (Ports{{L"COM3", 3}, {L"COM10", 10}}));
  // Blanks between COM and the number are accepted, and the last name needs no line end.
  EXPECT_EQ(ui::ParseSearchPorts(L"COM 1\r\nCOM 256"), (Ports{{L"COM 1", 1}, {L"COM 256", 256}}));
  // Dropped without an error: an empty line, another prefix, a missing number, zero, a number too
  // large for int32_t, and a number with a letter after it.
  EXPECT_EQ(ui::ParseSearchPorts(L"\r\nCNCA0\r\nCOM\r\nCOM0\r\nCOM99999999999\r\nCOM4x"), Ports{});
  EXPECT_EQ(ui::ParseSearchPorts(L""), Ports{});
}

TEST(DeviceSearch, ResultWordsHoldPortSpeedAndFound) {
  const uint32_t w = ui::MakeSearchWord(256, 6, true);
  // The port fills the low bits, the speed index starts at bit 24 and found is bit 31: 100h for
  // port 256, 06000000h for index 6 and 80000000h add up to this value.
  EXPECT_EQ(w, 0x86000100u);
  EXPECT_EQ(ui::SearchWordPort(w), 256);
  EXPECT_EQ(ui::SearchWordSpeed(w), 6);
  EXPECT_TRUE(ui::SearchWordFound(w));
  EXPECT_EQ(ui::SearchSpeedText(0), L"2400");
  EXPECT_EQ(ui::SearchSpeedText(6), L"115200");
  // Index 7 is one past the last speed and gives an empty text, not an error.
  EXPECT_EQ(ui::SearchSpeedText(7), L"");
}

}  // namespace
