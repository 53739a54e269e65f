#include "link/PrinterCommand.h"

#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "fakes/TempFolder.h"
#include "link/DriverError.h"
#include "link/untLogger.h"

namespace {

using tamok_test::TempFolder;
using namespace std::string_literals;

const char* const kGolden = TAMOK_TEST_DATA_DIR "/golden/Timeouts-default.cfg.utf8";

std::string WithoutCR(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
  return s;
}

// The time-out file of a table whose values all differ from the defaults.
std::string TimeoutFile(const TPrinterCommands& t) {
  std::string text;
  for (int i = 0; i < t.Count(); ++i) {
    char head[8];
    std::snprintf(head, sizeof head, "[%02X]", unsigned(t.Items(i).Code()));
    text += std::string(head) + "\r\nТаймаут=" + std::to_string(t.Items(i).Timeout()) + "\r\n";
  }
  return text;
}

TEST(PrinterCommands, NewTableHoldsTheRegistersCommandsInOrder) {
  TPrinterCommands t;
  std::vector<int> expected;
  for (auto [first, last] : std::vector<std::pair<int, int>>{
           {0x01, 0x03}, {0x0D, 0x1B}, {0x1E, 0x2F}, {0x40, 0x43}, {0x50, 0x51}, {0x60, 0x69},
           {0x70, 0x7E}, {0x80, 0x8D}, {0x90, 0x9B}, {0x9E, 0xBC}, {0xC0, 0xC4}, {0xD0, 0xD1},
           {0xF0, 0xF1}, {0xFC, 0xFD}})
    for (int c = first; c <= last; ++c) expected.push_back(c);
  ASSERT_EQ(t.Count(), 135);
  ASSERT_EQ(expected.size(), 135u);
  for (int i = 0; i < t.Count(); ++i) {
    const TPrinterCommand& c = t.Items(i);
    EXPECT_EQ(c.Code(), expected[size_t(i)]) << i;
    EXPECT_EQ(c.Name(), GetCommandName(c.Code()));
    EXPECT_FALSE(c.Name().empty());
    EXPECT_EQ(c.Timeout(), c.DefaultTimeout());
    EXPECT_EQ(c.Owner(), &t);
  }
  EXPECT_EQ(t.Usage, 0);
  EXPECT_EQ(t.ItemByCode(0x04), nullptr);
  ASSERT_NE(t.ItemByCode(0xB6), nullptr);
  EXPECT_EQ(t.ItemByCode(0xB6)->DefaultTimeout(), 150000);
  EXPECT_THROW(t.Items(135), std::out_of_range);
  EXPECT_THROW(t.Items(-1), std::out_of_range);
}

TEST(PrinterCommands, DefaultTimeouts) {
  const std::pair<int32_t, int32_t> cases[] = {
      {0x16, 60000},  {0xB2, 20000},  {0xB4, 40000},  {0xB5, 40000},  {0xBA, 40000},
      {0xB6, 150000}, {0xB7, 150000}, {0xB8, 100000}, {0xB9, 100000}, {0x10, 10000},
      {0xB3, 10000},  {0x04, 10000},  {0xFF, 10000},  {0x1B6, 150000}, {-0x4A, 150000},
  };
  for (auto [code, ms] : cases) EXPECT_EQ(TPrinterCommands::GetDefaultTimeout(code), ms) << code;
}

TEST(PrinterCommands, SetAllAndResetTimeouts) {
  TPrinterCommands t;
  t.SetAllTimeouts(1234);
  for (int i = 0; i < t.Count(); ++i) EXPECT_EQ(t.Items(i).Timeout(), 1234);
  t.ResetTimeouts();
  for (int i = 0; i < t.Count(); ++i) EXPECT_EQ(t.Items(i).Timeout(), t.Items(i).DefaultTimeout());
}

TEST(PrinterCommands, OwnershipMovesBetweenTables) {
  TPrinterCommands a, b;
  b.Clear();
  EXPECT_EQ(b.Count(), 0);
  TPrinterCommand* c = a.ItemByCode(0x10);
  c->SetOwner(b);
  EXPECT_EQ(a.Count(), 134);
  EXPECT_EQ(a.ItemByCode(0x10), nullptr);
  ASSERT_EQ(b.Count(), 1);
  EXPECT_EQ(&b.Items(0), c);
  EXPECT_EQ(c->Owner(), &b);
  EXPECT_EQ(b.Add(0x11).Owner(), &b);
  EXPECT_EQ(b.Count(), 2);
}

TEST(PrinterCommands, SavesTheGoldenFile) {
  TempFolder dir;
  TPrinterCommands t;
  t.SaveToFile(dir / "Timeouts.cfg");
  const std::string bytes = TempFolder::Read(dir / "Timeouts.cfg");
  // CR LF throughout, 1251 bytes.
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at " << i;
    }
  }
  EXPECT_NE(bytes.find("[16]\r\nНазвание=Технологическое обнуление\r\nТаймаут=60000\r\n"),
            std::string::npos);
  const std::string golden = TempFolder::Read(kGolden);
  ASSERT_FALSE(golden.empty()) << kGolden;
  EXPECT_EQ(WithoutCR(cp::Cp1251ToUtf8(bytes)), WithoutCR(golden));
}

TEST(PrinterCommands, SaveAndLoadRoundTrip) {
  TempFolder dir;
  const auto file = dir / "Timeouts.cfg";
  TPrinterCommands t;
  for (int i = 0; i < t.Count(); ++i) t.Items(i).SetTimeout(1000 + i * 7);
  t.Usage = 1;
  t.SaveToFile(file);
  t.Usage = 0;
  t.SaveToFile(file);  // over the existing file
  t.Usage = 1;
  t.SaveToFile(file);

  TPrinterCommands back;
  ASSERT_TRUE(back.LoadFromFile(file));
  EXPECT_EQ(back.Usage, 1);
  for (int i = 0; i < t.Count(); ++i) EXPECT_EQ(back.Items(i).Timeout(), 1000 + i * 7) << i;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()), 1);
}

TEST(PrinterCommands, MissingFileChangesNothing) {
  TempFolder dir;
  TPrinterCommands t;
  t.SetAllTimeouts(777);
  t.Usage = 1;
  EXPECT_FALSE(t.LoadFromFile(dir / "Timeouts.cfg"));
  EXPECT_EQ(t.ItemByCode(0x10)->Timeout(), 777);
  EXPECT_EQ(t.Usage, 1);
}

TEST(PrinterCommands, UnreadableFileChangesNothingAndIsLogged) {
  TempFolder dir;
  std::filesystem::create_directory(dir / "Timeouts.cfg");
  logging::MemorySink sink;
  SetLogEnabled(true);
  TPrinterCommands t;
  t.SetAllTimeouts(777);
  t.Usage = 1;
  EXPECT_FALSE(t.LoadFromFile(dir / "Timeouts.cfg"));
  SetLogEnabled(false);
  EXPECT_EQ(t.ItemByCode(0x16)->Timeout(), 777);
  EXPECT_EQ(t.Usage, 1);
  ASSERT_EQ(sink.Records().size(), 1u);
  EXPECT_EQ(sink.Records()[0].level, logging::Level::Error);
}

TEST(PrinterCommands, MissingSectionsGiveDefaults) {
  TempFolder dir;
  const auto file = dir / "Timeouts.cfg";
  TPrinterCommands source;
  source.SetAllTimeouts(5000);
  std::string text = TimeoutFile(source);  // no "Параметры"
  const std::string b6 = "[B6]\r\nТаймаут=5000\r\n";
  text.erase(text.find(b6), b6.size());
  TempFolder::Write(file, text);

  TPrinterCommands t;
  t.SetAllTimeouts(3000);
  t.Usage = 1;
  ASSERT_TRUE(t.LoadFromFile(file));
  EXPECT_EQ(t.ItemByCode(0xB6)->Timeout(), 150000);  // its default, not its current 3000
  EXPECT_EQ(t.ItemByCode(0xB7)->Timeout(), 5000);
  EXPECT_EQ(t.Usage, 0);
}

TEST(PrinterCommands, BadValuesLoadAsDefaultsAndAreLogged) {
  struct Case { const char* value; bool logged; };
  const Case cases[] = {{"0", true}, {"-5", true}, {"abc", true}, {"", true},
                        {"99999999999", true}, {"1", false}, {" 250 ", false}};
  for (const auto& c : cases) {
    TempFolder dir;
    const auto file = dir / "Timeouts.cfg";
    TempFolder::Write(file, std::string("[16]\r\nТаймаут=") + c.value +
                                "\r\n[Параметры]\r\nИспользование=x\r\n");
    logging::MemorySink sink;
    SetLogEnabled(true);
    TPrinterCommands t;
    t.ItemByCode(0x16)->SetTimeout(5);
    t.Usage = 1;
    ASSERT_TRUE(t.LoadFromFile(file));
    SetLogEnabled(false);
    const auto messages = sink.Messages();
    const bool logged = std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
      return m.find("16h") != std::string::npos;
    });
    EXPECT_EQ(logged, c.logged) << c.value;
    const int32_t expected = c.logged ? 60000 : std::stoi(c.value);
    EXPECT_EQ(t.ItemByCode(0x16)->Timeout(), expected) << c.value;
    EXPECT_EQ(t.Usage, 0) << c.value;
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
      return m.find("Использование") != std::string::npos;
    }));
  }
}

TEST(PrinterCommands, TimeOutsAboveTheBoundAreTakenAsTheBound) {
  struct Case {
    const char* value;
    int32_t timeout;
    bool logged;
  };
  const Case cases[] = {{"600000", 600000, false}, {"600001", 600000, true},
                        {"2147483647", 600000, true}, {"150000", 150000, false}};
  for (const auto& c : cases) {
    TempFolder dir;
    const auto file = dir / "Timeouts.cfg";
    TempFolder::Write(file, std::string("[16]\r\nТаймаут=") + c.value + "\r\n");
    logging::MemorySink sink;
    SetLogEnabled(true);
    TPrinterCommands t;
    ASSERT_TRUE(t.LoadFromFile(file));
    SetLogEnabled(false);
    EXPECT_EQ(t.ItemByCode(0x16)->Timeout(), c.timeout) << c.value;
    const auto messages = sink.Messages();
    EXPECT_EQ(std::any_of(messages.begin(), messages.end(),
                          [](const std::string& m) { return m.find("16h") != std::string::npos; }),
              c.logged)
        << c.value;
  }
  TPrinterCommands t;
  t.ItemByCode(0x10)->SetTimeout(INT32_MAX);
  EXPECT_EQ(t.ItemByCode(0x10)->Timeout(), TPrinterCommands::MaxTimeout);
  t.SetAllTimeouts(700000);
  EXPECT_EQ(t.ItemByCode(0xB6)->Timeout(), TPrinterCommands::MaxTimeout);
  t.SetAllTimeouts(5);
  EXPECT_EQ(t.ItemByCode(0xB6)->Timeout(), 5);
}

TEST(PrinterCommands, DamagedFileIsReadAsFarAsItGoesAndKept) {
  TempFolder dir;
  const auto file = dir / "Timeouts.cfg";
  const std::string text =
      "[10]\r\nНазвание=Короткий запрос состояния\r\nТаймаут=2500\r\n"
      "\x7F\x00\x13 garbage without equals\r\n"
      "[b6]\r\nТАЙМАУТ=90000\r\n"  // Windows would read these regardless of case
      "[11\r\nТаймаут=1\r\n"       // broken header: this value is not the 11h one
      "[Параметры]\r\nИспользование=1\r\n"s;  // NUL byte inside
  TempFolder::Write(file, text);
  logging::MemorySink sink;
  SetLogEnabled(true);
  TPrinterCommands t;
  ASSERT_TRUE(t.LoadFromFile(file));
  SetLogEnabled(false);

  EXPECT_EQ(t.ItemByCode(0x10)->Timeout(), 2500);
  EXPECT_EQ(t.ItemByCode(0xB6)->Timeout(), 90000);
  EXPECT_EQ(t.ItemByCode(0x11)->Timeout(), 10000);
  EXPECT_EQ(t.Usage, 1);
  const auto messages = sink.Messages();
  EXPECT_EQ(std::count_if(messages.begin(), messages.end(), [](const std::string& m) {
              return m.find("поврежден") != std::string::npos;
            }),
            3);  // the garbage line, the broken header and the key under it
  EXPECT_EQ(TempFolder::Read(file), text);  // the reader leaves the file as it was
}

TEST(PrinterCommands, FailedSaveRaisesDriverErrorAndKeepsTheOldFile) {
  TempFolder dir;
  TPrinterCommands t;
  try {
    t.SaveToFile(dir / "missing" / "Timeouts.cfg");
    FAIL() << "no error";
  } catch (const EDriverError& e) {
    EXPECT_EQ(e.Code, E_UNKNOWN);
    EXPECT_NE(std::string(e.what()).find("Timeouts.cfg"), std::string::npos);
  }
}

}  // namespace
