/*
 * Pins down how TIniFile reads, edits and writes INI text and how WriteFileReplacing changes a
 * file on disk. Text tests load a literal with LoadFromString or start empty, then look keys up or
 * edit them; where SaveToString is compared, it is compared whole, so a lost comment or blank line
 * shows. File tests work in a TempFolder and count its entries to catch a temporary file left
 * behind. Inode and mode checks are compiled only outside Windows.
 */
#include "Units/IniFile.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "fakes/FileProtection.h"
#include "fakes/TempFolder.h"
#include "platform/CodePage.h"
#include "platform/Platform.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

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
  // Names match without regard to case and with outer spaces dropped. Quotes are removed only as a
  // pair: Quoted keeps its inner spaces, while Half keeps its single quote. Of two equal keys the
  // first wins, so twice gives first.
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
  // Both equal sections are listed, in file order and with the file's spelling, but ReadSection
  // below takes keys from the first only. Repeated keys are not merged, so Twice appears two
  // times.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Параметры", "b6", "Параметры"}));
  EXPECT_EQ(ini.ReadSection("параметры"),
            (std::vector<std::string>{"Использование", "Quoted", "Half", "Empty", "Twice", "Twice"}));
}

TEST(IniFile, ReadsIntegersStrictly) {
  struct Case { const char* text; std::optional<int32_t> value; };
  // An empty optional means the text is refused. 2147483648 is one above the int32 maximum and
  // must be refused, not wrapped; one sign and outer spaces are allowed, other text around the
  // digits is not.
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
    // -99 is none of the values above, so a fallback cannot pass for a parsed number.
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
  // New follows the comment line, which counts as part of [A]; only the trailing blank line stays
  // behind it.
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
  // The first section of an empty file gets no blank line before it, the second gets one. That
  // blank line then belongs to [S] and outlives the erasing of [T] below.
  EXPECT_EQ(fresh.SaveToString(), "[S]\r\nk=v\r\n\r\n[T]\r\nk=w\r\n");

  fresh.DeleteKey("s", "K");
  fresh.EraseSection("t");
  EXPECT_EQ(fresh.SaveToString(), "[S]\r\n\r\n");
}

TEST(IniFile, RefusesWhatTheFormCannotHold) {
  struct Case { const char* section; const char* key; const char* value; };
  // Written out, key a=b with value v would be a=b=v, where the key's end is no longer clear, and
  // ;k=v would look like a comment.
  const Case cases[] = {
      {"", "k", "v"},   {"a]b", "k", "v"}, {"a\r\nb", "k", "v"}, {"s", "", "v"},
      {"s", "a=b", "v"}, {"s", "[k", "v"},  {"s", ";k", "v"},     {"s", "k", "line\r\nbreak"},
      {"s", "k", "lf\nonly"},
  };
  for (const auto& c : cases) {
    TIniFile ini;
    EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), EIniFileError)
        << c.section << "/" << c.key;
    // The refusal comes before any change: not even the section s is added.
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
  // Test.cfg and other.txt; a temporary left by either save would make it 3.
  EXPECT_EQ(count, 2);
}

// Counts direct entries only, so a folder counts as 1 whatever it holds.
int Entries(const std::filesystem::path& dir) {
  int count = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++count;
  return count;
}

// Turns the exception into its message, with a fixed text for success, so that a failed comparison
// shows either outcome. Exceptions of other types pass through and fail the test.
std::string SaveError(const TIniFile& ini, const std::filesystem::path& file) {
  try {
    ini.SaveToFile(file);
  } catch (const EIniFileError& e) {
    return e.what();
  }
  return "no error";
}

TEST(IniFile, FailedSaveNamesTheFileAndWhyAndLeavesNoTemporaryFile) {
  TempFolder dir;
  TIniFile ini;
  ini.WriteString("S", "k", "v");
#ifdef _WIN32
  const uint32_t noFolder = ERROR_PATH_NOT_FOUND;
#else
  const uint32_t noFolder = ENOENT;
#endif
  const auto missing = dir / "missing" / "x.cfg";
  EXPECT_EQ(SaveError(ini, missing), "Не удалось создать файл \"" + cp::PathText(missing) + "\": " +
                                         platform::SystemErrorMessage(noFolder));

  // The rename itself fails: the target is a folder. The folder stays, no temporary is left.
  std::filesystem::create_directory(dir / "x.cfg");
  TempFolder::Write(dir / "x.cfg" / "inside", "1");
  const std::string prefix = "Ошибка записи файла \"" + cp::PathText(dir / "x.cfg") + "\": ";
  const std::string error = SaveError(ini, dir / "x.cfg");
  EXPECT_EQ(error.substr(0, prefix.size()), prefix);
  EXPECT_GT(error.size(), prefix.size()) << "no reason given";
  EXPECT_TRUE(std::filesystem::is_directory(dir / "x.cfg"));
  EXPECT_EQ(Entries(dir.path()), 1);
}

TEST(IniFile, TheIndexFollowsWritesAndDeletes) {
  TIniFile ini;
  ini.LoadFromString(
      "[A]\r\n"
      "k=1\r\n"
      "k=2\r\n"
      "\r\n"
      "\r\n"
      "[B]\r\n"
      "x=1\r\n"
      "[a]\r\n"
      "k=3\r\n"
      "z=4\r\n");
  ini.WriteString("A", "New", "5");  // goes before the blank lines
  ini.WriteString("A", "K", "6");    // replaces the first of the two
  EXPECT_EQ(ini.ReadString("a", "new", ""), "5");
  EXPECT_EQ(ini.ReadString("A", "k", ""), "6");
  // [A] now holds k=6, k=2 and New=5, so dropping the first k must bring k=2 back into lookup.
  ini.DeleteKey("A", "k");  // the second of the two comes forward
  EXPECT_EQ(ini.ReadString("A", "k", ""), "2");
  EXPECT_EQ(ini.ReadString("A", "new", ""), "5");
  EXPECT_FALSE(ini.ValueExists("A", "z"));  // the second section [a] is never looked up
  ini.EraseSection("a");                    // both of them
  EXPECT_FALSE(ini.SectionExists("A"));
  EXPECT_EQ(ini.ReadString("B", "x", ""), "1");
  ini.WriteString("A", "k", "7");
  EXPECT_EQ(ini.ReadString("A", "K", ""), "7");
  // The old blank lines went with [A]; the one before the new [A] comes from adding it at the end.
  EXPECT_EQ(ini.SaveToString(), "[B]\r\nx=1\r\n\r\n[A]\r\nk=7\r\n");
}

#ifndef _WIN32
struct stat StatOf(const std::filesystem::path& file) {
  struct stat st {};
  // EXPECT, because ASSERT needs a function returning void; after a failure the zeroed st is
  // returned.
  EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
  return st;
}
#endif

TEST(IniFile, ReplacingAFileKeepsWhoMayReadIt) {
  TempFolder dir;
  const auto file = dir / "Secret.cfg";
  // Both directions are tried, so a result that merely follows the folder's default cannot pass
  // twice.
  for (const bool restricted : {true, false}) {
    SCOPED_TRACE(restricted ? "restricted" : "open");
    TempFolder::Write(file, "old");
    if (restricted)
      tamok_test::RestrictToOwner(file);
    else
      tamok_test::OpenToEveryone(file);
    ASSERT_EQ(tamok_test::OthersMayRead(file), !restricted);
    WriteFileReplacing(file, restricted ? "new, restricted" : "new, open");
    EXPECT_EQ(TempFolder::Read(file), restricted ? "new, restricted" : "new, open");
    EXPECT_EQ(tamok_test::OthersMayRead(file), !restricted);
    EXPECT_EQ(Entries(dir.path()), 1);
    std::filesystem::remove(file);
  }
#ifndef _WIN32
  // Natively every permission bit, and the owner and group where the process may give them.
  for (const mode_t mode : {0600, 0640, 0604, 0644, 0400, 0660}) {
    SCOPED_TRACE(mode);
    TempFolder::Write(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    // Giving a file to another user normally takes root; otherwise the ids compared below are
    // those the file was created with.
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(file.c_str(), 12345, 23456), 0);
    }
    const struct stat before = StatOf(file);
    WriteFileReplacing(file, "new");
    const struct stat after = StatOf(file);
    // A different inode proves that a new file took the old one's place, so mode and owner had to
    // be carried over. The list includes 0400, so a read-only file is replaced too.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    std::filesystem::remove(file);
  }
  // A new file gets what any new file in the folder gets.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  WriteFileReplacing(file, "new");
  // With a mask of 022 this is 0666 & ~022 = 0644.
  EXPECT_EQ(StatOf(file).st_mode & 0777, 0666 & ~mask);
  EXPECT_EQ(Entries(dir.path()), 1);
#endif
}

// Saving what the file holds already needs no right to write it.
TEST(IniFile, AFileThatHoldsTheBytesAlreadyIsLeftAsItIs) {
  TempFolder dir;
  const auto file = dir / "Same.cfg";
  WriteFileReplacing(file, "[S]\r\nk=v\r\n");
#ifdef _WIN32
  // Another program holds the file open and lets nobody rename or delete it.
  HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // The same bytes, so this must return although the open handle shares reading only; the next
  // call differs by one letter and has to fail.
  WriteFileReplacing(file, "[S]\r\nk=v\r\n");
  try {
    WriteFileReplacing(file, "[S]\r\nk=w\r\n");
    ADD_FAILURE() << "replaced a file held open";
  } catch (const EIniFileError& e) {
    const std::string prefix = "Ошибка записи файла \"" + cp::PathText(file) + "\": ";
    EXPECT_TRUE(e.what() == prefix + platform::SystemErrorMessage(ERROR_ACCESS_DENIED) ||
                e.what() == prefix + platform::SystemErrorMessage(ERROR_SHARING_VIOLATION))
        << e.what();
  }
  CloseHandle(held);
  EXPECT_EQ(TempFolder::Read(file), "[S]\r\nk=v\r\n");
  EXPECT_EQ(Entries(dir.path()), 1);
#else
  const ino_t before = StatOf(file).st_ino;
  WriteFileReplacing(file, "[S]\r\nk=v\r\n");
  // The same inode means nothing was replaced; the changed byte below must give a new one.
  EXPECT_EQ(StatOf(file).st_ino, before);
  WriteFileReplacing(file, "[S]\r\nk=w\r\n");
  EXPECT_NE(StatOf(file).st_ino, before);
  EXPECT_EQ(TempFolder::Read(file), "[S]\r\nk=w\r\n");
#endif
}

}  // namespace
