// Documents, print buffer, waiting and the device session against a scripted link. Waits run
// on a clock of the test's own: no test sleeps, and a register that stays busy ends the wait
// at its deadline.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/EngineClock.h"
#include "engine/FiscalPrinter.h"
#include "fakes/ScriptedDriver.h"
#include "link/DriverError.h"
#include "link/PrinterDriver.h"
#include "platform/Platform.h"
#include "unit/engine/CommandCases.h"
#include "unit/engine/EngineFixture.h"
#include "unit/engine/TestBytes.h"

namespace tamok_test {
namespace {

using P = TFiscalPrinter;

// Time passes only when the engine sleeps.
class TestClock : public TEngineClock {
 public:
  int64_t NowMs() override { return now; }
  void Sleep(int32_t ms) override {
    // Records the pause and moves the time by the same amount, so a test can check both how the
    // wait was sliced and how long it took in all.
    sleeps.push_back(ms);
    now += ms;
  }
  int64_t now = 5000;
  std::vector<int32_t> sleeps;
};

class DocumentCommands : public EngineTest {
 protected:
  DocumentCommands() { engine->SetClock(&clock); }

  // The register speaks protocol 1.6: the waits poll the short status.
  void ShortStatusKnown() {
    KnowFactors();
    engine->UMajorProtocolVersion = 1;
    engine->UMinorProtocolVersion = 6;
  }
  // Queues the same short status several times. Mode and submode go into bytes 3 and 4 of the
  // payload, and the other bytes stay as the fixture's sample has them. One poll uses up one
  // reply, so the script must hold at least as many as the wait will ask for.
  void AnswerShort(uint8_t mode, uint8_t submode, int times = 1) {
    std::string p = ShortStatusPayload();
    p[3] = char(mode);
    p[4] = char(submode);
    for (int i = 0; i < times; ++i) link->AnswerOk(0x10, p);
  }
  // The command codes in the order sent. The code is the third byte of a frame, after the start
  // byte and the length: 02 01 FC FD gives FC.
  std::vector<uint8_t> Codes() const {
    std::vector<uint8_t> codes;
    for (const SentFrame& f : link->sent) codes.push_back(uint8_t(f.frame[2]));
    return codes;
  }

  TestClock clock;
};

// The register refuses each request with 0x73, so an operation ends after one exchange and no
// further replies need scripting. The 1E000000 after the code is the operator's password 30, low
// byte first.
TEST_F(DocumentCommands, EachOperationSendsItsRequest) {
  std::string text = "Итого";
  // The printed string travels in a fixed field of 40 bytes, filled up with zeros.
  text.resize(40, '\0');
  // Numbers go out low byte first and cut to the width of their field: output type 0x102 is sent
  // as 02, line number 0x0102 as 0201 and line -1 as FFFF.
  const RequestCase cases[] = {
      {"cliche", nullptr, &P::PrintCliche, Hex("52 1E000000")},
      {"finish", [](P& p) { p.FinishDocumentMode = fdmTrailerEnabled; }, &P::FinishDocument,
       Hex("53 1E000000 01")},
      {"trailer", nullptr, &P::PrintTrailer, Hex("54 1E000000")},
      {"open shift", nullptr, &P::OpenSession, Hex("E0 1E000000")},
      {"reprint slip", nullptr, &P::ReprintSlipDocument, Hex("E1 1E000000")},
      {"open non-fiscal", nullptr, &P::OpenNonfiscalDocument, Hex("E2 1E000000")},
      {"close non-fiscal", nullptr, &P::CloseNonFiscalDocument, Hex("E3 1E000000")},
      {"attribute",
       [](P& p) {
         // The number takes one byte and the value follows as plain text with no length or
         // terminator: 03, then 31 to 35 for "12345".
         p.AttributeNumber = 3;
         p.AttributeValue = "12345";
       },
       &P::PrintAttribute, Hex("E4 1E000000 03 3132333435")},
      {"output receipt", [](P& p) { p.ReceiptOutputType = 0x102; }, &P::OutputReceipt,
       Hex("F1 1E000000 02")},
      {"feed",
       [](P& p) {
         // The ribbons make a bit mask: journal 1, receipt 2, slip 4. Journal and receipt give 03
         // here; receipt and slip give 06 in the next case.
         p.UseJournalRibbon = true;
         p.UseReceiptRibbon = true;
         p.UseSlipDocument = false;
         p.StringQuantity = 5;
       },
       &P::FeedDocument, Hex("29 1E000000 03 05")},
      {"string with font",
       [](P& p) {
         p.UseJournalRibbon = false;
         p.UseReceiptRibbon = true;
         p.UseSlipDocument = true;
         p.FontType = 2;
         p.StringForPrinting = "Итого";
       },
       &P::PrintStringWithFont, Hex("2F 1E000000 06 02") + text},
      {"drawer", [](P& p) { p.DrawerNumber = 1; }, &P::OpenDrawer, Hex("28 1E000000 01")},
      {"interrupt test", nullptr, &P::InterruptTest, Hex("2B 1E000000")},
      {"continue", nullptr, &P::ContinuePrint, Hex("B0 1E000000")},
      {"table structure", [](P& p) { p.TableNumber = 4; }, &P::GetTableStruct, Hex("2D 1E000000 04")},
      {"Z into the buffer", nullptr, &P::PrintZReportInBuffer, Hex("C6 1E000000")},
      {"Z from the buffer", nullptr, &P::PrintZReportFromBuffer, Hex("C7 1E000000")},
      {"buffer line count", nullptr, &P::ReadPrintBufferLineNumber, Hex("C8 1E000000")},
      {"buffer line", [](P& p) { p.LineNumber = 0x0102; }, &P::ReadPrintBufferLine,
       Hex("C9 1E000000 0201")},
      {"buffer line -1", [](P& p) { p.LineNumber = -1; }, &P::ReadPrintBufferLine,
       Hex("C9 1E000000 FFFF")},
      {"clear buffer", nullptr, &P::ClearPrintBuffer, Hex("CA 1E000000")},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one link, so the frames of the case before must go, or the count of one
    // below would fail.
    link->sent.clear();
    KnowFactors();
    if (c.setup) c.setup(*engine);
    link->AnswerError(uint8_t(c.data[0]), 0x73);
    // The register's own error code comes back unchanged as the result of the operation.
    EXPECT_EQ((engine.get()->*c.op)(), 0x73);
    ASSERT_EQ(link->sent.size(), 1u);
    EXPECT_EQ(HexOf(DataOf(link->sent[0].frame)), HexOf(c.data));
  }
}

// Most values lie one step outside what fits: 256 for a one-byte field, 201 bytes of attribute,
// 256 bytes for a frame whose length is a single byte. The others are empty or negative.
TEST_F(DocumentCommands, ABadInputEndsTheOperationBeforeAnyExchange) {
  struct Case {
    const char* property;
    std::function<void(TFiscalPrinter&)> setup;
    Op op;
  } cases[] = {
      {"FinishDocumentMode", [](P& p) { p.FinishDocumentMode = TFinishDocumentMode(256); },
       &P::FinishDocument},
      {"AttributeNumber", [](P& p) { p.AttributeNumber = 256; p.AttributeValue = "1"; }, &P::PrintAttribute},
      {"AttributeValue", [](P& p) { p.AttributeNumber = 1; p.AttributeValue.clear(); }, &P::PrintAttribute},
      {"AttributeValue", [](P& p) { p.AttributeNumber = 1; p.AttributeValue.assign(201, 'x'); },
       &P::PrintAttribute},
      {"StringQuantity", [](P& p) { p.StringQuantity = 256; }, &P::FeedDocument},
      {"FontType", [](P& p) { p.FontType = -1; }, &P::PrintStringWithFont},
      {"DrawerNumber", [](P& p) { p.DrawerNumber = 256; }, &P::OpenDrawer},
      {"TableNumber", [](P& p) { p.TableNumber = 256; }, &P::GetTableStruct},
      {"TransferBytes", [](P& p) { p.TransferBytes.clear(); }, &P::ExchangeBytes},
      {"TransferBytes", [](P& p) { p.TransferBytes.assign(256, '\x10'); }, &P::ExchangeBytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.property);
    // The engine is not reset between cases, so a setup has to put right whatever an earlier one
    // spoiled. That is why the AttributeValue cases set AttributeNumber to 1 again.
    c.setup(*engine);
    EXPECT_EQ((engine.get()->*c.op)(), E_INVALIDPARAM);
    // The description names the property at fault, which tells apart two checks within the same
    // operation.
    EXPECT_EQ(engine->ResultCodeDescription,
              std::string("Неверное значение свойства ") + c.property + ".");
  }
  // Checked once after the loop: not one of the cases may have reached the link.
  EXPECT_TRUE(link->sent.empty());
  // 200 bytes of attribute are still one command.
  engine->AttributeValue.assign(200, 'x');
  link->AnswerOk(0xE4, "\x1E");
  EXPECT_EQ(engine->PrintAttribute(), 0);
  // Code 1, password 4, attribute number 1 and text 200 make 206 bytes. The number is still the 1
  // left by the cases above.
  EXPECT_EQ(DataOf(link->sent.at(0).frame).size(), 206u);
}

TEST_F(DocumentCommands, ThePrintBufferIsReadBack) {
  // Two 16-bit numbers, low byte first: 2A00 is 42, the lines in the buffer, and 0700 is 7, which
  // lands in LineNumber.
  link->AnswerOk(0xC8, Hex("2A00 0700"));
  ASSERT_EQ(engine->ReadPrintBufferLineNumber(), 0);
  EXPECT_EQ(engine->PrintBufferLineNumber, 42);
  EXPECT_EQ(engine->LineNumber, 7);

  // One byte short of the two numbers. The length is checked before anything is stored, so the 42
  // of the good answer stays.
  link->AnswerOk(0xC8, Hex("2A00 07"));
  EXPECT_EQ(engine->ReadPrintBufferLineNumber(), E_ANSWERLENGTH);
  EXPECT_EQ(engine->PrintBufferLineNumber, 42);

  engine->PrintBufferFormat = 1;
  // The leading 09 marks a bar code and becomes the caption; the two spaces at the end are
  // trimmed.
  link->AnswerOk(0xC9, Hex("09 31 32 20 20"));
  ASSERT_EQ(engine->ReadPrintBufferLine(), 0);
  EXPECT_EQ(engine->StringForPrinting, "Штрих-код: 12");
}

TEST_F(DocumentCommands, PrintBufferLinesAreShownByTheirFormat) {
  // Formats 0 and 7 leave the line as it is. Format 1 turns marks into readable text and drops
  // other control bytes: 0C becomes a dash, 10 an equals sign, 0D0E0F the letters ФП. Format 2
  // writes a control byte as # with two hex digits and a space. Both trim the end, so a lone 0C in
  // format 2 is "#0c" without its space.
  struct Case {
    int32_t format;
    // A std::string and not a C string, because the first line holds a zero byte that would cut it
    // short.
    std::string line;
    std::string text;
  } cases[] = {
      {0, Hex("0C 41 00 20"), Hex("0C 41 00 20")},
      {7, Hex("0C 41"), Hex("0C 41")},
      {1, Hex("09 31 32 20 20"), "Штрих-код: 12"},
      {1, Hex("08") + "x", "Графика: x"},
      {1, "a" + Hex("0D0E0F") + "b" + Hex("0D0E0F"), "aФПb"},
      {1, Hex("0C 0C 10 10 01 02"), "--=="},
      {1, "abc" + Hex("20 01 0A 20"), "abc"},
      {2, Hex("0C 41"), "#0c A"},
      {2, Hex("0C"), "#0c"},
      {2, "a" + Hex("1F") + "b  ", "a#1f b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(HexOf(c.line) + " format " + std::to_string(c.format));
    EXPECT_EQ(TFiscalPrinter::ConvertPrintBufferLine(c.line, c.format), c.text);
  }
}

TEST_F(DocumentCommands, ExchangeBytesSendsTheBytesAndKeepsTheAnswer) {
  engine->TransferBytes = Hex("FC");
  link->AnswerOk(0xFC, DeviceMetricsPayload());
  ASSERT_EQ(engine->ExchangeBytes(), 0);
  // Start byte, length 1, the command itself, and the check byte: 01 xor FC is FD. The caller
  // supplies only the command.
  EXPECT_EQ(HexOf(link->sent.at(0).frame), "02 01 FC FD");
  // The property is both input and output. After success it holds the answer from its code and
  // error byte on, without the framing.
  EXPECT_EQ(engine->TransferBytes, Hex("FC 00") + DeviceMetricsPayload());

  engine->TransferBytes = Hex("13 1E000000");
  link->AnswerError(0x13, 0x4F);
  EXPECT_EQ(engine->ExchangeBytes(), 0x4F);
  // When the register reports an error the request stays in the property and is not overwritten by
  // the answer.
  EXPECT_EQ(engine->TransferBytes, Hex("13 1E000000"));
}

// The mask of an answer depends on the command that fetched it. Both reads with 1F return a bare
// value after 1F 00, and only the request tells that table 2, field 1 was the password and table
// 1, field 1 was not. So the engine has to remember the command across the exchange.
TEST_F(DocumentCommands, TheCallLogShowsTransferBytesMaskedAsTheFramesAre) {
  // What the call log writes for TransferBytes: the command as its frame dump shows it, and
  // after the exchange the answer as the answer's dump shows it.
  struct Case {
    const char* what;
    const char* command;
    const char* payload;  // of the answer, after code and error byte
    const char* commandText;
    const char* answerText;
  };
  const Case cases[] = {
      {"an operator's password written", "1E 1E000000 02 0300 01 39300000", "",
       "1E ** ** ** ** 02 03 00 01 ** ** ** **", "1E 00"},
      {"an operator's password read", "1F 1E000000 02 0300 01", "39300000",
       "1F ** ** ** ** 02 03 00 01", "1F 00 ** ** ** **"},
      {"another field read", "1F 1E000000 01 0100 01", "0500", "1F ** ** ** ** 01 01 00 01",
       "1F 00 05 00"},
      {"the register's password in an answer", "69 1E000000 01",
       "39300000 0000000000 000000000000 0100 010118", "69 ** ** ** ** 01",
       "69 00 ** ** ** ** 00 00 00 00 00 00 00 00 00 00 00 01 00 01 01 18"},
      {"a new tax-inspector password", "0D 1E000000 39300000 0102030405", "01 0F 0100 010118",
       "0D ** ** ** ** ** ** ** ** 01 02 03 04 05", "0D 00 01 0F 01 00 01 01 18"},
      {"the operator's password alone", "13 1E000000", "1E", "13 ** ** ** **", "13 00 1E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine->TransferBytes = Hex(c.command);
    EXPECT_EQ(engine->TransferBytesLogText(), c.commandText);
    // The scripted reply must carry the code of the command it answers.
    const uint8_t code = uint8_t(Hex(c.command)[0]);
    link->AnswerOk(code, Hex(c.payload));
    ASSERT_EQ(engine->ExchangeBytes(), 0);
    EXPECT_EQ(engine->TransferBytesLogText(), c.answerText);
  }
  // Bytes written after the exchange are a command again.
  engine->TransferBytes = Hex("1F 1E000000 02 0100 01");
  // Here the property was last filled by an exchange and is then assigned by the caller. The text
  // must follow the new bytes, not the kept answer: read as an answer, this command would show the
  // password.
  EXPECT_EQ(engine->TransferBytesLogText(), "1F ** ** ** ** 02 01 00 01");
  engine->TransferBytes.clear();
  EXPECT_EQ(engine->TransferBytesLogText(), "");
}

TEST_F(DocumentCommands, TableValuesAreSecretWhileTheyAddressThePasswordField) {
  // Only table 2 together with field 1 counts. Table 258 is 0x102, whose low byte is 2, so the
  // whole number has to be compared and not the byte that would be sent.
  struct Case {
    int32_t table, field;
    bool secret;
  } cases[] = {{2, 1, true}, {2, 2, false}, {1, 1, false}, {3, 1, false}, {258, 1, false}};
  for (const Case& c : cases) {
    engine->TableNumber = c.table;
    engine->FieldNumber = c.field;
    EXPECT_EQ(engine->AddressesPasswordField(), c.secret) << c.table << ", " << c.field;
  }
}

TEST_F(DocumentCommands, TheShortStatusNeedsProtocolOneSix) {
  // Before the device type has been read, the version is unknown and the short status counts as
  // not available.
  EXPECT_FALSE(engine->GetCapGetShortECRStatus());
  // The major number decides first: 2.0 has it although its minor is below 6, and 0.9 lacks it
  // although its minor is above.
  struct Case {
    int major, minor;
    bool cap;
  } cases[] = {{1, 5, false}, {1, 6, true}, {1, 7, true}, {2, 0, true}, {0, 9, false}};
  for (const auto& c : cases) {
    engine->FDeviceTypeRead = true;
    engine->UMajorProtocolVersion = c.major;
    engine->UMinorProtocolVersion = c.minor;
    EXPECT_EQ(engine->GetCapGetShortECRStatus(), c.cap) << c.major << "." << c.minor;
  }
}

// ---- Waiting ----------------------------------------------------------------------------------

TEST_F(DocumentCommands, WaitForPrintingSleepsWhilePrinting) {
  ShortStatusKnown();
  engine->WaitForPrintingDelay = 250;
  // Submode 5 means printing. Three such answers cost three pauses, and the fourth poll finds
  // submode 0 and returns without one.
  AnswerShort(2, 5, 3);
  AnswerShort(2, 0);
  EXPECT_EQ(engine->WaitForPrinting(), 0);
  EXPECT_EQ(clock.sleeps, (std::vector<int32_t>{250, 250, 250}));
  EXPECT_EQ(Codes(), (std::vector<uint8_t>{0x10, 0x10, 0x10, 0x10}));
}

TEST_F(DocumentCommands, WaitForPrintingReadsTheFullStatusBeforeProtocolOneSix) {
  KnowFactors();
  std::string p = FullStatusPayload();
  // In the full status the mode and submode sit at bytes 13 and 14, not at 3 and 4 as in the short
  // one.
  p[13] = 0x02;  // mode 2
  p[14] = 0x00;  // idle
  link->AnswerOk(0x11, p);
  EXPECT_EQ(engine->WaitForPrinting(), 0);
  EXPECT_EQ(Codes(), (std::vector<uint8_t>{0x11}));
}

TEST_F(DocumentCommands, AfterPaperOutItContinuesAtOnce) {
  ShortStatusKnown();
  // Submode 3 asks for printing to be continued: the engine sends B0 and polls again without a
  // pause.
  AnswerShort(2, 3);
  link->AnswerOk(0xB0, "\x1E");
  AnswerShort(2, 0);
  EXPECT_EQ(engine->WaitForPrinting(), 0);
  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_EQ(Codes(), (std::vector<uint8_t>{0x10, 0xB0, 0x10}));
}

TEST_F(DocumentCommands, WithoutPaperTheWaitEnds) {
  struct Case {
    uint8_t submode;
    const char* text;
  } cases[] = {{1, "Пассивное отсутствие бумаги"}, {2, "Активное отсутствие бумаги"}};
  for (const auto& c : cases) {
    ShortStatusKnown();
    AnswerShort(2, c.submode);
    EXPECT_EQ(engine->WaitForPrinting(), E_NOPAPER);
    // The result is also left in ResultCode, for callers that read the property after the call.
    EXPECT_EQ(engine->ResultCode, E_NOPAPER);
    EXPECT_EQ(engine->ResultCodeDescription, c.text);
  }
  // A register that asks again and again to continue has no paper either; it is not polled
  // without a pause for ever.
  link->sent.clear();
  // Ten rounds are scripted but only seven frames go out: three continues are tried, and the
  // fourth submode 3 ends the wait.
  for (int i = 0; i < 10; ++i) {
    AnswerShort(2, 3);
    link->AnswerOk(0xB0, "\x1E");
  }
  EXPECT_EQ(engine->WaitForPrinting(), E_NOPAPER);
  EXPECT_EQ(engine->ResultCodeDescription, "После активного отсутствия бумаги");
  EXPECT_EQ(Codes(), (std::vector<uint8_t>{0x10, 0xB0, 0x10, 0xB0, 0x10, 0xB0, 0x10}));
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(DocumentCommands, ALongReportIsWaitedForWhileTheRegisterPrints) {
  // A fiscal-memory report over a long life prints for far longer than the bound without
  // progress (5 min): every answer that says the register prints is progress.
  ShortStatusKnown();
  // 400 polls in submode 5 and 400 in submode 4 make 800 pauses of one second, 800 s against a
  // bound of 300 s. Both submodes must count as printing for this to end with 0.
  engine->WaitForPrintingDelay = 1000;
  AnswerShort(11, 5, 400);
  AnswerShort(11, 4, 400);
  AnswerShort(2, 0);
  EXPECT_EQ(engine->WaitForPrinting(), 0) << engine->ResultCodeDescription;
  EXPECT_EQ(clock.sleeps.size(), 800u);

  // So does a register whose state moves on, the slip-document phases here.
  clock.sleeps.clear();
  engine->WaitForPrintingTimeout = 5000;
  // These modes all have 14 in the low four bits and differ in the bits above, so progress must be
  // judged on the whole byte. Seven phases of four polls take 28 s, while no phase alone reaches
  // the bound of 5 s.
  for (uint8_t phase : {14, 30, 46, 62, 78, 94, 110}) AnswerShort(phase, 0, 4);
  AnswerShort(2, 0);
  EXPECT_EQ(engine->WaitForPrinting(), 0) << engine->ResultCodeDescription;
  EXPECT_EQ(clock.sleeps.size(), 28u);
}

TEST_F(DocumentCommands, ARegisterWithoutProgressEndsTheWaitAfterTheBound) {
  ShortStatusKnown();
  engine->WaitForPrintingDelay = 1000;
  engine->WaitForPrintingTimeout = 5000;
  // A report mode the register does not leave, and a receipt nobody closes: the same state
  // at every poll.
  for (const auto& [mode, op] : {std::pair<uint8_t, Op>{11, &P::WaitForPrinting},
                                 std::pair<uint8_t, Op>{8, &P::WaitForCheckClose}}) {
    // A wait uses 6 of the 100 replies. The rest must go, or the next case would be answered with
    // the old mode.
    link->replies.clear();
    link->sent.clear();
    clock.sleeps.clear();
    const int64_t start = clock.now;
    AnswerShort(mode, 0, 100);
    EXPECT_EQ((engine.get()->*op)(), E_UNKNOWN);
    // Polls fall at 0, 1, 2, 3, 4 and 5 s. The last one sees the same state 5000 ms after the
    // first and gives up, hence five pauses and six frames.
    EXPECT_EQ(clock.sleeps.size(), 5u) << int(mode);
    EXPECT_EQ(clock.now - start, 5000);
    EXPECT_EQ(link->sent.size(), 6u);
  }
  // The text comes from the second case, the wait for the receipt to close.
  EXPECT_EQ(engine->ResultCodeDescription,
            "Истекло время ожидания закрытия документа: ККМ не меняет состояния 5000 мс");

  // The bound counts from the last change.
  link->replies.clear();
  clock.sleeps.clear();
  // Mode 8 is seen at 0 to 3 s and mode 11 first at 4 s. The bound starts again there and runs out
  // at 9 s, after nine pauses.
  AnswerShort(8, 0, 4);
  AnswerShort(11, 0, 100);
  EXPECT_EQ(engine->WaitForCheckClose(), E_UNKNOWN);
  EXPECT_EQ(clock.sleeps.size(), 9u);

  // A register that says it prints for ever meets the wait's last deadline, one hour.
  link->replies.clear();
  clock.sleeps.clear();
  // The bound of 5000 ms is still set but does not apply while the submode says printing. 3700
  // replies outlast the 3600 pauses of one second, so the deadline ends the wait and not an empty
  // script.
  AnswerShort(11, 5, 3700);
  EXPECT_EQ(engine->WaitForPrinting(), E_UNKNOWN);
  EXPECT_EQ(clock.sleeps.size(), 3600u);
  EXPECT_EQ(engine->ResultCodeDescription, "Истекло время ожидания окончания печати (3600000 мс)");
}

TEST_F(DocumentCommands, AZeroDelayStillPausesBetweenPolls) {
  ShortStatusKnown();
  // A delay of 0 is raised to 10 ms. Without any pause this clock would stand still and no
  // deadline could come.
  engine->WaitForPrintingDelay = 0;
  AnswerShort(2, 4, 2);
  AnswerShort(2, 0);
  EXPECT_EQ(engine->WaitForPrinting(), 0);
  EXPECT_EQ(clock.sleeps, (std::vector<int32_t>{10, 10}));
}

TEST_F(DocumentCommands, ALongDelayIsSleptInSlicesAndNeverPastTheWaitsDeadline) {
  // A delay of 24 days between two polls: the register is polled again within a minute, the
  // pause slept a second at a time.
  ShortStatusKnown();
  engine->WaitForPrintingDelay = INT32_MAX;
  AnswerShort(2, 5);
  AnswerShort(2, 0);
  EXPECT_EQ(engine->WaitForPrinting(), 0);
  // INT32_MAX ms is cut to 60000, slept as 60 slices of 1000.
  EXPECT_EQ(clock.sleeps, std::vector<int32_t>(60, 1000));

  // A register that makes no progress: the pause ends at the bound, where the poll decides.
  link->replies.clear();
  clock.sleeps.clear();
  engine->WaitForPrintingDelay = 45000;
  engine->WaitForPrintingTimeout = 2500;
  const int64_t start = clock.now;
  AnswerShort(11, 0, 10);
  EXPECT_EQ(engine->WaitForPrinting(), E_UNKNOWN);
  // Of the 45000 ms asked for, only the 2500 left to the bound are slept, the last slice being the
  // remaining 500.
  EXPECT_EQ(clock.sleeps, (std::vector<int32_t>{1000, 1000, 500}));
  EXPECT_EQ(clock.now - start, 2500);
  EXPECT_EQ(link->sent.size(), 2u + 2u);  // the first wait's two polls, then two
}

TEST_F(DocumentCommands, WaitForCheckCloseWaitsForTheOpenDocument) {
  ShortStatusKnown();
  engine->WaitForPrintingDelay = 100;
  // An open receipt (mode 8) and a report in progress (mode 11) both hold this wait: two pauses
  // and one. Mode 2 ends it.
  AnswerShort(8, 0, 2);
  AnswerShort(11, 0);
  AnswerShort(2, 0);
  EXPECT_EQ(engine->WaitForCheckClose(), 0);
  EXPECT_EQ(clock.sleeps.size(), 3u);

  // Printing alone does not wait for the receipt.
  clock.sleeps.clear();
  // The same mode 8 with submode 0 satisfies WaitForPrinting at its first poll; the two waits
  // differ in this.
  AnswerShort(8, 0);
  EXPECT_EQ(engine->WaitForPrinting(), 0);
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(DocumentCommands, AFailedStatusEndsTheWait) {
  ShortStatusKnown();
  link->AnswerError(0x10, 0x4F);
  EXPECT_EQ(engine->WaitForPrinting(), 0x4F);
  // No answer at all is reported as a lost connection, and the wait does not go on polling in the
  // hope of one.
  link->Silence(1);
  EXPECT_EQ(engine->WaitForCheckClose(), E_NOHARDWARE);
  EXPECT_TRUE(clock.sleeps.empty());
}

// ---- Resetting to idle -----------------------------------------------------------------------

TEST_F(DocumentCommands, ResetECRActsByTheMode) {
  // A mode that blocks commands has its own way out, sent between two polls. Mode 0x18 is handled
  // as 8, since only the low four bits choose the action.
  struct Case {
    uint8_t mode;
    uint8_t action;
  } cases[] = {{8, 0x88}, {0x18, 0x88}, {6, 0x23}, {1, 0x03}, {10, 0x2B}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.mode));
    link->sent.clear();
    ShortStatusKnown();
    engine->Date = EncodeDate(2024, 6, 15);
    AnswerShort(c.mode, 0);
    link->AnswerOk(c.action, "\x1E");
    // The second poll must show a mode that accepts commands; the reset trusts the status and not
    // the success of the action.
    AnswerShort(4, 0);
    EXPECT_EQ(engine->ResetECR(), 0);
    EXPECT_EQ(Codes(), (std::vector<uint8_t>{0x10, c.action, 0x10}));
  }
  // Modes that accept commands need nothing.
  for (uint8_t mode : {0, 2, 3, 4, 5, 7, 9, 13, 15}) {
    link->sent.clear();
    AnswerShort(mode, 0);
    EXPECT_EQ(engine->ResetECR(), 0);
    EXPECT_EQ(link->sent.size(), 1u);
  }
}

TEST_F(DocumentCommands, ResetECRGivesUpAfterTenRounds) {
  // Ten rounds of poll and action make 20 frames. There is no eleventh poll, so the script holds
  // exactly what is used.
  ShortStatusKnown();
  for (int i = 0; i < 10; ++i) {
    AnswerShort(8, 0);
    link->AnswerOk(0x88, "\x1E");
  }
  EXPECT_EQ(engine->ResetECR(), E_RESETFAILED);
  EXPECT_EQ(engine->ResultCodeDescription, "Не удалось сбросить ККМ");
  EXPECT_EQ(link->sent.size(), 20u);

  // A refused action is the result.
  link->sent.clear();
  AnswerShort(8, 0);
  // An error from the action ends the reset at once with that code, without using up the other
  // rounds.
  link->AnswerError(0x88, 0x59);
  EXPECT_EQ(engine->ResetECR(), 0x59);
}

// ---- Device session -----------------------------------------------------------------------

TEST_F(DocumentCommands, Connect2OpensThePortAndSendsNothing) {
  engine->ComNumber = 4;
  // A stale result from an earlier call, which a successful Connect2 must clear.
  engine->ResultCode = 5;
  EXPECT_EQ(engine->Connect2(), 0);
  EXPECT_EQ(link->openPorts, 1);
  EXPECT_EQ(link->lastComNumber, 4);
  EXPECT_TRUE(link->sent.empty());
  EXPECT_EQ(engine->ResultCode, 0);
}

// A register on one port at one speed; every other line is silent.
class OnePortDriver : public TPrinterDriver {
 public:
  // The lists are held by reference because the engine owns the driver: the attempts stay readable
  // in the test whatever becomes of the driver. The lists must outlive it.
  OnePortDriver(int32_t com, int32_t bps, std::vector<std::pair<int32_t, int32_t>>& tried,
                std::vector<int32_t>& timeouts)
      : com_(com), bps_(bps), tried_(tried), timeouts_(timeouts) {}
  void SendCommand(int32_t, const std::string& frame) override {
    // Noted before the check, so failed attempts are counted too. BaudRate here is the real speed
    // in bits per second, while the engine's property of that name is an index.
    tried_.push_back({ComNumber, BaudRate});
    timeouts_.push_back(ByteTimeout);
    if (ComNumber != com_ || BaudRate != bps_) RaiseDriverError(E_NOHARDWARE);
    // The answer is a successful full status whatever the frame asked, which is enough for the
    // search to accept the line.
    Answer = FrameOf(Hex("11 00") + FullStatusPayload());
    (void)frame;
  }

 private:
  int32_t com_, bps_;
  std::vector<std::pair<int32_t, int32_t>>& tried_;
  std::vector<int32_t>& timeouts_;
};

TEST_F(DocumentCommands, FindDeviceKeepsTheSettingsFound) {
  std::vector<std::pair<int32_t, int32_t>> tried;
  std::vector<int32_t> timeouts;
  engine->SetDriverFactory([&](TFiscalPrinter&, int32_t) {
    return std::make_unique<OnePortDriver>(3, 57600, tried, timeouts);
  });
  int saved = 0;
  // The hook takes the place of saving. The port found must already be in the engine when it runs.
  engine->FOnDeviceFound = [&](TFiscalPrinter& p) {
    ++saved;
    EXPECT_EQ(p.ComNumber, 3);
  };
  engine->Timeout = 500;
  engine->ComNumber = 1;
  engine->BaudRate = 1;
  EXPECT_EQ(engine->FindDevice(), 0);
  // Ports 1 and 2 are tried at all seven speeds, then port 3 up to 57600, the sixth: 14 + 6 = 20.
  ASSERT_EQ(tried.size(), 2u * 7u + 6u);
  EXPECT_EQ(tried.front(), (std::pair<int32_t, int32_t>{1, 2400}));
  EXPECT_EQ(tried[7], (std::pair<int32_t, int32_t>{2, 2400}));
  // The search runs with a time-out of 100 ms of its own; the user's 500 is back afterwards.
  for (int32_t t : timeouts) EXPECT_EQ(t, 100);
  EXPECT_EQ(engine->ComNumber, 3);
  // Index 5 stands for 57600, counting from 2400 as 0.
  EXPECT_EQ(engine->BaudRate, 5);
  EXPECT_EQ(engine->Timeout, 500);
  EXPECT_EQ(saved, 1);
}

// Without a hook of its own the engine saves what it found, as SaveParams would: another
// engine loads the port and speed found, and the time-out of before the search.
TEST_F(DocumentCommands, FindDeviceSavesTheSettingsFound) {
  auto store = platform::CreateMemorySettingsStore();
  // The engine gets a bare pointer to a store local to this test, so the last line must take it
  // back before the store is destroyed. The checks between are EXPECT, which do not leave the test
  // early.
  platform::SetCurrentUserSettingsForTesting(store.get());
  std::vector<std::pair<int32_t, int32_t>> tried;
  std::vector<int32_t> timeouts;
  engine->SetDriverFactory([&](TFiscalPrinter&, int32_t) {
    return std::make_unique<OnePortDriver>(2, 19200, tried, timeouts);
  });
  engine->Timeout = 700;
  engine->ComNumber = 1;
  engine->BaudRate = 1;
  EXPECT_EQ(engine->FindDevice(), 0);
  TFiscalPrinter other;
  EXPECT_EQ(other.LoadParams(true), 0);
  EXPECT_EQ(other.ComNumber, 2);
  // Index 3 is 19200, the speed of the register on port 2.
  EXPECT_EQ(other.BaudRate, 3);
  EXPECT_EQ(other.Timeout, 700);
  platform::SetCurrentUserSettingsForTesting(nullptr);
}

TEST_F(DocumentCommands, FindDeviceWithoutARegisterPutsTheSettingsBack) {
  std::vector<std::pair<int32_t, int32_t>> tried;
  std::vector<int32_t> timeouts;
  engine->SetDriverFactory([&](TFiscalPrinter&, int32_t) {
    // Port 0 is not among those searched, which start at 1, so no attempt can match.
    return std::make_unique<OnePortDriver>(0, 0, tried, timeouts);
  });
  int saved = 0;
  engine->FOnDeviceFound = [&](TFiscalPrinter&) { ++saved; };
  engine->Timeout = 500;
  engine->ComNumber = 2;
  engine->BaudRate = 4;
  EXPECT_EQ(engine->FindDevice(), E_NOHARDWARE);
  EXPECT_EQ(engine->ResultCodeDescription, "Нет связи");
  // The whole range is walked: 256 ports at 7 speeds, 1792 attempts, the last at port 256 and
  // 115200.
  EXPECT_EQ(tried.size(), 256u * 7u);
  EXPECT_EQ(tried.back(), (std::pair<int32_t, int32_t>{256, 115200}));
  EXPECT_EQ(engine->ComNumber, 2);
  EXPECT_EQ(engine->BaudRate, 4);
  EXPECT_EQ(engine->Timeout, 500);
  // Nothing found means nothing saved: the hook must not run, or the stored settings would be
  // replaced for no reason.
  EXPECT_EQ(saved, 0);
}

}  // namespace
}  // namespace tamok_test
