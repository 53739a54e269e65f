/*
 * Checks how the cash link's settings are looked up, saved and loaded. The small helpers at the
 * top build the binary settings file piece by piece, so the expected bytes do not come from the
 * code under test. ClassLibraryFile puts them together into a sound file, which one test loads and
 * the damage test spoils in one place at a time. Load does not throw on a bad file: the outcome is
 * read from LoadError, so the tests check that text along with the settings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fakes/FileProtection.h"
#include "fakes/TempFolder.h"
#include "cashlink/CashParams.h"

namespace {

// The class library's component resource form, byte by byte: a resource header, "TPF0" and
// the objects, each property a name and a typed value.
std::string Le(uint32_t v, int bytes) {
  // Lowest byte first: 100000 in 4 bytes is A0 86 01 00. A negative number passed as uint32_t
  // keeps its low bytes, so -200 in 2 bytes is 38 FF.
  std::string out;
  for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xFF);
  return out;
}
// The length is a single byte, so this form ends at 255 bytes; LongText takes 4 bytes for it.
std::string Short(const std::string& s) { return char(s.size()) + s; }
// The first byte of a value tells its type and so how many bytes follow. The same number can be
// written in several sizes, and the reader has to take them all.
std::string Int8(int v) { return "\x02" + Le(uint32_t(v), 1); }
std::string Int16(int v) { return "\x03" + Le(uint32_t(v), 2); }
std::string Int32(int v) { return "\x04" + Le(uint32_t(v), 4); }
std::string Text(const std::string& s) { return "\x06" + Short(s); }
std::string LongText(const std::string& s) { return "\x0C" + Le(uint32_t(s.size()), 4) + s; }
std::string Ident(const std::string& s) { return "\x07" + Short(s); }
// The length counts 16-bit units, not bytes: "COM2" has length 4 and takes 8 bytes.
std::string WideText(const std::u16string& s) {
  std::string out = "\x12" + Le(uint32_t(s.size()), 4);
  for (char16_t c : s) out += Le(c, 2);
  return out;
}
// Here the length counts bytes of the UTF-8 text.
std::string Utf8Text(const std::string& s) { return "\x14" + Le(uint32_t(s.size()), 4) + s; }
// A truth value is its type byte alone, with nothing after it.
const std::string False = "\x08", True = "\x09";
std::string Prop(const std::string& name, const std::string& value) { return Short(name) + value; }
// The empty second string is the object's own name. The first zero byte ends the properties and
// the second ends the child objects; both are there even when the lists are empty.
std::string Object(const std::string& cls, const std::string& props, const std::string& children = "") {
  return Short(cls) + Short("") + props + '\0' + children + '\0';
}
// 21 bytes in all. The damage test uses it to find the size field, the last 4 bytes of the header.
const size_t HeaderSize = 3 + 12 + 2 + 4;  // FF 0A 00, "TCASHPARAMS" 00, flags, size
std::string Resource(const std::string& root) {
  const std::string data = "TPF0" + root;
  // The length 3 is given because the literal holds a zero byte, at which the plain constructor
  // would stop. The size covers the "TPF0" signature as well as the objects.
  return std::string("\xFF\x0A\x00", 3) + "TCASHPARAMS" + '\0' + "\x30\x10" + Le(uint32_t(data.size()), 4) + data;
}

// As the class library writes it: properties at their default left out, integers of every
// size, texts in three forms.
std::string ClassLibraryFile() {
  const std::string common = Object(
      "TCashParam", Prop("Port", Text("4001")) + Prop("Host", Text("10.0.0.5")) + Prop("Caption", Text("Общие")) +
                        Prop("Password", Int32(100000)) + Prop("NetProtocol", Ident("npUDP")) +
                        Prop("HeaderLineCount", Int16(-200)) + Prop("CashProtocol", Ident("cpPOSControl")) +
                        Prop("UseTextAsWareName", True) + Prop("WareNameLineNumber", Int8(3)));
  // Password 30 is the default written out, so this item should load equal to one that has only
  // its caption set.
  const std::string com1 = Object("TCashParam", Prop("Caption", Text("COM1")) + Prop("Password", Int32(30)));
  const std::string com2 = Object("TCashParam", Prop("Port", Utf8Text("4002")) + Prop("Caption", WideText(u"COM2")) +
                                                    Prop("UseTextAsWareName", False));
  return Resource(Object("TCashParams",
                         Prop("Mode", Ident("cmPortParams")) + Prop("Enabled", True) + Prop("ItemIndex", Int8(5)),
                         common + com1 + com2));
}

std::string Read(const std::filesystem::path& p) { return tamok_test::TempFolder::Read(p); }

TEST(CashParams, DefaultsAndLookups) {
  TCashParams s;
  // The common item and one for each port from COM1 to COM256.
  ASSERT_EQ(s.Count(), 257);
  EXPECT_EQ(s.Items(0).Caption, "Общие");
  // Addresses are compared, not values: the lookup must hand out the stored item, so that a change
  // made through it reaches the settings.
  EXPECT_EQ(&s.GetPortParams(0), &s.Items(0));
  // In the common mode the port number plays no part, so even 1000 is no error.
  EXPECT_EQ(&s.GetPortParams(1000), &s.Items(0));
  s.Mode = cmPortParams;
  const TCashParam& com5 = s.GetPortParams(5);
  EXPECT_EQ(com5.Caption, "COM5");
  EXPECT_EQ(com5.Host, "127.0.0.1");
  EXPECT_EQ(com5.Port, "4000");
  EXPECT_EQ(com5.NetProtocol, npTCP);
  EXPECT_EQ(com5.CashProtocol, cpCashControl);
  s.Items(3).Caption = "com3";
  // The letter case of a caption does not matter to the lookup.
  EXPECT_EQ(&s.GetPortParams(3), &s.Items(3));
  try {
    s.GetPortParams(300);
    FAIL();
  } catch (const ECashParamsError& e) {
    EXPECT_STREQ(e.what(), "Параметры для порта COM300 не найдены.");
  }
}

TEST(CashParams, AFileInTheClassLibrarysFormIsRead) {
  tamok_test::TempFolder dir;
  const auto path = dir.path() / "CashControl.cfg";
  tamok_test::TempFolder::Write(path, ClassLibraryFile());
  TCashParams s;
  s.SetFileName(path);
  s.Load();
  EXPECT_EQ(s.LoadError(), "");
  EXPECT_EQ(s.Mode, cmPortParams);
  EXPECT_TRUE(s.Enabled);
  // The index is taken as it stands, although the file has only three items.
  EXPECT_EQ(s.ItemIndex, 5);
  // The file's items replace the 257 defaults; they are not laid over them.
  ASSERT_EQ(s.Count(), 3);
  const TCashParam& common = s.Items(0);
  EXPECT_EQ(common.Port, "4001");
  EXPECT_EQ(common.Host, "10.0.0.5");
  EXPECT_EQ(common.Caption, "Общие");
  EXPECT_EQ(common.Password, 100000);
  EXPECT_EQ(common.NetProtocol, npUDP);
  EXPECT_EQ(common.HeaderLineCount, -200);
  EXPECT_EQ(common.CashProtocol, cpPOSControl);
  EXPECT_TRUE(common.UseTextAsWareName);
  EXPECT_EQ(common.WareNameLineNumber, 3);
  // What the file leaves out keeps the item defaults.
  TCashParam com1;
  com1.Caption = "COM1";
  // Compares every property at once with an item that was never loaded.
  EXPECT_TRUE(s.Items(1) == com1);
  EXPECT_EQ(s.Items(2).Caption, "COM2");
  EXPECT_EQ(s.Items(2).Port, "4002");
  // Ports without an item find none.
  EXPECT_EQ(&s.GetPortParams(2), &s.Items(2));
  EXPECT_THROW(s.GetPortParams(3), ECashParamsError);
}

TEST(CashParams, SaveWritesEveryPropertyInTheClassLibrarysForm) {
  tamok_test::TempFolder dir;
  TCashParams s;
  s.SetFileName(dir.path() / "CashControl.cfg");
  // Starts from no items, so that the file holds just the two added below.
  s.Clear();
  s.Mode = cmPortParams;
  s.Enabled = true;
  // Too large for one signed byte, so it is expected in the 2-byte form.
  s.ItemIndex = 300;
  // This item is filled before the next AddParam, so the test does not depend on the reference
  // outliving a growing list.
  TCashParam& common = s.AddParam();
  common.Caption = "Общие";
  common.Password = 100000;
  common.HeaderLineCount = -200;
  common.CashProtocol = cpPOSControl;
  common.UseTextAsWareName = true;
  TCashParam& other = s.AddParam();
  // Past the 255 bytes of the short text form, so the long form is expected.
  other.Host = std::string(300, 'h');
  other.NetProtocol = npUDP;
  other.WareNameLineNumber = -1;
  s.Save();
  // Unlike the class library's own file, a saved one also holds the properties at their defaults.
  // Integers take the smallest size that fits: 30 and -1 one byte, -200 two, 100000 four.
  const std::string expected = Resource(Object(
      "TCashParams", Prop("Mode", Ident("cmPortParams")) + Prop("Enabled", True) + Prop("ItemIndex", Int16(300)),
      Object("TCashParam", Prop("Port", Text("4000")) + Prop("Host", Text("127.0.0.1")) +
                               Prop("Caption", Text("Общие")) + Prop("Password", Int32(100000)) +
                               Prop("NetProtocol", Ident("npTCP")) + Prop("HeaderLineCount", Int16(-200)) +
                               Prop("CashProtocol", Ident("cpPOSControl")) + Prop("UseTextAsWareName", True) +
                               Prop("WareNameLineNumber", Int8(0))) +
          Object("TCashParam", Prop("Port", Text("4000")) + Prop("Host", LongText(std::string(300, 'h'))) +
                                   Prop("Caption", Text("")) + Prop("Password", Int8(30)) +
                                   Prop("NetProtocol", Ident("npUDP")) + Prop("HeaderLineCount", Int8(0)) +
                                   Prop("CashProtocol", Ident("cpCashControl")) +
                                   Prop("UseTextAsWareName", False) + Prop("WareNameLineNumber", Int8(-1)))));
  EXPECT_EQ(Read(s.GetFileName()), expected);
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++files;
  }
  // The one file is the settings file itself.
  EXPECT_EQ(files, 1);
}

TEST(CashParams, SaveLoadAndAssign) {
  tamok_test::TempFolder dir;
  TCashParams s;
  s.SetFileName(dir.path() / "CashControl.cfg");
  s.Enabled = true;
  s.Mode = cmPortParams;
  s.ItemIndex = 7;
  s.Items(0).Host = "10.0.0.5";
  s.Items(2).CashProtocol = cpPOSControl;
  s.Items(2).UseTextAsWareName = true;
  s.Items(2).WareNameLineNumber = 3;
  s.Items(2).Port = "echo";
  s.Save();
  TCashParams t;
  t.SetFileName(s.GetFileName());
  t.Load();
  EXPECT_TRUE(t.LoadError().empty());
  EXPECT_TRUE(t.Enabled);
  EXPECT_EQ(t.Mode, cmPortParams);
  EXPECT_EQ(t.ItemIndex, 7);
  ASSERT_EQ(t.Count(), 257);
  // All the items are compared, so a value written into the wrong item shows up with its index.
  for (int i = 0; i < 257; ++i) EXPECT_TRUE(t.Items(i) == s.Items(i)) << i;

  TCashParams u;
  u.ItemIndex = 2;
  u.Assign(t);
  // Assign copies the items but not the chosen index: u keeps 2 although t has 7.
  EXPECT_EQ(u.ItemIndex, 2);
  EXPECT_EQ(u.Count(), 257);
  EXPECT_TRUE(u.Items(2) == t.Items(2));

  // A file with fewer items leaves the other ports without one.
  t.Clear();
  t.AddParam().Caption = "Общие";
  t.AddParam().Caption = "COM1";
  t.Save();
  u.SetFileName(t.GetFileName());
  u.Load();
  // u held 257 items after Assign, so 2 shows that Load drops the former ones.
  EXPECT_EQ(u.Count(), 2);
  EXPECT_EQ(u.GetPortParams(1).Caption, "COM1");
  EXPECT_THROW(u.GetPortParams(2), ECashParamsError);
}

// The file holds the register password: once its readers are restricted, a save keeps them so.
TEST(CashParams, SavingKeepsARestrictedFileRestricted) {
  tamok_test::TempFolder dir;
  TCashParams s;
  s.SetFileName(dir.path() / "CashControl.cfg");
  s.Save();
  tamok_test::RestrictToOwner(s.GetFileName());
  // Without this check the test would pass on a system where the restriction had no effect.
  ASSERT_FALSE(tamok_test::OthersMayRead(s.GetFileName()));
  // Two saves, because the second one starts from a file that a save has written, not from the one
  // restricted by hand.
  for (int password : {1, 2}) {
    s.Items(0).Password = password;
    s.Save();
    EXPECT_FALSE(tamok_test::OthersMayRead(s.GetFileName())) << password;
    TCashParams t;
    t.SetFileName(s.GetFileName());
    t.Load();
    EXPECT_EQ(t.LoadError(), "");
    EXPECT_EQ(t.Items(0).Password, password);
  }
  // So does the copy of a damaged file.
  const std::string damaged = Read(s.GetFileName()).substr(0, 40);
  tamok_test::TempFolder::Write(s.GetFileName(), damaged);
  TCashParams t;
  t.SetFileName(s.GetFileName());
  t.Load();
  EXPECT_NE(t.LoadError(), "");
  const std::filesystem::path bad = s.GetFileName().string() + ".bad";
  EXPECT_EQ(Read(bad), damaged);
  // The copy holds the same bytes as the settings file, password included, so it needs the same
  // restriction.
  EXPECT_FALSE(tamok_test::OthersMayRead(bad));
}

TEST(CashParams, DamagedFilesGiveTheDefaultsAndAreKept) {
  const std::string good = ClassLibraryFile();
  // The resource size made right, so that only the fault itself is in the file.
  auto sized = [](const std::string& bytes) {
    const std::string data = bytes.substr(HeaderSize);
    return bytes.substr(0, HeaderSize - 4) + Le(uint32_t(data.size()), 4) + data;
  };
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string bytes = good;
    const size_t at = bytes.find(from);
    // ASSERT_NE cannot be used in a lambda that returns a value. If the piece is not found,
    // replace throws on the position npos and the test still fails.
    EXPECT_NE(at, std::string::npos) << from;
    // Only the first match is replaced, so the piece has to be picked with care: Password 30
    // occurs in the COM1 item alone, as the common item has 100000.
    bytes.replace(at, from.size(), to);
    return sized(bytes);
  };
  // The first two cases leave the old size in place and fail on it; the third corrects the size,
  // so that the extra byte itself is found. The number too large is 4294967296 in the 8-byte form:
  // its low 4 bytes are zero, so cutting it to 32 bits would pass for a valid 0.
  struct Case {
    const char* name;
    std::string bytes;
    const char* fault;  // in the message
  } cases[] = {
      {"cut short", good.substr(0, good.size() - 1), "размер данных"},
      {"a byte after the end", good + '\0', "размер данных"},
      {"a byte after the root", sized(good + '\0'), "лишние"},
      {"no resource header", good.substr(1), "неизвестный формат"},
      {"no signature", replaced("TPF0", "TPF1"), "TPF0"},
      {"an unknown value type", replaced(Prop("ItemIndex", Int8(5)), Prop("ItemIndex", "\x05" + std::string(10, '\0'))),
       "05h"},
      {"an unknown property", replaced(Prop("ItemIndex", Int8(5)), Prop("Colour", Int8(5))), "Colour"},
      {"an unknown identifier", replaced(Ident("npUDP"), Ident("npSCTP")), "NetProtocol"},
      {"a text for a number", replaced(Prop("Password", Int32(30)), Prop("Password", Text("30"))), "Password"},
      {"a number too large",
       replaced(Prop("WareNameLineNumber", Int8(3)), Prop("WareNameLineNumber", "\x13" + Le(0, 4) + Le(1, 4))),
       "WareNameLineNumber"},
      {"a length beyond the end", replaced(Utf8Text("4002"), "\x14" + Le(100000, 4) + "4002"), "обрывается"},
      {"an item of another class",
       replaced(Short("TCashParam") + Short("") + Prop("Caption", Text("COM1")),
                Short("TCashItem") + Short("") + Prop("Caption", Text("COM1"))),
       "TCashItem"},
      {"an item that holds an object",
       replaced(Prop("Password", Int32(30)) + '\0' + '\0',
                Prop("Password", Int32(30)) + '\0' + Object("TCashParam", "") + '\0'),
       "объект"},
      // Without the common item every access would fall back to defaults and switch the link off.
      {"no items", Resource(Object("TCashParams", Prop("Enabled", True))), "нет ни одного"},
      {"an INI file without items", "[CashParams]\r\nMode=0\r\nEnabled=1\r\nItemIndex=0\r\nCount=0\r\n",
       "нет ни одного"},
      {"neither form", "not a settings file", "неизвестный формат"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for every case, so that a ".bad" copy from an earlier one cannot satisfy the
    // check.
    tamok_test::TempFolder dir;
    const auto path = dir.path() / "CashControl.cfg";
    tamok_test::TempFolder::Write(path, c.bytes);
    TCashParams t;
    t.SetFileName(path);
    // Set against the default, so that the check after Load shows the defaults put back and not
    // just an untouched object.
    t.Enabled = true;
    t.Load();
    // Looks for a piece of the message that belongs to this fault, since an error of another kind
    // would also leave the text non-empty.
    EXPECT_NE(t.LoadError().find(c.fault), std::string::npos) << t.LoadError();
    EXPECT_EQ(t.Count(), 257);
    EXPECT_EQ(t.Mode, cmCommonParams);
    EXPECT_FALSE(t.Enabled);
    // The file stays as it was, and a copy of it survives the next save.
    EXPECT_EQ(Read(path), c.bytes);
    // The copy is made by Load itself, as nothing has been saved here.
    EXPECT_EQ(Read(path.string() + ".bad"), c.bytes);
  }
}

TEST(CashParams, AFileOfTheEarlierIniFormIsReadAndTheNextSaveRewritesIt) {
  tamok_test::TempFolder dir;
  const auto path = dir.path() / "CashControl.cfg";
  // The choices are numbers in this form: Mode 1 is cmPortParams, NetProtocol 0 is npUDP and
  // CashProtocol 1 is cpPOSControl.
  tamok_test::TempFolder::Write(
      path,
      "[CashParams]\r\nMode=1\r\nEnabled=1\r\nItemIndex=4\r\nCount=2\r\n\r\n"
      "[Item0]\r\nPort=4001\r\nHost=10.0.0.5\r\nCaption=Общие\r\nPassword=30\r\nNetProtocol=0\r\n"
      "HeaderLineCount=2\r\nCashProtocol=1\r\nUseTextAsWareName=1\r\nWareNameLineNumber=3\r\n\r\n"
      "[Item1]\r\nPort=4000\r\nHost=127.0.0.1\r\nCaption=COM1\r\nPassword=30\r\nNetProtocol=1\r\n"
      "HeaderLineCount=0\r\nCashProtocol=0\r\nUseTextAsWareName=0\r\nWareNameLineNumber=0\r\n");
  TCashParams t;
  t.SetFileName(path);
  t.Load();
  EXPECT_EQ(t.LoadError(), "");
  EXPECT_TRUE(t.Enabled);
  EXPECT_EQ(t.Mode, cmPortParams);
  EXPECT_EQ(t.ItemIndex, 4);
  ASSERT_EQ(t.Count(), 2);
  EXPECT_EQ(t.Items(0).Caption, "Общие");
  EXPECT_EQ(t.Items(0).Host, "10.0.0.5");
  EXPECT_EQ(t.Items(0).NetProtocol, npUDP);
  EXPECT_EQ(t.Items(0).CashProtocol, cpPOSControl);
  EXPECT_EQ(t.Items(0).HeaderLineCount, 2);
  EXPECT_EQ(t.Items(1).Caption, "COM1");
  t.Save();
  // The three bytes that open the binary form; the INI text began with a bracket.
  EXPECT_EQ(Read(path).substr(0, 3), std::string("\xFF\x0A\x00", 3));
  TCashParams u;
  u.SetFileName(path);
  u.Load();
  EXPECT_EQ(u.LoadError(), "");
  ASSERT_EQ(u.Count(), 2);
  // Nothing may be lost between the two forms, so the items read from the INI text are compared
  // with those read back from the binary file.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(u.Items(i) == t.Items(i)) << i;
}

}  // namespace
