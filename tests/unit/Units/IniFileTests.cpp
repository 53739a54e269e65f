#include "Units/IniFile.h"

#include <gtest/gtest.h>

#include "fakes/TempFolder.h"

namespace {

using tamok_test::TempFolder;

TEST(IniFile, LooksUpSectionsAndKeysLikeWindows) {
  TIniFile ini;
  ini.LoadFromString(
      "; comment\r\n"
      "[Параметры]\r\n"
      "  Использование = 1  \r\n"
      "Quoted=\"  a b  \"\r\n"
      "Half=\"open\r\n"
      "Empty=\r\n"
      "Twice=first\r\n"
      "Twice=second\r\n"
      "[ b6 ]\n"           // LF alone
      "Таймаут=150000\r"   // CR alone
      "[Параметры]\r\n"    // a second section of the same name does not win
      "Использование=7\r\n");
  struct Case { const char* section; const char* key; const char* value; };
  const Case cases[] = {
      {"Параметры", "Использование", "1"},
      {"ПАРАМЕТРЫ", "использование", "1"},  // Cyrillic case folding
      {"параметры", "  ИСПОЛЬЗОВАНИЕ ", "1"},
      {"Параметры", "Quoted", "  a b  "},
      {"Параметры", "Half", "\"open"},
      {"Параметры", "Empty", ""},
      {"Параметры", "twice", "first"},
      {"B6", "ТАЙМАУТ", "150000"},
  };
  for (const auto& c : cases) {
    auto v = ini.ReadValue(c.section, c.key);
    ASSERT_TRUE(v.has_value()) << c.section << "/" << c.key;
    EXPECT_EQ(*v, c.value) << c.section << "/" << c.key;
  }
  EXPECT_FALSE(ini.ReadValue("Параметры", "; comment"));
  EXPECT_FALSE(ini.ReadValue("Нет", "Использование"));
  EXPECT_EQ(ini.ReadString("B6", "Нет", "def"), "def");
  EXPECT_FALSE(ini.Damaged());
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Параметры", "b6", "Параметры"}));
  EXPECT_EQ(ini.ReadSection("параметры"),
            (std::vector<std::string>{"Использование", "Quoted", "Half", "Empty", "Twice", "Twice"}));
}

TEST(IniFile, ReadsIntegersStrictly) {
  struct Case { const char* text; std::optional<int32_t> value; };
  const Case cases[] = {
      {"10000", 10000},   {"-5", -5},           {"+7", 7},          {" 42 ", 42},
      {"2147483647", 2147483647},               {"-2147483648", INT32_MIN},
      {"2147483648", {}}, {"99999999999", {}},  {"abc", {}},        {"12a", {}},
      {"", {}},           {"0x10", {}},         {"++1", {}},        {"1 2", {}},
  };
  for (const auto& c : cases) {
    TIniFile ini;
    ini.LoadFromString(std::string("[s]\r\nk=") + c.text + "\r\n");
    EXPECT_EQ(ini.ReadIntegerValue("s", "k"), c.value) << '"' << c.text << '"';
    EXPECT_EQ(ini.ReadInteger("s", "k", -99), c.value.value_or(-99)) << '"' << c.text << '"';
  }
  TIniFile ini;
  EXPECT_EQ(ini.ReadInteger("s", "missing", 3), 3);
}

TEST(IniFile, WritesInPlaceAndAppendsAtTheEnds) {
  TIniFile ini;
  ini.LoadFromString(
      "; head\r\n"
      "[A]\r\n"
      "Key=1\r\n"
      "; note\r\n"
      "\r\n"
      "[B]\r\n"
      "x=1\r\n");
  ini.WriteString("a", "KEY", "2");      // replaced in place, the file's spelling kept
  ini.WriteString("A", "New", "3");      // end of its section, before the blank line
  ini.WriteInteger("Новая", "Число", -4);  // new section at the end, after a blank line
  EXPECT_EQ(ini.SaveToString(),
            "; head\r\n"
            "[A]\r\n"
            "Key=2\r\n"
            "; note\r\n"
            "New=3\r\n"
            "\r\n"
            "[B]\r\n"
            "x=1\r\n"
            "\r\n"
            "[Новая]\r\n"
            "Число=-4\r\n");
  EXPECT_EQ(ini.ReadInteger("НОВАЯ", "число", 0), -4);

  TIniFile fresh;
  fresh.WriteString("S", "k", "v");
  fresh.WriteString("T", "k", "w");
  EXPECT_EQ(fresh.SaveToString(), "[S]\r\nk=v\r\n\r\n[T]\r\nk=w\r\n");

  fresh.DeleteKey("s", "K");
  fresh.EraseSection("t");
  EXPECT_EQ(fresh.SaveToString(), "[S]\r\n\r\n");
}

TEST(IniFile, RefusesWhatTheFormCannotHold) {
  struct Case { const char* section; const char* key; const char* value; };
  const Case cases[] = {
      {"", "k", "v"},   {"a]b", "k", "v"}, {"a\r\nb", "k", "v"}, {"s", "", "v"},
      {"s", "a=b", "v"}, {"s", "[k", "v"},  {"s", ";k", "v"},     {"s", "k", "line\r\nbreak"},
      {"s", "k", "lf\nonly"},
  };
  for (const auto& c : cases) {
    TIniFile ini;
    EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), EIniFileError)
        << c.section << "/" << c.key;
    EXPECT_EQ(ini.SaveToString(), "");
  }
}

TEST(IniFile, DamagedLinesAreListedAndKept) {
  const std::string text =
      "orphan=1\r\n"           // before any section: cannot be looked up
      "[01]\r\n"
      "Таймаут=5000\r\n"
      "\x01\x02garbage\r\n"     // no '='
      "=novalue\r\n"           // no key
      "[02\r\n"                // broken header
      "Таймаут=7000\r\n"       // ...so this key belongs to no section
      "[03]\r\n"
      "Таймаут=9000";          // last line without its line end
  TIniFile ini;
  ini.LoadFromString(text);
  ASSERT_TRUE(ini.Damaged());
  std::vector<int> numbers;
  for (const auto& b : ini.BadLines()) numbers.push_back(b.Number);
  EXPECT_EQ(numbers, (std::vector<int>{1, 4, 5, 6, 7}));
  EXPECT_EQ(ini.BadLines()[1].Text, "\x01\x02garbage");
  EXPECT_EQ(ini.ReadInteger("01", "Таймаут", 0), 5000);
  EXPECT_FALSE(ini.SectionExists("02"));
  EXPECT_EQ(ini.ReadInteger("03", "Таймаут", 0), 9000);
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"01", "03"}));
  // Writing the file back loses none of it.
  EXPECT_EQ(ini.SaveToString(), text + "\r\n");
}

TEST(IniFile, FileRoundTripThroughTemporaryFile) {
  TempFolder dir;
  const auto file = dir / "Test.cfg";
  TIniFile ini;
  EXPECT_FALSE(ini.LoadFromFile(file));

  ini.WriteString("Раздел", "Ключ", "Значение");
  ini.SaveToFile(file);
  TempFolder::Write(dir / "other.txt", "keep");
  ini.WriteInteger("Раздел", "Ключ", 2);
  ini.SaveToFile(file);  // replaces the existing file

  EXPECT_EQ(TempFolder::Read(file), "[Раздел]\r\nКлюч=2\r\n");
  TIniFile back;
  ASSERT_TRUE(back.LoadFromFile(file));
  EXPECT_EQ(back.ReadInteger("раздел", "КЛЮЧ", 0), 2);

  // Nothing but the two files is left in the folder.
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++count;
  }
  EXPECT_EQ(count, 2);
}

TEST(IniFile, FailedSaveRaisesAndLeavesNoTemporaryFile) {
  TempFolder dir;
  TIniFile ini;
  ini.WriteString("S", "k", "v");
  EXPECT_THROW(ini.SaveToFile(dir / "missing" / "x.cfg"), EIniFileError);

  // The rename itself fails: the target is a folder. The folder stays, no temporary is left.
  std::filesystem::create_directory(dir / "x.cfg");
  TempFolder::Write(dir / "x.cfg" / "inside", "1");
  EXPECT_THROW(ini.SaveToFile(dir / "x.cfg"), EIniFileError);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "x.cfg"));
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++count;
  }
  EXPECT_EQ(count, 1);
}

}  // namespace
