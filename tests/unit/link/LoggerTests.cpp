/*
 * Checks the driver's logging: hex dumps, the masks that keep passwords out of them, the on/off
 * switches, and the way a log4d text sends messages to files. The mask tests are pure: bytes go
 * in, a mask is computed from the frame or from the request and its answer, and the dump is
 * compared as text. The other tests write through TLogger and read back either what a MemorySink
 * collected or a log file in a temporary folder. The switches and the configuration are shared by
 * the whole process, so the fixture clears them around its tests. A log file is read only after
 * ResetConfiguration has closed it.
 */
#include "link/untLogger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "fakes/TempFolder.h"
#include "platform/Platform.h"

namespace {

using tamok_test::TempFolder;

// Takes ints so that zeros and values above 7Fh can be written without casts; a zero byte is kept
// as data and does not end the string.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// "02 05 10" to bytes.
std::string Hex(std::string_view text) {
  std::string s;
  // Each byte takes three characters, two digits and a space, and the last one needs no space
  // after it: "02 05 10" has 8 characters and is read at 0, 3 and 6. A pair that does not start
  // with a hex digit makes std::stoi throw.
  for (size_t i = 0; i < text.size(); i += 3)
    s.push_back(static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  return s;
}

// Every test starts with logging off and no configuration, and leaves it so.
class LoggerTest : public ::testing::Test {
 protected:
  // Clears before the test as well, because tests outside this fixture share the same process-wide
  // state.
  void SetUp() override { Quiet(); }
  // Runs even when an ASSERT has ended the test early, so switches left on do not reach the next
  // one.
  void TearDown() override { Quiet(); }
  // The module path is reset too; otherwise a later test would look for its configuration in a
  // temporary folder of this one.
  static void Quiet() {
    SetLogEnabled(false);
    logging::ResetConfiguration();
    platform::SetModuleFileNameForTesting({});
  }
};

// The format is two upper-case digits a byte with one space between bytes and none at the end. A0h
// and FFh would show a sign-extended char, and 00h a dropped leading zero.
TEST(HexDump, Renders) {
  EXPECT_EQ(HexDump(Bytes({0x02, 0x1F, 0xA0})), "02 1F A0");
  EXPECT_EQ(HexDump(""), "");
  EXPECT_EQ(HexDump(Bytes({0x00})), "00");
  EXPECT_EQ(HexDump(Bytes({0xFF, 0x0A})), "FF 0A");
  // The mask may be shorter than the bytes: the third byte has no entry and is shown.
  EXPECT_EQ(HexDumpMasked(Bytes({1, 2, 3}), {false, true}), "01 ** 03");
}

// Frames are STX, a length byte, the data that the length counts (command first) and a check byte.
// The check byte is hidden exactly when the frame carries a password, since XOR with the visible
// bytes would undo it: 0B ^ 05 ^ 10 = 1E.
TEST(PasswordMask, CoversTheOperatorPasswordOfCommandFrames) {
  struct Case { std::string frame; std::string dump; };
  const Case cases[] = {
      // 10h with the password 30: data bytes 1..4 go, and the check byte, which is
      // 05 ^ 10 ^ 1E here and would give the password away.
      {Bytes({0x02, 0x05, 0x10, 0x1E, 0x00, 0x00, 0x00, 0x0B}), "02 05 10 ** ** ** ** **"},
      // Longer frame: the fields after the password stay readable, the check byte does not.
      {Bytes({0x02, 0x06, 0x13, 0x1E, 0x00, 0x00, 0x00, 0x01, 0x0A}), "02 06 13 ** ** ** ** 01 **"},
      // Commands without a password: FCh and 16h alone keep their check byte.
      {Bytes({0x02, 0x01, 0xFC, 0xFD}), "02 01 FC FD"},
      {Bytes({0x02, 0x01, 0x16, 0x17}), "02 01 16 17"},
      // A frame cut short still hides what of the password it holds.
      {Bytes({0x02, 0x05, 0x10, 0x1E, 0x00}), "02 05 10 ** **"},
      {Bytes({0x02, 0x05, 0x10, 0x1E, 0x00, 0x00, 0x00}), "02 05 10 ** ** ** **"},
      // The length byte says which byte is the check byte; a byte after it is no part of the frame.
      {Bytes({0x02, 0x05, 0x10, 0x1E, 0x00, 0x00, 0x00, 0x0B, 0x06}), "02 05 10 ** ** ** ** ** 06"},
      {Bytes({0x02, 0x01, 0xFC, 0xFD, 0x06}), "02 01 FC FD 06"},
      // Control bytes and answers without STX.
      {Bytes({0x05}), "05"},
      {Bytes({0x06}), "06"},
      {"", ""},
  };
  // The mask is computed from the frame alone, with no request or state beside it.
  for (const auto& c : cases)
    EXPECT_EQ(HexDumpMasked(c.frame, PasswordMaskForFrame(c.frame)), c.dump) << c.dump;
}

// Frame in hex, its dump with the password bytes masked.
struct MaskCase {
  // Printed when the case fails, to tell which one it was.
  const char* what;
  const char* frame;
  const char* dump;
};

// For most commands here the password is bytes 3 to 6, but 1Eh has to be judged by its content:
// byte 7 is the table, 8 and 9 the row, 10 the field, and the value follows. Only table 2 with
// field 1 hides the value. In the first such case the length 0Dh puts the check byte at 2 + 13 =
// 15, so 11 to 14 are the value.
TEST(PasswordMask, CoversEveryPasswordFieldByCommandCode) {
  const MaskCase cases[] = {
      {"F3h: service password, new service password, no operator password",
       "02 09 F3 78 56 34 12 21 43 65 87 72", "02 09 F3 ** ** ** ** ** ** ** ** **"},
      {"F3h whose length byte ends inside the new password",
       "02 07 F3 78 56 34 12 21 43 9E", "02 07 F3 ** ** ** ** ** ** **"},
      {"0Dh: password, new tax-inspector password, RNM (7), INN (6)",
       "02 16 0D 1E 00 00 00 44 33 22 11 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 40",
       "02 16 0D ** ** ** ** ** ** ** ** 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D **"},
      {"65h: password, new tax-inspector password, RNM (5), INN (6)",
       "02 14 65 1E 00 00 00 44 33 22 11 01 02 03 04 05 08 09 0A 0B 0C 0D 2B",
       "02 14 65 ** ** ** ** ** ** ** ** 01 02 03 04 05 08 09 0A 0B 0C 0D **"},
      {"1Eh: table 2, row 30, field 1, the value is a password",
       "02 0D 1E 1E 00 00 00 02 1E 00 01 39 30 00 00 19",
       "02 0D 1E ** ** ** ** 02 1E 00 01 ** ** ** ** **"},
      {"1Eh: table 2, field 1 cut short inside the value",
       "02 0D 1E 1E 00 00 00 02 1E 00 01 39 30", "02 0D 1E ** ** ** ** 02 1E 00 01 ** **"},
      {"1Eh: table 2, field 2 is an operator's name",
       "02 0D 1E 1E 00 00 00 02 01 00 02 CA E0 F1 F1 26",
       "02 0D 1E ** ** ** ** 02 01 00 02 CA E0 F1 F1 **"},
      {"1Eh: table 1, field 1", "02 0A 1E 1E 00 00 00 01 01 00 01 05 0E",
       "02 0A 1E ** ** ** ** 01 01 00 01 05 **"},
      {"1Fh: the request of a password read carries none of it",
       "02 09 1F 1E 00 00 00 02 1E 00 01 15", "02 09 1F ** ** ** ** 02 1E 00 01 **"},
      {"80h: a sale, only the operator password",
       "02 18 80 1E 00 00 00 DC 05 00 00 00 E8 03 00 00 00 01 00 00 00 00 41 41 41 41 B5",
       "02 18 80 ** ** ** ** DC 05 00 00 00 E8 03 00 00 00 01 00 00 00 00 41 41 41 41 **"},
      {"61h alone", "02 01 61 60", "02 01 61 60"},
  };
  for (const MaskCase& c : cases) {
    const std::string frame = Hex(c.frame);
    EXPECT_EQ(HexDumpMasked(frame, PasswordMaskForFrame(frame)), c.dump) << c.what;
  }
}

namespace {

// A frame with its check byte: STX, the length, the data, the XOR of the length and the data.
std::string Frame(const std::string& data) {
  // STX stands outside both the length and the check byte.
  std::string frame = "\x02";
  // The length is a single byte, so the data must not exceed 255 bytes.
  frame.push_back(static_cast<char>(data.size()));
  frame += data;
  // Starting from the length brings it into the XOR. For 10h with password 30 that gives 05 ^ 10 ^
  // 1E = 0B, the check byte written out by hand in the cases above.
  unsigned char check = static_cast<unsigned char>(data.size());
  for (char c : data) check ^= static_cast<unsigned char>(c);
  frame.push_back(static_cast<char>(check));
  return frame;
}

// The password's order on the line is lowest byte first, and always four bytes: 0x12345678 becomes
// 78 56 34 12, and 30 becomes 1E 00 00 00.
std::string LittleEndian(uint32_t value) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return s;
}

}  // namespace

// Whatever the password, the dump is the same: neither its bytes nor the check byte tell it.
TEST(PasswordMask, TheDumpDoesNotTellOnePasswordFromAnother) {
  // The values fill from one to four bytes. In 0x1E1E and 0xFFFFFFFF the bytes cancel out in the
  // XOR, while the others change the check byte, so a dump that showed it would differ between
  // passwords.
  const uint32_t passwords[] = {1, 29, 30, 99, 0xFF, 0x100, 0x1E1E, 0x12345678, 0xFFFFFFFF};
  struct Case {
    const char* what;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    // Where it is null, answer must be set: the loop calls one or the other without a further
    // check.
    std::string (*frame)(uint32_t password);
    std::string (*answer)(uint32_t password);  // null: only the frame is dumped
    const char* request;                       // the request the answer belongs to
    const char* dump;
  };
  const Case cases[] = {
      {"10h short status",
       [](uint32_t p) { return Frame("\x10" + LittleEndian(p)); }, nullptr, "",
       "02 05 10 ** ** ** ** **"},
      {"F3h, the same password old and new",
       [](uint32_t p) { return Frame("\xF3" + LittleEndian(p) + LittleEndian(p)); }, nullptr, "",
       "02 09 F3 ** ** ** ** ** ** ** ** **"},
      {"1Eh writing an operator's password",
       [](uint32_t p) {
         // The explicit length 4 is needed because the literal holds a zero byte; without it the
         // string would end after 1Eh and the row and field would be lost.
         return Frame("\x1E" + LittleEndian(30) + std::string("\x02\x1E\x00\x01", 4) + LittleEndian(p));
       },
       nullptr, "", "02 0D 1E ** ** ** ** 02 1E 00 01 ** ** ** ** **"},
      {"1Fh answer of a password read", nullptr,
       [](uint32_t p) { return Frame(std::string("\x1F\x00", 2) + LittleEndian(p)); },
       "02 09 1F 1E 00 00 00 02 1E 00 01 15", "02 06 1F 00 ** ** ** ** **"},
      {"69h answer", nullptr,
       [](uint32_t p) {
         // The length 2 keeps the zero byte after the command. With 4 password bytes and 16 more
         // the data is 22 bytes, the 16h seen in the dump.
         return Frame(std::string("\x69\x00", 2) + LittleEndian(p) +
                      Hex("01 02 03 04 05 06 07 08 09 0A 0B 10 00 05 03 18"));
       },
       "", "02 16 69 00 ** ** ** ** 01 02 03 04 05 06 07 08 09 0A 0B 10 00 05 03 18 **"},
  };
  for (const Case& c : cases) {
    // The expected dump belongs to the case, not to the password, so nine passwords have to give
    // one and the same text.
    for (uint32_t p : passwords) {
      if (c.frame) {
        const std::string frame = c.frame(p);
        EXPECT_EQ(HexDumpMasked(frame, PasswordMaskForFrame(frame)), c.dump) << c.what << ", " << p;
      } else {
        // An answer is masked together with the request it belongs to, so both go to the mask
        // function.
        const std::string answer = c.answer(p);
        EXPECT_EQ(HexDumpMasked(answer, PasswordMaskForAnswer(Hex(c.request), answer)), c.dump)
            << c.what << ", " << p;
      }
    }
  }
}

// A 1Fh answer does not say which table or field it came from, so its mask is decided by the
// request. When the request is unknown or is another command, as with an answer held over from
// earlier, the value is hidden. An error answer such as 1F 4F carries no value and stays readable,
// check byte included. A 69h answer is masked by its own command code.
TEST(PasswordMask, AnswersAreMaskedByTheRequestTheyAnswer) {
  const char* const readPasswordField = "02 09 1F 1E 00 00 00 02 1E 00 01 15";   // table 2, field 1
  const char* const readTextField = "02 09 1F 1E 00 00 00 04 04 00 01 09";       // table 4, row 4
  const char* const readOperatorName = "02 09 1F 1E 00 00 00 02 1E 00 02 16";    // table 2, field 2
  // A request of another command, used both for its own answer and for a 1Fh answer that does not
  // match it.
  const char* const shortStatus = "02 05 10 1E 00 00 00 0B";
  struct Case {
    const char* what;
    const char* request;
    const char* answer;
    const char* dump;
  };
  const Case cases[] = {
      {"1Fh of table 2, field 1", readPasswordField, "02 06 1F 00 39 30 00 00 10",
       "02 06 1F 00 ** ** ** ** **"},
      {"1Fh of table 4", readTextField, "02 06 1F 00 CA E0 F1 F1 33", "02 06 1F 00 CA E0 F1 F1 33"},
      {"1Fh of table 2, field 2", readOperatorName, "02 06 1F 00 CA E0 F1 F1 33",
       "02 06 1F 00 CA E0 F1 F1 33"},
      {"1Fh answer cut short", readPasswordField, "02 06 1F 00 39 30", "02 06 1F 00 ** **"},
      {"1Fh error answer", readPasswordField, "02 02 1F 4F 52", "02 02 1F 4F 52"},
      {"1Fh answer of an unknown request", "", "02 06 1F 00 39 30 00 00 10",
       "02 06 1F 00 ** ** ** ** **"},
      {"1Fh answer held from before a status query", shortStatus, "02 06 1F 00 39 30 00 00 10",
       "02 06 1F 00 ** ** ** ** **"},
      {"69h: the register's password", "",
       "02 16 69 00 78 56 34 12 01 02 03 04 05 06 07 08 09 0A 0B 10 00 05 03 18 79",
       "02 16 69 00 ** ** ** ** 01 02 03 04 05 06 07 08 09 0A 0B 10 00 05 03 18 **"},
      {"10h status answer", shortStatus, "02 0D 10 00 1E 13 00 04 00 00 FF D8 00 00 00 33",
       "02 0D 10 00 1E 13 00 04 00 00 FF D8 00 00 00 33"},
      {"1Eh answer", "02 0D 1E 1E 00 00 00 02 1E 00 01 39 30 00 00 19", "02 02 1E 00 1C",
       "02 02 1E 00 1C"},
      {"no answer frame", readPasswordField, "15", "15"},
  };
  for (const Case& c : cases) {
    const std::string answer = Hex(c.answer);
    EXPECT_EQ(HexDumpMasked(answer, PasswordMaskForAnswer(Hex(c.request), answer)), c.dump) << c.what;
  }
}

TEST_F(LoggerTest, DumpsInChunksOfTwenty) {
  // No configuration is loaded here, so the sink alone collects the messages. It has to exist
  // before the first write.
  logging::MemorySink sink;
  SetLogEnabled(true);
  TLogger log("TPrinterProtocol");
  std::string bytes;
  // Each byte equals its position, so a dump shows which part of the data it covers.
  for (int i = 0; i < 45; ++i) bytes.push_back(static_cast<char>(i));
  log.LogWrite(bytes);
  log.LogRead("");
  log.LogRead(bytes.substr(0, 20));
  // One byte over the limit makes a second line, while the 20 bytes above make one line and no
  // empty tail.
  log.LogRead(bytes.substr(0, 21));

  const auto m = sink.Messages();
  // An ASSERT, because the indexing below needs all seven: 45 bytes split into 20, 20 and 5 for
  // three lines, then one, one and two from the reads.
  ASSERT_EQ(m.size(), 7u);
  EXPECT_EQ(m[0], "-> " + HexDump(bytes.substr(0, 20)));
  EXPECT_EQ(m[1], "-> " + HexDump(bytes.substr(20, 20)));
  EXPECT_EQ(m[2], "-> 28 29 2A 2B 2C");
  EXPECT_EQ(m[3], "<- ");
  EXPECT_EQ(m[4], "<- " + HexDump(bytes.substr(0, 20)));
  EXPECT_EQ(m[5], "<- " + HexDump(bytes.substr(0, 20)));
  EXPECT_EQ(m[6], "<- 14");
  for (const auto& r : sink.Records()) {
    EXPECT_EQ(r.level, logging::Level::Debug);
    EXPECT_EQ(r.category, "TPrinterProtocol");
  }
}

TEST_F(LoggerTest, MaskedDumpKeepsMaskPositionsAcrossChunks) {
  logging::MemorySink sink;
  SetLogEnabled(true);
  TLogger log("TPrinterProtocol");
  std::string bytes(25, '\x11');
  std::vector<bool> mask(25, false);
  // The marks sit on both sides of the chunk border, at 19 and 20, and on the last byte. If the
  // mask were started afresh for the second chunk, byte 24 would be looked up at position 4 and
  // shown.
  mask[0] = mask[19] = mask[20] = mask[24] = true;
  log.LogWriteMasked(bytes, mask);
  log.LogReadMasked(bytes.substr(0, 3), {false, true});  // a short mask covers only its bytes
  const auto m = sink.Messages();
  ASSERT_EQ(m.size(), 3u);
  std::string middle;
  // Bytes 1 to 18 of the first chunk, between the two masked ends.
  for (int i = 0; i < 18; ++i) middle += "11 ";
  EXPECT_EQ(m[0], "-> ** " + middle + "**");
  EXPECT_EQ(m[1], "-> ** 11 11 11 **");
  EXPECT_EQ(m[2], "<- 11 ** 11");
}

// Debug needs only the main switch, while DebugIfEnabled and LogValue need the debug switch as
// well. The debug switch alone lets nothing through.
TEST_F(LoggerTest, SwitchesGateEachKindOfWrite) {
  struct Case { bool logOn; bool methods; std::vector<std::string> expected; };
  const Case cases[] = {
      {false, false, {}},
      {false, true, {}},
      {true, false, {"info", "debug", "error", std::string(60, '-'), "-> 01"}},
      {true, true,
       {"info", "debug", "error", "if enabled", "Name: value", std::string(60, '-'), "-> 01"}},
  };
  for (const auto& c : cases) {
    // A new sink for each case, so the messages of the one before are not counted again.
    logging::MemorySink sink;
    SetLogEnabled(c.logOn);  // LogOn first, then LogMethods, as the engine does
    // Must come second: SetLogEnabled sets this switch too and would overwrite the value.
    SetDebugEnabled(c.methods);
    TLogger log("TFiscalPrinter");
    log.Info("info");
    log.Debug("debug");
    log.Error("error");
    log.DebugIfEnabled("if enabled");
    log.LogValue("Name", "value");
    log.Separator();
    log.LogWrite(Bytes({1}));
    EXPECT_EQ(sink.Messages(), c.expected) << c.logOn << c.methods;
  }
}

// SetLogEnabled is a master switch in both directions, whereas the other two setters leave
// LogEnabled as it was.
TEST_F(LoggerTest, SetLogEnabledSetsAllThreeSwitches) {
  SetLogEnabled(true);
  EXPECT_TRUE(LogEnabled() && DebugEnabled() && LogCommandsEnabled());
  SetDebugEnabled(false);
  SetLogCommands(false);
  EXPECT_TRUE(LogEnabled());
  EXPECT_FALSE(DebugEnabled() || LogCommandsEnabled());
  SetLogCommands(true);
  EXPECT_TRUE(LogCommandsEnabled());
  // The command switch was turned on again just above, so its being off afterwards is the work of
  // this call.
  SetLogEnabled(false);
  EXPECT_FALSE(LogEnabled() || DebugEnabled() || LogCommandsEnabled());
}

TEST_F(LoggerTest, ErrorCarriesTheExceptionText) {
  logging::MemorySink sink;
  SetLogEnabled(true);
  TLogger log("TComPort");
  // Passed by pointer below; its text follows the message after a colon and a space.
  const std::runtime_error e("Нет связи");
  log.Error("Ошибка", &e);
  log.Error("", &e);
  auto r = sink.Records();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].message, "Ошибка: Нет связи");
  EXPECT_EQ(r[0].level, logging::Level::Error);
  EXPECT_EQ(r[1].message, "Нет связи");
}

TEST_F(LoggerTest, NoConfigurationMeansNoOutputAndNoFailure) {
  TempFolder dir;
  // Points the search for a configuration at an empty folder, so that a file beside the real test
  // program cannot take part.
  platform::SetModuleFileNameForTesting(dir / "Tamok.dll");
  SetLogEnabled(true);
  TLogger log("TPrinterProtocol");
  // The switch is on, but without a configuration there is nowhere to write, and IsEnabled takes
  // that into account.
  EXPECT_FALSE(log.IsEnabled(logging::Level::Error));
  log.Info("nothing");
  log.LogWrite("abc");
  // Counts the entries of the folder: zero means that neither a log nor a default configuration
  // was created.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()), 0);
}

TEST_F(LoggerTest, ReadsTheFileBesideTheModule) {
  TempFolder dir;
  platform::SetModuleFileNameForTesting(dir / "Tamok.dll");
  // The name is the module's with its extension replaced, in the same folder.
  EXPECT_EQ(logging::ConfigFilePath(), dir / "Tamok.log4d");
  TempFolder::Write(dir / "Tamok.log4d",
                    "# driver log\r\n"
                    "log4d.rootLogger=DEBUG,app\r\n"
                    "log4d.appender.app=TLogFileAppender\r\n"
                    "log4d.appender.app.fileName=Tamok.log\r\n");
  // Drops what was loaded before, so that the file just written is picked up at the next use; no
  // Configure call is needed.
  logging::ResetConfiguration();
  SetLogEnabled(true);
  TLogger log("TPrinterProtocol");
  const auto frame = Bytes({0x02, 0x05, 0x10, 0x1E, 0x00, 0x00, 0x00, 0x0B});
  log.LogWriteMasked(frame, PasswordMaskForFrame(frame));
  log.Info("Команда: 10h, Короткий запрос состояния");
  logging::ResetConfiguration();  // closes the file

  const std::string text = TempFolder::Read(dir / "Tamok.log");
  // INFO is padded to five characters like the other levels, which keeps the categories in one
  // column. The pattern takes in the line end, so a line without CR LF does not match.
  const std::regex line(
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[\\d+\\] (DEBUG|INFO |ERROR) "
      "TPrinterProtocol - [^\\r\\n]*\\r\\n");
  std::string rest = text;
  int lines = 0;
  // match_continuous makes each match begin where the last one ended. Stray bytes therefore stop
  // the loop and stay in rest, where the check below finds them, instead of being skipped.
  for (std::smatch m; std::regex_search(rest, m, line, std::regex_constants::match_continuous);
       rest = m.suffix())
    ++lines;
  // One line for the masked frame, which is under 20 bytes, and one for the Info call.
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(rest, "");
  EXPECT_NE(text.find("DEBUG TPrinterProtocol - -> 02 05 10 ** ** ** ** **\r\n"), std::string::npos);
  EXPECT_EQ(text.find("1E 00 00 00"), std::string::npos);
  // The 1251 bytes of the message reach the file unchanged.
  EXPECT_NE(text.find("INFO  TPrinterProtocol - Команда: 10h, Короткий запрос состояния\r\n"),
            std::string::npos);
}

TEST_F(LoggerTest, CategoriesLevelsAndAppenders) {
  TempFolder dir;
  // A logger without a line of its own takes the level of its nearest parent. TComPort and
  // Engine.Journal set only a level and still write to the root's appender. With additivity off,
  // TPrinterProtocol writes to its own file alone. Level names may be in lower case, an appender
  // works without a class line, and lines that make no sense are passed over. The relative
  // main.log is placed in the folder given as the second argument.
  logging::Configure(
      "log4d.rootLogger=INFO, main\n"
      "log4d.logger.TComPort=ERROR\n"
      "log4d.logger.TPrinterProtocol=DEBUG,proto\n"
      "log4d.additivity.TPrinterProtocol=false\n"
      "log4d.logger.Engine=OFF\n"
      "log4d.logger.Engine.Journal=debug\n"      // a child may speak up again
      "log4d.appender.main=TLogFileAppender\n"
      "log4d.appender.main.fileName=main.log\n"
      "log4d.appender.proto.fileName=" + (dir / "proto.log").string() + "\n"
      "log4d.appender.unused.fileName=\n"
      "some.other.key=1\n"
      "garbage line\n",
      dir.path());
  SetLogEnabled(true);
  // Engine.Tables is not configured by name, so it inherits OFF from Engine.
  TLogger port("TComPort"), proto("TPrinterProtocol"), fp("TFiscalPrinter"),
      engine("Engine.Tables"), journal("Engine.Journal");
  port.Debug("port debug");
  port.Error("port error");
  proto.Debug("proto debug");
  fp.Debug("fp debug");
  fp.Info("fp info");
  engine.Error("engine error");
  // Reaches main.log although the root is at INFO: the level is decided at the logger that was
  // called, not again at the root.
  journal.Debug("journal debug");
  EXPECT_FALSE(engine.IsEnabled(logging::Level::Error));
  EXPECT_TRUE(proto.IsEnabled(logging::Level::Debug));
  // Closes both files before they are read.
  logging::ResetConfiguration();

  const std::string main = TempFolder::Read(dir / "main.log");
  const std::string protoLog = TempFolder::Read(dir / "proto.log");
  for (const char* s : {"port error", "fp info", "journal debug"})
    EXPECT_NE(main.find(s), std::string::npos) << s;
  for (const char* s : {"port debug", "proto debug", "fp debug", "engine error"})
    EXPECT_EQ(main.find(s), std::string::npos) << s;
  EXPECT_NE(protoLog.find("proto debug"), std::string::npos);
  EXPECT_EQ(protoLog.find("fp info"), std::string::npos);
}

TEST_F(LoggerTest, ThresholdAppendAndUnwritableFiles) {
  TempFolder dir;
  TempFolder::Write(dir / "old.log", "old line\r\n");
  // The threshold applies on top of the logger levels, so Debug is dropped although the root
  // allows it. Appender b points into a folder that does not exist; it must neither create it nor
  // keep appender a from writing.
  const std::string props =
      "log4d.threshold=INFO\n"
      "log4d.rootLogger=DEBUG,a,b\n"
      "log4d.appender.a.fileName=old.log\n"
      "log4d.appender.a.append=false\n"
      "log4d.appender.b.fileName=no-such-folder/x.log\n";
  logging::Configure(props, dir.path());
  SetLogEnabled(true);
  TLogger log("X");
  log.Debug("below threshold");
  log.Info("kept");
  logging::ResetConfiguration();
  const std::string text = TempFolder::Read(dir / "old.log");
  // With append=false the old content is gone as soon as the new log is written.
  EXPECT_EQ(text.find("old line"), std::string::npos);
  EXPECT_EQ(text.find("below threshold"), std::string::npos);
  EXPECT_NE(text.find("kept"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));

  // append (the default) keeps what is there
  logging::Configure("log4d.rootLogger=DEBUG,a\nlog4d.appender.a.fileName=old.log\n", dir.path());
  // The same TLogger, made before the reset, writes under the new configuration, so loggers need
  // not be created again after a change.
  log.Info("second");
  logging::ResetConfiguration();
  const std::string again = TempFolder::Read(dir / "old.log");
  EXPECT_NE(again.find("kept"), std::string::npos);
  EXPECT_NE(again.find("second"), std::string::npos);
}

// Two threads log (the device search beside the caller) while a third flips the switches.
TEST_F(LoggerTest, ThreadsLogWhileSwitchesChange) {
  TempFolder dir;
  logging::Configure("log4d.rootLogger=DEBUG,f\nlog4d.appender.f.fileName=t.log\n", dir.path());
  logging::MemorySink sink;
  SetLogEnabled(true);
  std::atomic<bool> stop{false};
  std::string dump;
  // 45 bytes, so that a single LogWrite produces three lines which another thread could get
  // between.
  for (int i = 0; i < 45; ++i) dump.push_back(static_cast<char>(i));
  auto worker = [&](const std::string& name) {
    TLogger log(name);
    for (int i = 0; i < 300; ++i) {
      log.Debug(name + " " + std::to_string(i));
      log.LogValue(name, std::to_string(i));
      log.LogWrite(dump);
    }
  };
  std::thread toggler([&] {
    bool on = false;
    while (!stop.load()) {
      // The two switches are set to opposite values, so the workers meet logging off with debug on
      // as well as logging on with debug off.
      SetLogEnabled(on);
      SetDebugEnabled(!on);
      on = !on;
      std::this_thread::yield();
    }
  });
  std::thread a(worker, std::string("TDeviceSearch")), b(worker, std::string("TFiscalPrinter"));
  a.join();
  b.join();
  // Set only after both workers have finished, so the switches keep changing for as long as they
  // write. Without it the join below would never return.
  stop = true;
  toggler.join();
  SetLogEnabled(false);
  logging::ResetConfiguration();

  // The three lines of a dump stay together, whatever the other thread writes.
  const auto records = sink.Records();
  const std::string first = "-> " + HexDump(dump.substr(0, 20));
  for (size_t i = 0; i < records.size(); ++i) {
    // How many dumps were recorded depends on the moments when logging was on, so the count is not
    // checked, only that a dump once begun is complete.
    if (records[i].message != first) continue;
    // Has to stop the test here, since the two records after this one are read next.
    ASSERT_LT(i + 2, records.size());
    EXPECT_EQ(records[i + 1].category, records[i].category);
    // The last chunk, bytes 40 to 44.
    EXPECT_EQ(records[i + 2].message, "-> " + HexDump(dump.substr(40)));
  }
  // Every line of the file is whole.
  const std::string text = TempFolder::Read(dir / "t.log");
  size_t pos = 0, lines = 0;
  while (pos < text.size()) {
    const size_t end = text.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(pos, end - pos);
    // A line torn by the other thread would have lost its category or run into the next line.
    EXPECT_TRUE(line.find(" TDeviceSearch - ") != std::string::npos ||
                line.find(" TFiscalPrinter - ") != std::string::npos)
        << line;
    pos = end + 2;
    ++lines;
  }
  // The sink and the file must have received the same number of messages, even with the switches
  // changing between them.
  EXPECT_EQ(lines, records.size());
}

}  // namespace
