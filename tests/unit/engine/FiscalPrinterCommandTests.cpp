// The command path: frames, dumps, retries, answer checks, errors, time-outs, driver choice
// and the hooks around every command.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

#include "engine/FiscalPrinter.h"
#include "fakes/ScriptedDriver.h"
#include "link/DriverError.h"
#include "link/LocalDriver.h"
#include "link/PrinterCommand.h"
#include "link/untLogger.h"
#include "unit/engine/EngineFixture.h"

namespace tamok_test {
namespace {

using EngineCoreTest = EngineTest;

// ---- Frames of the engine's own commands ----------------------------------------------

struct FrameCase {
  const char* name;
  // Run on a fresh engine; it may call a plain operation or a getter that sends commands as a side
  // effect.
  std::function<void(TFiscalPrinter&)> action;
  // The expected frames in order. They also tell AnswerByCode which commands need an answer.
  std::vector<const char*> frames;
};

// Answers every frame of these cases: each code gets a good answer of its own.
void AnswerByCode(ScriptedLink& l, const std::vector<const char*>& frames) {
  for (const char* f : frames) {
    // A frame starts with 02 and the length, so its third byte is the command code: "02 05 10 1E
    // ..." gives 10h.
    const uint8_t code = uint8_t(Hex(f)[2]);
    if (code == 0xFC)
      l.AnswerOk(code, DeviceMetricsPayload());
    else if (code == 0x10)
      l.AnswerOk(code, ShortStatusPayload());
    else
      l.AnswerOk(code, FullStatusPayload());
  }
}

TEST_F(EngineCoreTest, EachOperationSendsItsExactFrames) {
  // The check byte is the XOR of all bytes after the leading 02: 05 ^ 10 ^ 1E = 0B. FCh goes
  // without a password, so its length is 01 and its check byte FD. The getters show what each
  // value costs: flags and summ factor need the full status, model and quantity factor the device
  // type, and Connect asks for both.
  const std::vector<FrameCase> cases = {
      {"GetShortECRStatus", [](TFiscalPrinter& e) { e.GetShortECRStatus(); },
       {"02 05 10 1E 00 00 00 0B"}},
      {"GetECRStatus", [](TFiscalPrinter& e) { e.GetECRStatus(); }, {"02 05 11 1E 00 00 00 0A"}},
      {"GetDeviceMetrics", [](TFiscalPrinter& e) { e.GetDeviceMetrics(); }, {"02 01 FC FD"}},
      {"GetECRFlags", [](TFiscalPrinter& e) { e.Checked([&] { return e.GetECRFlags(); }); },
       {"02 05 11 1E 00 00 00 0A"}},
      {"GetSummFactor", [](TFiscalPrinter& e) { e.Checked([&] { return e.GetSummFactor(); }); },
       {"02 05 11 1E 00 00 00 0A"}},
      {"GetModel", [](TFiscalPrinter& e) { e.Checked([&] { return e.GetModel(); }); },
       {"02 01 FC FD"}},
      {"GetQuantityFactor",
       [](TFiscalPrinter& e) { e.Checked([&] { return e.GetQuantityFactor(); }); },
       {"02 01 FC FD"}},
      {"Connect", [](TFiscalPrinter& e) { e.Connect(); },
       {"02 01 FC FD", "02 05 11 1E 00 00 00 0A"}},
      {"password 12345678h",
       [](TFiscalPrinter& e) {
         // Four different bytes make the order visible: 12345678h goes as 78 56 34 12, low byte
         // first.
         e.SetPasswordValue(0x12345678);
         e.GetShortECRStatus();
       },
       {"02 05 10 78 56 34 12 1D"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new link and engine for each case, because an engine that already knows the model or the
    // flags does not ask again and the expected frame would be missing.
    auto l = std::make_shared<ScriptedLink>();
    TFiscalPrinter e;
    ScriptedDriver::Install(e, l);
    // The answers must be in the script before the action runs; an unanswered command would end in
    // silence.
    AnswerByCode(*l, c.frames);
    c.action(e);
    ASSERT_EQ(l->sent.size(), c.frames.size());
    for (size_t i = 0; i < c.frames.size(); ++i) EXPECT_EQ(l->sent[i].frame, Hex(c.frames[i]));
    // Catches an answer that arrived but could not be decoded, which the frames alone would not
    // show.
    EXPECT_EQ(e.ResultCode, 0) << e.ResultCodeDescription;
  }
}

TEST_F(EngineCoreTest, BuildFrameAndLrc) {
  EXPECT_EQ(TFiscalPrinter::BuildFrame("\xFC"), Hex("02 01 FC FD"));
  EXPECT_EQ(TFiscalPrinter::CalcLRC(""), 0);
  // The sum starts at the length byte, so the leading 02 is not passed in.
  EXPECT_EQ(TFiscalPrinter::CalcLRC(Hex("05 10 1E 00 00 00")), 0x0B);
  const std::string longest(255, '\x80');
  const std::string frame = TFiscalPrinter::BuildFrame(longest);
  // 255 bytes of data plus the leading 02, the length byte and the check byte.
  EXPECT_EQ(frame.size(), 258u);
  EXPECT_EQ(uint8_t(frame[1]), 0xFF);
  // One byte more would not fit the length byte: 256 would read as 00.
  EXPECT_THROW(TFiscalPrinter::BuildFrame(std::string(256, '\x80')), EDriverError);
  EXPECT_THROW(TFiscalPrinter::BuildFrame(""), EDriverError);
}

TEST_F(EngineCoreTest, DumpsShowTheLastExchange) {
  link->AnswerOk(0xFC, DeviceMetricsPayload());
  EXPECT_EQ(engine->GetDeviceMetrics(), 0);
  // The dump of a request ends with a space, unlike that of an answer further down; programs that
  // compare the text see the difference.
  EXPECT_EQ(engine->ECRInput, "02 01 FC FD ");

  // A six-byte answer: every separator is " | ". Its empty payload is too short for 10h.
  link->AnswerFrame(Hex("02 03 10 00 00 13"));
  EXPECT_EQ(engine->GetShortECRStatus(), E_ANSWERLENGTH);
  EXPECT_EQ(engine->ECRInput, "02 05 10 1E 00 00 00 0B ");
  EXPECT_EQ(engine->ECROutput, "02 | 03 | 10 | 00 | 00 | 13");

  // A failed exchange leaves the frame and an empty answer.
  link->Silence();
  EXPECT_EQ(engine->ExecuteCommand(Hex("80 1E 00 00 00")), E_NOHARDWARE);
  EXPECT_EQ(engine->ECRInput, "02 05 80 1E 00 00 00 9B ");
  // The earlier answer is cleared, so a dump left from the exchange before cannot be taken for the
  // reply to this frame.
  EXPECT_EQ(engine->ECROutput, "");
}

// ---- Answers ------------------------------------------------------------------------------

TEST_F(EngineCoreTest, DeviceErrorIsTheResultAndNothingIsDecoded) {
  SetLogEnabled(true);  // LogOn with LogCommands
  logging::MemorySink sink;
  // A mark that differs from the operator 30 in a real status, so any decoding would show.
  engine->OperatorNumber = 7;
  // After the code 10h comes the error byte 37h, which is 55. Since it is not 0, the rest of the
  // answer is not read.
  link->AnswerFrame(Hex("02 03 10 37 00 24"));
  EXPECT_EQ(engine->GetShortECRStatus(), 55);
  EXPECT_EQ(engine->ResultCode, 55);
  EXPECT_EQ(engine->ResultCodeDescription, TPrinterError::GetErrorText(55));
  EXPECT_EQ(engine->OperatorNumber, 7);
  // Although 10h may be repeated on a silent line, an error from the device is a final answer.
  EXPECT_EQ(link->sent.size(), 1u);
  const std::string line = "Ошибка: (55, 37h) " + TPrinterError::GetErrorText(55);
  const auto messages = sink.Messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(), line), messages.end());
}

TEST_F(EngineCoreTest, ShortAnswerGivesLengthError) {
  // This answer holds the command code and nothing else, so even the error byte is missing.
  link->AnswerFrame(FrameOf("\x10"));
  EXPECT_EQ(engine->GetShortECRStatus(), E_ANSWERLENGTH);
  EXPECT_EQ(engine->ResultCodeDescription, "Неверная длина ответа");
}

TEST_F(EngineCoreTest, AnswerOfAnotherCommandIsNeverDecoded) {
  engine->OperatorNumber = 7;
  // One attempt, so that the result is that of the stale answer and not of a repetition.
  engine->CommandRetryCount = 1;
  link->AnswerOk(0x11, FullStatusPayload());
  EXPECT_EQ(engine->GetShortECRStatus(), E_NOHARDWARE);
  EXPECT_EQ(engine->ResultCodeDescription, "Нет связи");
  EXPECT_EQ(engine->OperatorNumber, 7);
  // If the mark were set, later getters would rely on flags that this command never delivered.
  EXPECT_FALSE(engine->FStatusRead);
}

TEST_F(EngineCoreTest, AfterAnotherCommandsAnswerTheRegistersOwnAnswerIsFetched) {
  // A sale the register carried out must not become -1 (a till would sell again) while the
  // register still holds its answer behind a stale one.
  struct Case {
    const char* what;
    // Frames the link still holds after the first answer; the engine can get at them by a fetch,
    // without sending the request again.
    std::vector<std::string> held;
    int32_t result;
    // Tells whether the held answer was decoded: 5 comes from its payload, while 7 is the value
    // set before the command.
    int32_t operatorNumber;
    // Log lines about an answer to another command. The first answer gives one in every case; a
    // second stale one behind it adds another.
    size_t staleLines;
  } cases[] = {
      {"its own answer held", {FrameOf(Hex("80 00 05"))}, 0, 5, 1},
      {"its own error held", {FrameOf(Hex("80 4F"))}, 0x4F, 7, 1},
      {"nothing held", {}, E_NOHARDWARE, 7, 1},
      {"another stale one held", {FrameOf(Hex("11 00 1E"))}, E_NOHARDWARE, 7, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    logging::MemorySink sink;
    SetLogEnabled(true);
    // Reloads the link for this case, since frames or a fetch count left from the one before would
    // spoil the checks.
    link->held.assign(c.held.begin(), c.held.end());
    link->fetches = 0;
    engine->OperatorNumber = 7;
    // A valid status answer (10h) to a sale (80h), which stands for a reply that came too late.
    link->AnswerData(Hex("10 00 1E 13 00 04 00 00 FF D8 00 00 00"));
    EXPECT_EQ(engine->ExecuteCommand(Hex("80 1E 00 00 00")), c.result);
    EXPECT_EQ(engine->OperatorNumber, c.operatorNumber);
    // One fetch and no more, even when it finds nothing or a further stale answer.
    EXPECT_EQ(link->fetches, 1);
    EXPECT_FALSE(engine->FStatusRead);  // the stale status answer was not decoded
    size_t stale = 0;
    for (const std::string& m : sink.Messages())
      if (m.find("ответ на команду") != std::string::npos) ++stale;
    EXPECT_EQ(stale, c.staleLines);
  }
  // Four cases and four frames in all, as this loop does not clear the list: a sale whose outcome
  // is unclear is reported and not repeated.
  EXPECT_EQ(link->sent.size(), 4u);  // never sent again
}

TEST_F(EngineCoreTest, CommandDataOver255BytesIsNeverSent) {
  std::string data(256, '\0');
  data[0] = char(0x80);
  // BuildFrame refuses 256 bytes by throwing, and ExecuteCommand turns that into a result, so the
  // caller sees no exception.
  EXPECT_EQ(engine->ExecuteCommand(data), E_UNKNOWN);
  EXPECT_TRUE(link->sent.empty());
  // No frame was built, so there is nothing to show in the dump.
  EXPECT_EQ(engine->ECRInput, "");
  // Without data there is no command code either, so this too ends before the line.
  EXPECT_EQ(engine->ExecuteCommand(std::string()), E_UNKNOWN);
  EXPECT_TRUE(link->sent.empty());
}

TEST_F(EngineCoreTest, SuccessfulDecodeLeavesNoError) {
  link->AnswerFrame(Hex("02 0D 10 00 1E 13 00 04 00 00 FF D8 00 00 00 33"));
  ASSERT_EQ(engine->GetShortECRStatus(), 0);
  EXPECT_EQ(engine->ResultCodeDescription, "Ошибок нет");
  // The answer without its frame: it starts with the command code and the error byte, and the
  // leading 02, the length 0Dh (13) and the check byte are gone.
  EXPECT_EQ(engine->LastAnswerData(), Hex("10 00 1E 13 00 04 00 00 FF D8 00 00 00"));
  EXPECT_EQ(engine->OperatorNumber, 30);
}

// ---- Failures of the exchange -------------------------------------------------------------

TEST_F(EngineCoreTest, ExceptionsBecomeResults) {
  // A driver error keeps its own code and text on the way to the caller.
  link->FailDriver(E_PORTBUSY, GetDriverText(E_PORTBUSY));
  EXPECT_EQ(engine->ExecuteCommand(Hex("80 1E 00 00 00")), E_PORTBUSY);
  EXPECT_EQ(engine->ResultCodeDescription, GetDriverText(E_PORTBUSY));

  // Any other failure has no code of its own and becomes E_UNKNOWN, but its text is kept.
  link->FailOther("сбой");
  EXPECT_EQ(engine->ExecuteCommand(Hex("80 1E 00 00 00")), E_UNKNOWN);
  EXPECT_EQ(engine->ResultCodeDescription, "сбой");

  EXPECT_EQ(engine->NotSupported(), E_NOTSUPPORTED);
  EXPECT_EQ(engine->ResultCodeDescription, "Не поддерживается в данной версии драйвера");
}

TEST_F(EngineCoreTest, ComFailureReleasesTheDriver) {
  link->FailCom(0x80004005u, "Ошибка");
  EXPECT_EQ(engine->ExecuteCommand(Hex("80 1E 00 00 00")), E_CONNECTIONERROR);
  // Made of a fixed opening, the text of the failure and its code in hexadecimal.
  EXPECT_EQ(engine->ResultCodeDescription, "Ошибка подключения Ошибка (80004005)");
  // After such a failure the driver object is given up, not merely closed.
  EXPECT_EQ(engine->DriverOrNull(), nullptr);
  EXPECT_EQ(link->destroyed, 1);

  link->AnswerOk(0x80, "\x1E");
  EXPECT_EQ(engine->ExecuteCommand(Hex("80 1E 00 00 00")), 0);
  // The next command gets a driver from the factory by itself, so the caller need not reconnect.
  EXPECT_EQ(link->created.size(), 2u);
}

// ---- Repetition of the status commands ----------------------------------------------------

struct RetryCase {
  const char* name;
  uint8_t code;
  // Goes to CommandRetryCount, which counts attempts and not repetitions: 3 gives three frames at
  // most.
  int32_t retryCount;
  std::function<void(ScriptedLink&)> script;
  // How many frames the link must have received.
  size_t calls;
  int32_t result;
};

TEST_F(EngineCoreTest, OnlyStatusCommandsAreRepeatedWhileTheLineIsSilent) {
  // A link with an empty script does not answer, so there is nothing to arrange.
  const auto silent = [](ScriptedLink&) {};
  const std::vector<RetryCase> cases = {
      {"10h silent", 0x10, 3, silent, 3, E_NOHARDWARE},
      {"11h silent", 0x11, 3, silent, 3, E_NOHARDWARE},
      {"FCh silent", 0xFC, 3, silent, 3, E_NOHARDWARE},
      {"80h silent", 0x80, 3, silent, 1, E_NOHARDWARE},
      {"10h device error", 0x10, 3, [](ScriptedLink& l) { l.AnswerError(0x10, 0x37); }, 1, 55},
      {"10h port busy", 0x10, 3,
       [](ScriptedLink& l) { l.FailDriver(E_PORTBUSY, GetDriverText(E_PORTBUSY)); }, 1,
       E_PORTBUSY},
      {"10h answers at the third", 0x10, 3,
       [](ScriptedLink& l) {
         // Two silent attempts and then an answer: the third succeeds, and the earlier failures
         // leave no trace in the result.
         l.Silence(2);
         l.AnswerOk(0x10, ShortStatusPayload());
       },
       3, 0},
      {"10h count 1", 0x10, 1, silent, 1, E_NOHARDWARE},
      {"10h count 0 still tries", 0x10, 0, silent, 1, E_NOHARDWARE},
      {"10h negative count still tries", 0x10, -5, silent, 1, E_NOHARDWARE},
      {"10h stale answer repeated", 0x10, 2,
       [](ScriptedLink& l) {
         // For a status command an answer with the wrong code counts as a failed attempt, so the
         // second one gets the right answer.
         l.AnswerOk(0x11, FullStatusPayload());
         l.AnswerOk(0x10, ShortStatusPayload());
       },
       2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = std::make_shared<ScriptedLink>();
    TFiscalPrinter e;
    ScriptedDriver::Install(e, l);
    e.CommandRetryCount = c.retryCount;
    c.script(*l);
    std::string data(1, char(c.code));
    // FCh is the one code in the table that is sent without a password.
    if (c.code != 0xFC) data += e.BinPassword;
    EXPECT_EQ(e.ExecuteCommand(data), c.result);
    EXPECT_EQ(l->sent.size(), c.calls);
  }
}

// ---- Driver and time-outs -----------------------------------------------------------------

TEST_F(EngineCoreTest, DriverIsCreatedByConnectionTypeAndPreparedForEveryCommand) {
  engine->ConnectionType = 7;
  engine->Timeout = 150;
  engine->ComNumber = 3;
  engine->BaudRate = 6;
  link->AnswerOk(0x80, "\x1E");
  link->AnswerOk(0x80, "\x1E");
  engine->ExecuteCommand(Hex("80 1E 00 00 00"));
  // An index outside the table; the driver is then given 4800. It also shows that settings changed
  // between commands reach a driver that already exists.
  engine->BaudRate = 9;
  engine->ExecuteCommand(Hex("80 1E 00 00 00"));
  // One driver for both commands: it is kept until it is released or lost.
  EXPECT_EQ(link->created, std::vector<int32_t>{7});
  // The port is asked to open for every command even though the driver stays; a driver whose port
  // is already open has to accept that.
  EXPECT_EQ(link->openPorts, 2);
  EXPECT_EQ(link->lastByteTimeout, 150);
  EXPECT_EQ(link->lastComNumber, 3);
  EXPECT_EQ(link->lastBaudRate, 4800);

  // The connection type is read when a driver is created. The release makes the next command
  // create a new one, which then gets type 4.
  engine->ReleaseDriver();
  EXPECT_EQ(link->destroyed, 1);
  engine->ConnectionType = 4;
  engine->ExecuteCommand(Hex("80 1E 00 00 00"));
  EXPECT_EQ(link->created, (std::vector<int32_t>{7, 4}));
}

TEST_F(EngineCoreTest, DefaultFactoryGivesTheSerialDriver) {
  // The default factory gives the serial driver for known, unknown and negative types alike, so no
  // type leaves the engine without one.
  for (int32_t type : {0, 7, -1}) {
    auto driver = TFiscalPrinter::CreateDefaultDriver(*engine, type);
    EXPECT_NE(dynamic_cast<TLocalDriver*>(driver.get()), nullptr) << type;
  }
}

TEST_F(EngineCoreTest, BaudRateIndexToBitsPerSecond) {
  // Indexes 0 to 6 are the real rates. 7 and 8, like -1 below, fall back to 4800.
  const int32_t expected[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200, 4800, 4800};
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(TFiscalPrinter::BaudRateToBps(i), expected[i]) << i;
  EXPECT_EQ(TFiscalPrinter::BaudRateToBps(-1), 4800);
}

TEST_F(EngineCoreTest, CommandTimeoutRules) {
  TPrinterCommands& commands = engine->GetCommands();
  // Puts the table into a known state first. The two values set next equal no built-in time-out,
  // so a result shows whether it came from the table.
  commands.ResetTimeouts();
  commands.ItemByCode(0x16)->SetTimeout(1234);
  commands.ItemByCode(0xB6)->SetTimeout(777);

  struct Case {
    bool useCommandTimeout;
    int32_t usage;
    int32_t modelCode;
    uint8_t code;
    int32_t expected;
  };
  // The rules in order: one time-out for all wins over the rest; usage 1 takes the table; usage 0
  // takes the table while the model is 0 and the built-in values once it is known; other usages
  // take the built-in values. A code that is in neither gets 10000. For B6h this gives 5000, 777
  // or 150000.
  const Case cases[] = {
      {true, 0, 0, 0x16, 5000},    // one time-out for all, 16h too
      {true, 1, 2, 0xB6, 5000},
      {false, 0, 0, 0x16, 1234},   // unknown model: the table
      {false, 0, 0, 0x04, 10000},  // not in the table
      {false, 1, 2, 0xB6, 777},    // usage 1: the table whatever the model
      {false, 0, 2, 0xB6, 150000}, // known model: built-in defaults
      {false, 0, 2, 0x16, 60000},
      {false, 0, 2, 0x10, 10000},
      {false, 2, 0, 0xB8, 100000}, // other usage: built-in defaults
      {false, 2, 0, 0xB2, 20000},
      {false, 2, 0, 0xBA, 40000},
  };
  engine->CommandTimeout = 5000;
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.code));
    engine->UseCommandTimeout = c.useCommandTimeout;
    engine->SetTimeoutsUsing(c.usage);
    engine->FModelCode = c.modelCode;
    EXPECT_EQ(engine->GetCommandTimeout(c.code), c.expected);
  }

  // The time-out goes to the driver with the command.
  engine->UseCommandTimeout = false;
  // Usage 0 with model 0 selects the table, so the 1234 set above must arrive at the driver.
  engine->SetTimeoutsUsing(0);
  engine->FModelCode = 0;
  link->AnswerOk(0x16);
  engine->ExecuteCommand("\x16");
  ASSERT_EQ(link->sent.size(), 1u);
  EXPECT_EQ(link->sent[0].timeout, 1234);
  EXPECT_EQ(link->sent[0].frame, Hex("02 01 16 17"));
}

TEST_F(EngineCoreTest, NoAnswerTimeOutExceedsTenMinutes) {
  // A silent register holds a command for ten minutes at most, whichever setting asked for
  // more: the one time-out for all, one command's entry, or all entries.
  const int32_t bound = TPrinterCommands::MaxTimeout;
  EXPECT_EQ(bound, 600000);
  engine->UseCommandTimeout = true;
  // The limit itself passes, one more is cut, and the largest 32-bit value is cut without
  // overflowing.
  for (int32_t asked : {600000, 600001, INT32_MAX}) {
    engine->CommandTimeout = asked;
    EXPECT_EQ(engine->GetCommandTimeout(0x16), bound) << asked;
  }
  engine->CommandTimeout = 599999;
  EXPECT_EQ(engine->GetCommandTimeout(0x16), 599999);

  engine->UseCommandTimeout = false;
  engine->SetTimeoutsUsing(1);
  engine->CommandTimeout = INT32_MAX;
  // Entry 0 of the table. CommandTimeout is the input of SetCommandParams and the output of
  // GetCommandParams, so reading the entry back shows the value that was stored.
  engine->CommandIndex = 0;
  ASSERT_EQ(engine->SetCommandParams(), 0);
  ASSERT_EQ(engine->GetCommandParams(), 0);
  EXPECT_EQ(engine->CommandTimeout, bound);
  engine->CommandTimeout = 1 << 30;
  ASSERT_EQ(engine->SetAllCommandsParams(), 0);
  // Usage 1 was set above, so this reads the table entry that SetAllCommandsParams has just
  // filled.
  EXPECT_EQ(engine->GetCommandTimeout(0xB6), bound);

  // What the driver is given with the command.
  link->AnswerOk(0x16);
  engine->ExecuteCommand("\x16");
  ASSERT_EQ(link->sent.size(), 1u);
  EXPECT_EQ(link->sent[0].timeout, bound);
}

// ---- Hooks --------------------------------------------------------------------------------

class RecordingHook : public TCommandHook {
 public:
  // The log is held by reference so that several hooks write into one list and their order can be
  // compared.
  RecordingHook(std::vector<std::string>& log, std::string name) : log_(log), name_(name) {}
  void BeforeCommand(uint8_t code) override {
    // Noted before anything else, so a hook that throws still shows that it was called.
    log_.push_back(name_ + ".before " + std::to_string(code));
    if (onBefore) onBefore();
    // An error of this type brings its own code, which must become the result of the command.
    if (throwBefore) throw EDriverError(-18, "занят");
  }
  void AfterCommand(uint8_t code) override {
    log_.push_back(name_ + ".after " + std::to_string(code));
    if (onAfter) onAfter();
    if (throwAfter) throw std::runtime_error("сбой");
  }
  bool throwBefore = false;
  bool throwAfter = false;
  std::function<void()> onBefore;
  std::function<void()> onAfter;

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

// The journal, the cash link and the plug-in write into one log. The journal and cash actions and
// pluginAction are empty unless a test sets them, so by default the steps do nothing but leave
// their mark.
class HookTest : public EngineTest {
 protected:
  HookTest() {
    auto j = std::make_unique<RecordingHook>(log, "journal");
    auto c = std::make_unique<RecordingHook>(log, "cash");
    // The plain pointers are taken before the move: the engine owns the hooks afterwards, and the
    // tests still need to reach them.
    journal = j.get();
    cash = c.get();
    engine->SetJournalHook(std::move(j));
    engine->SetCashControlHook(std::move(c));
    engine->SetPluginBroadcast([this](const std::string& record) {
      log.push_back("plugin");
      records.push_back(record);
      if (pluginAction) pluginAction();
    });
    // With this off the engine skips the journal hook, although it is installed.
    engine->JournalEnabled = true;
  }
  std::vector<std::string> log;
  std::vector<std::string> records;
  std::function<void()> pluginAction;
  RecordingHook* journal;
  RecordingHook* cash;
};

TEST_F(HookTest, HooksRunInOrderAroundTheExchange) {
  link->AnswerOk(0x10, ShortStatusPayload());
  EXPECT_EQ(engine->GetShortECRStatus(), 0);
  // Codes are logged in decimal: 16 is 10h, and 252 below is FCh.
  EXPECT_EQ(log, (std::vector<std::string>{"journal.before 16", "cash.before 16", "plugin",
                                           "journal.after 16", "cash.after 16"}));

  // FCh has no journal start; with the journal off only the cash link is called.
  log.clear();
  link->AnswerOk(0xFC, DeviceMetricsPayload());
  engine->GetDeviceMetrics();
  EXPECT_EQ(log, (std::vector<std::string>{"cash.before 252", "plugin", "journal.after 252",
                                           "cash.after 252"}));
  log.clear();
  engine->JournalEnabled = false;
  link->AnswerOk(0x10, ShortStatusPayload());
  engine->GetShortECRStatus();
  EXPECT_EQ(log, (std::vector<std::string>{"cash.before 16", "plugin", "cash.after 16"}));
}

TEST_F(HookTest, PluginRecordHoldsCodeAndOwner) {
  // The owner is no real object here; its four different bytes show the order in which the record
  // holds it.
  TFiscalPrinter owned(reinterpret_cast<void*>(uintptr_t(0x12345678)));
  ScriptedDriver::Install(owned, link);
  std::vector<std::string> got;
  owned.SetPluginBroadcast([&](const std::string& r) { got.push_back(r); });
  link->Silence();
  owned.ExecuteCommand(Hex("80 1E 00 00 00"));  // also after a failure
  ASSERT_EQ(got.size(), 1u);
  // Eight bytes: the code widened to four, then the owner, both low byte first.
  EXPECT_EQ(got[0], Hex("80 00 00 00 78 56 34 12"));
}

TEST_F(HookTest, BeforeHookFailureKeepsTheCommandFromTheLine) {
  // An error before the command is a veto: the caller gets -18 with the hook's text, and no frame
  // goes out.
  cash->throwBefore = true;
  EXPECT_EQ(engine->GetShortECRStatus(), -18);
  EXPECT_EQ(engine->ResultCodeDescription, "занят");
  EXPECT_TRUE(link->sent.empty());
}

TEST_F(HookTest, AfterHookAndPluginFailuresNeverChangeTheResult) {
  // All three later steps fail at once. The register has already carried out the command by then,
  // so reporting their errors would mislead the caller.
  journal->throwAfter = true;
  cash->throwAfter = true;
  pluginAction = [] { throw std::runtime_error("плагин"); };
  link->AnswerOk(0x10, ShortStatusPayload());
  EXPECT_EQ(engine->GetShortECRStatus(), 0);
  EXPECT_EQ(engine->ResultCode, 0);
  EXPECT_EQ(engine->ResultCodeDescription, "Ошибок нет");
  EXPECT_EQ(engine->ECRInput, "02 05 10 1E 00 00 00 0B ");
  // 10h may be repeated, but a failing step is not a failed exchange and must not cause a second
  // one.
  EXPECT_EQ(link->sent.size(), 1u);  // nothing repeated
}

TEST_F(HookTest, AStepsFailureIsLoggedUnderItsName) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* line;
  };
  // Every line starts with the name of the step, followed by the text of the exception. What is
  // thrown without a std::exception has no text and gets a general one.
  const Case cases[] = {
      {"journal", [this] { journal->throwAfter = true; }, "Журнал: сбой"},
      {"cash link", [this] { cash->throwAfter = true; }, "Cash Control: сбой"},
      {"plug-in", [this] { pluginAction = [] { throw std::runtime_error("плагин"); }; },
       "Модули: плагин"},
      {"plug-in, no std::exception", [this] { pluginAction = [] { throw 5; }; },
       "Модули: Неизвестная ошибка"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The hooks live on between the cases, so a failure arranged earlier would add lines to the
    // log of a later case.
    journal->throwAfter = cash->throwAfter = false;
    pluginAction = nullptr;
    c.arrange();
    logging::MemorySink sink;
    SetLogEnabled(true);
    link->AnswerOk(0x10, ShortStatusPayload());
    EXPECT_EQ(engine->GetShortECRStatus(), 0);
    EXPECT_EQ(engine->ResultCodeDescription, "Ошибок нет");
    const auto messages = sink.Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), c.line), messages.end());
  }
}

TEST_F(HookTest, EveryStepSeesThePropertiesTheCommandLeft) {
  // Each step changes properties, as the commands of its own would; the step after it and
  // the caller still see those of the caller's command.
  std::vector<std::string> seen;
  // Notes what a step sees and then spoils it, with a different price per step, so a change that
  // leaks names its source.
  auto look = [&](const char* who, TMoney price) {
    seen.push_back(std::string(who) + " " + std::to_string(engine->Price) + " " +
                   std::to_string(engine->ResultCode) + " " + engine->ECRInput);
    engine->Price = price;
    engine->ResultCode = -1;
    engine->ECRInput = "?";
  };
  journal->onBefore = [&] { look("journal.before", 1); };
  cash->onBefore = [&] { look("cash.before", 2); };
  pluginAction = [&] { look("plugin", 3); };
  journal->onAfter = [&] { look("journal.after", 4); };
  cash->onAfter = [&] { look("cash.after", 5); };
  engine->Price = 125000;
  // A recognisable earlier dump. The steps up to the plug-in must still see it, and the two after
  // hooks must see the dump of this command.
  engine->ECRInput = "прежний";
  link->AnswerOk(0x10, ShortStatusPayload());
  EXPECT_EQ(engine->GetShortECRStatus(), 0);
  const std::string dump = "02 05 10 1E 00 00 00 0B ";
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "journal.before 125000 0 прежний", "cash.before 125000 0 прежний",
                      "plugin 125000 0 прежний", "journal.after 125000 0 " + dump,
                      "cash.after 125000 0 " + dump}));
  EXPECT_EQ(link->sent.size(), 1u);
  // The last step set the price to 5 and the result to -1; the caller gets back its own values.
  EXPECT_EQ(engine->Price, 125000);
  EXPECT_EQ(engine->ResultCode, 0);
  EXPECT_EQ(engine->ECRInput, dump);
}

TEST_F(HookTest, CommandsOfHooksLeaveTheCallersProperties) {
  // The journal asks for the device type after every command; the line then falls silent.
  journal->onAfter = [this] { engine->Checked([&] { return engine->GetModel(); }); };
  engine->Price = 125000;  // 12.50
  link->AnswerOk(0x10, ShortStatusPayload());
  EXPECT_EQ(engine->GetShortECRStatus(), 0);
  EXPECT_EQ(engine->ResultCode, 0);
  EXPECT_EQ(engine->ResultCodeDescription, "Ошибок нет");
  // The dump is that of the caller's 10h, not of the FCh the journal sent after it.
  EXPECT_EQ(engine->ECRInput, "02 05 10 1E 00 00 00 0B ");
  EXPECT_EQ(engine->OperatorNumber, 30);
  EXPECT_EQ(engine->Price, 125000);
  // One nested FCh: the journal is not entered again from its own command.
  EXPECT_EQ(link->sent.size(), 2u);
}

TEST_F(HookTest, WhatAHooksCommandLearnsOfTheDeviceStaysLearnt) {
  // The journal learns the device type after the caller's command: the model and the protocol
  // version are then known, and what shows them agrees with the mark that says so.
  journal->onAfter = [this] { engine->Checked([&] { return engine->GetModel(); }); };
  link->AnswerOk(0x10, ShortStatusPayload());
  std::string metrics = DeviceMetricsPayload(6);
  // Byte 4 of the payload is the model and byte 3 the minor protocol version, which
  // DeviceMetricsPayload sets.
  metrics[4] = 7;  // model 7
  link->AnswerOk(0xFC, metrics);
  ASSERT_EQ(engine->GetShortECRStatus(), 0);
  ASSERT_EQ(link->sent.size(), 2u);
  // Answered from what the engine remembers, as the unchanged frame count below shows. Were the
  // properties put back as for Price, UModel would disagree with this value.
  EXPECT_EQ(engine->GetModel(), 7);
  EXPECT_EQ(engine->UModel, 7);
  EXPECT_EQ(engine->UMinorProtocolVersion, 6);
  EXPECT_EQ(engine->UDescription, "FAKE");
  EXPECT_TRUE(engine->GetCapGetShortECRStatus());
  EXPECT_EQ(link->sent.size(), 2u);  // nothing asked again

  // The same through a plug-in and through the public snapshot taken before.
  ASSERT_EQ(engine->Disconnect(), 0);
  journal->onAfter = nullptr;
  // Taken while model 7 is still in the properties, so the restore below could bring it back
  // wrongly.
  ASSERT_EQ(engine->SaveState(), 0);
  pluginAction = [this] {
    pluginAction = nullptr;
    engine->Checked([&] { return engine->GetModel(); });
  };
  metrics[4] = 8;  // another register now
  link->AnswerOk(0x10, ShortStatusPayload());
  link->AnswerOk(0xFC, metrics);
  ASSERT_EQ(engine->GetShortECRStatus(), 0);
  EXPECT_EQ(engine->UModel, 8);
  // The snapshot returns the caller's properties but not the device data: the model stays 8, as
  // learnt after the snapshot was taken.
  ASSERT_EQ(engine->RestoreState(), 0);
  EXPECT_EQ(engine->GetModel(), 8);
  EXPECT_EQ(engine->UModel, 8);
  // Two frames from each half: Disconnect, RestoreState and the last GetModel sent nothing.
  EXPECT_EQ(link->sent.size(), 4u);
}

TEST_F(HookTest, EachOperationDecodesItsOwnCommandsAnswer) {
  // The hooks send a status command after the caller's; the caller's operation still reads
  // the answer of the command it sent.
  journal->onAfter = [this] {
    // Scripted inside the hook, so the answer is queued just when the nested 11h is about to be
    // sent.
    link->AnswerOk(0x11, FullStatusPayload());
    engine->GetECRStatus();
  };
  link->AnswerOk(0x80, "\x1E");
  // TransferBytes carries the request in and the answer out, so a nested command could easily
  // leave its status answer in it.
  engine->TransferBytes = Hex("80 1E 00 00 00");
  ASSERT_EQ(engine->ExchangeBytes(), 0);
  EXPECT_EQ(engine->TransferBytes, Hex("80 00 1E"));

  // Two numbers of two bytes, low byte first: 5 for the buffer line and 7 for the line.
  link->AnswerOk(0xC8, Hex("05 00 07 00"));
  ASSERT_EQ(engine->ReadPrintBufferLineNumber(), 0);
  EXPECT_EQ(engine->PrintBufferLineNumber, 5);
  EXPECT_EQ(engine->LineNumber, 7);

  link->AnswerOk(0xC9, "ИТОГ");
  engine->PrintBufferFormat = 0;
  ASSERT_EQ(engine->ReadPrintBufferLine(), 0);
  EXPECT_EQ(engine->StringForPrinting, "ИТОГ");
  // The stored answer is also that of C9h, although the last frame on the line was the hook's 11h.
  EXPECT_EQ(engine->LastAnswerData(), Hex("C9 00") + "ИТОГ");
}

TEST_F(HookTest, PluginDrivingTheEngineLeavesTheCallersProperties) {
  pluginAction = [this] {
    engine->Price = 990000;
    // A failed command inside the plug-in sets its own result and dump; neither may replace those
    // of the caller's status command.
    engine->ExecuteCommand(Hex("80 1E 00 00 00"));  // silent line: -1
  };
  engine->Price = 125000;  // 12.50
  link->AnswerOk(0x10, ShortStatusPayload());
  EXPECT_EQ(engine->GetShortECRStatus(), 0);
  EXPECT_EQ(engine->Price, 125000);
  EXPECT_EQ(engine->ResultCode, 0);
  EXPECT_EQ(engine->ECRInput, "02 05 10 1E 00 00 00 0B ");
  EXPECT_EQ(records.size(), 1u);  // the plug-in's own command sends no notice again
}

}  // namespace
}  // namespace tamok_test
