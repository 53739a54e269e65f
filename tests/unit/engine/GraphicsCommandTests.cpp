// Graphics line commands, the register's barcode and the dot line: the exact frames, the
// checks that refuse a property before anything is sent, and the barcode properties.
#include <gtest/gtest.h>

#include <string>

#include "engine/Code128.h"
#include "unit/engine/EngineFixture.h"

namespace tamok_test {
namespace {

// Password 30 in four bytes, low byte first; it follows the command code in the requests expected
// below.
const std::string kPassword = Hex("1E 00 00 00");

// The tests queue answers with AnswerOk, set engine properties, call a command and compare what
// link->sent recorded. The 0x1E in the answers is an operator number, 30.
class GraphicsCommands : public EngineTest {
 protected:
  // The command data of the only frame sent.
  std::string OnlyRequest() {
    EXPECT_EQ(link->sent.size(), 1u);
    if (link->sent.empty()) return std::string();
    const std::string& f = link->sent[0].frame;
    // Drops two leading bytes and one trailing byte: a 50-byte frame leaves 47, such as 1 of code,
    // 4 of password, 2 of line number and 40 of data.
    return f.substr(2, f.size() - 3);
  }
  // link->sent must hold no frame of an earlier command, because the last check looks at the whole
  // record.
  void ExpectRefused(int32_t result, const std::string& property) {
    EXPECT_EQ(result, -9);
    EXPECT_EQ(engine->ResultCode, -9);
    EXPECT_EQ(engine->ResultCodeDescription, "Неверное значение свойства " + property + ".");
    EXPECT_TRUE(link->sent.empty());
  }
};

TEST_F(GraphicsCommands, LoadLineDataPadsTheLineToFortyBytes) {
  link->AnswerOk(0xC0, "\x1E");
  engine->LineNumber = 255;
  engine->LineData = Hex("01 02 03 04 05 06 07 08 09 0A");
  EXPECT_EQ(engine->LoadLineData(), 0);
  EXPECT_EQ(OnlyRequest(), "\xC0" + kPassword + "\xFF" + engine->LineData + std::string(30, '\0'));
  EXPECT_EQ(engine->OperatorNumber, 30);
}

TEST_F(GraphicsCommands, LoadLineDataExCutsALongLine) {
  link->AnswerOk(0xC4, "\x1E");
  engine->LineNumber = 0x1234;
  engine->LineData = std::string(45, '\x55');
  EXPECT_EQ(engine->LoadLineDataEx(), 0);
  // The number takes two bytes here, low byte first, and the last 5 of the 45 data bytes are
  // dropped.
  EXPECT_EQ(OnlyRequest(), "\xC4" + kPassword + Hex("34 12") + std::string(40, '\x55'));
}

TEST_F(GraphicsCommands, DrawAndDrawExSendTheirRanges) {
  link->AnswerOk(0xC1, "\x1E");
  link->AnswerOk(0xC3, "\x1E");
  engine->FirstLineNumber = 1;
  engine->LastLineNumber = 200;
  EXPECT_EQ(engine->Draw(), 0);
  engine->FirstLineNumber = 300;
  engine->LastLineNumber = 65535;
  EXPECT_EQ(engine->DrawEx(), 0);
  ASSERT_EQ(link->sent.size(), 2u);
  // Draw gives one byte to each end of the range (200 = C8), DrawEx two, low first: 300 = 0x012C
  // goes as 2C 01.
  EXPECT_EQ(link->sent[0].frame, FrameOf("\xC1" + kPassword + Hex("01 C8")));
  EXPECT_EQ(link->sent[1].frame, FrameOf("\xC3" + kPassword + Hex("2C 01 FF FF")));
}

TEST_F(GraphicsCommands, LineNumbersOutOfRangeAreRefused) {
  struct Case {
    int32_t (TFiscalPrinter::*op)();
    int32_t line, first, last;
    const char* property;
  };
  // The bad values lie one step outside one byte (0..255) or two bytes (0..65535). The other range
  // end stays valid, so the message can name just one property.
  const Case cases[] = {
      {&TFiscalPrinter::LoadLineData, 256, 1, 1, "LineNumber"},
      {&TFiscalPrinter::LoadLineData, -1, 1, 1, "LineNumber"},
      {&TFiscalPrinter::LoadLineDataEx, 65536, 1, 1, "LineNumber"},
      {&TFiscalPrinter::Draw, 0, 256, 1, "FirstLineNumber"},
      {&TFiscalPrinter::Draw, 0, 1, 256, "LastLineNumber"},
      {&TFiscalPrinter::DrawEx, 0, -1, 1, "FirstLineNumber"},
      {&TFiscalPrinter::DrawEx, 0, 1, 65536, "LastLineNumber"},
  };
  for (const auto& c : cases) {
    link->sent.clear();
    engine->LineNumber = c.line;
    engine->FirstLineNumber = c.first;
    engine->LastLineNumber = c.last;
    ExpectRefused((engine.get()->*c.op)(), c.property);
  }
}

// The text is parsed as a number and sent low byte first: 123456789012 = 0x1CBE991A14. Blanks
// around it are ignored, and 1099511627775 is 2^40 - 1, the largest that fits.
TEST_F(GraphicsCommands, PrintBarCodeSendsTheNumberInFiveBytes) {
  struct Case {
    std::string text;
    std::string field;
  };
  const Case cases[] = {
      {"123456789012", Hex("14 1A 99 BE 1C")},
      {" 0 ", Hex("00 00 00 00 00")},
      {"1099511627775", Hex("FF FF FF FF FF")},
  };
  for (const auto& c : cases) {
    link->sent.clear();
    link->AnswerOk(0xC2, "\x1E");
    engine->BarCode = c.text;
    EXPECT_EQ(engine->PrintBarCode(), 0) << c.text;
    EXPECT_EQ(OnlyRequest(), "\xC2" + kPassword + c.field) << c.text;
  }
}

TEST_F(GraphicsCommands, PrintBarCodeRefusesWhatIsNoFiveByteNumber) {
  // 1099511627776 is 2^40, the first value to need a sixth byte. The last text overflows even 64
  // bits and must not wrap round into the range.
  for (const char* text : {"", "12a", "-1", "1099511627776", "99999999999999999999999"}) {
    link->sent.clear();
    engine->BarCode = text;
    ExpectRefused(engine->PrintBarCode(), "Barcode");
  }
}

TEST_F(GraphicsCommands, PrintLineSendsTheDataWholeWithTheLowSixteenBitsOfTheNumber) {
  link->AnswerOk(0xC5, "\x1E");
  link->AnswerOk(0xC5, "\x1E");
  // Not refused, unlike in the Load commands: 0x12345 goes out as 0x2345. The data is not padded
  // either.
  engine->LineNumber = 0x12345;
  engine->LineData = Hex("01 0F 80 A5");
  EXPECT_EQ(engine->PrintLine(), 0);
  // Reverses the bits inside each byte, not the order of the bytes: 0F becomes F0, 01 and 80 trade
  // values, and A5 reads the same both ways.
  engine->LineSwapBytes = true;
  EXPECT_EQ(engine->PrintLine(), 0);
  ASSERT_EQ(link->sent.size(), 2u);
  EXPECT_EQ(link->sent[0].frame, FrameOf("\xC5" + kPassword + Hex("45 23 01 0F 80 A5")));
  EXPECT_EQ(link->sent[1].frame, FrameOf("\xC5" + kPassword + Hex("45 23 80 F0 01 A5")));
}

TEST_F(GraphicsCommands, PrintLineTooLongForAFrameSendsNothing) {
  // Code, password and line number take 7 bytes, so 249 more make 256, one above what a single
  // byte can count.
  engine->LineData = std::string(249, '\x01');
  EXPECT_EQ(engine->PrintLine(), -8);
  EXPECT_TRUE(link->sent.empty());
}

TEST_F(GraphicsCommands, BarcodePropertiesAreTheRenderersFields) {
  EXPECT_EQ(engine->GetBarcodeType(), 0);
  EXPECT_EQ(engine->GetBarWidth(), 2);
  EXPECT_EQ(engine->GetBarcodeAlignment(), baCenter);
  // The type keeps its low byte, so 0x102 reads back as 2, while the -4 and 7 below are stored as
  // given, without a range check.
  engine->SetBarcodeType(0x102);
  engine->SetBarWidth(-4);
  engine->SetBarcodeAlignment(7);
  EXPECT_EQ(engine->GetBarcodeType(), 2);
  EXPECT_EQ(engine->GetBarcodeRender().BarcodeType, 2);
  EXPECT_EQ(engine->GetBarWidth(), -4);
  EXPECT_EQ(engine->GetBarcodeAlignment(), 7);
  EXPECT_EQ(engine->GetBarcodeTypes(), "Code128A\r\nCode128B\r\nCode128C");
  EXPECT_EQ(engine->GetBarcodeAlignments(), "По центру\r\nВлево\r\nВправо");
}

TEST_F(GraphicsCommands, PrintBarcodeLineRendersAcrossThePrintWidthOfFontOne) {
  KnowFactors();
  engine->UMajorProtocolVersion = 1;
  engine->UMinorProtocolVersion = 6;
  link->AnswerOk(0x26, Hex("40 01 0C 19 07"));  // 320 dots
  link->AnswerOk(0xC5, "\x1E");
  // Font 3 and the byte swap are overwritten by the call, which asks for font 1 and leaves
  // FontType 1 and LineSwapBytes false behind.
  engine->FontType = 3;
  engine->LineSwapBytes = true;
  engine->LineNumber = 9;
  engine->BarCode = "AB";
  engine->SetBarcodeType(1);
  engine->SetBarWidth(1);
  engine->SetBarcodeAlignment(baLeft);
  EXPECT_EQ(engine->PrintBarcodeLine(), 0);
  ASSERT_EQ(link->sent.size(), 2u);
  EXPECT_EQ(link->sent[0].frame, FrameOf("\x26" + kPassword + "\x01"));
  const std::string& f = link->sent[1].frame;
  const std::string data = f.substr(2, f.size() - 3);
  ASSERT_EQ(data.size(), 7u + 40u);
  EXPECT_EQ(data.substr(0, 7), "\xC5" + kPassword + Hex("09 00"));
  // Read from its lowest bit, 0x4B is 11010010, the first eight modules of the Code 128 start B
  // symbol; swapped it would be 0xD2.
  EXPECT_EQ(uint8_t(data[7]), 0x4B);  // the start symbol, not bit-swapped
  // Start, two characters and check take 11 dots apiece and the stop 13: 57 dots, or 8 bytes.
  // Aligned left, that leaves 32 of the 40 bytes blank.
  EXPECT_EQ(data.substr(15), std::string(32, '\0'));
  EXPECT_EQ(engine->FontType, 1);
  EXPECT_FALSE(engine->LineSwapBytes);
  EXPECT_EQ(engine->PrintWidth, 320);
}

TEST_F(GraphicsCommands, RenderingFailuresPrintNothing) {
  KnowFactors();
  engine->UMajorProtocolVersion = 1;
  engine->UMinorProtocolVersion = 6;
  link->AnswerOk(0x26, Hex("39 00 0C 19 07"));  // 57 dots
  // With type 1 three characters need 5 * 11 + 13 = 68 dots, more than the 57 available.
  engine->BarCode = "ABC";  // in code set C below: "0ABC"
  engine->SetBarcodeType(1);
  engine->SetBarWidth(1);
  EXPECT_EQ(engine->PrintBarcodeLine(), -8);
  EXPECT_EQ(engine->ResultCodeDescription, "Ширина штрих-кода превышает ширину печати");
  EXPECT_EQ(link->sent.size(), 1u);  // the font metrics only

  link->sent.clear();
  engine->SetBarcodeType(2);
  engine->LineNumber = 3;
  EXPECT_EQ(engine->PrintBarcodeGraph(), -8);
  EXPECT_EQ(engine->ResultCodeDescription, "'0A' - неверный символ для штрихкода Code128C");
  EXPECT_TRUE(link->sent.empty());
}

TEST_F(GraphicsCommands, PrintBarcodeGraphNeedsOneToTwoHundredFiftyFiveLines) {
  engine->BarCode = "1";
  // LineNumber is the count of lines to fill here, not a position. The text "1" is valid, so it
  // cannot be what is refused.
  for (int32_t n : {0, -1, 256}) {
    engine->LineNumber = n;
    ExpectRefused(engine->PrintBarcodeGraph(), "LineNumber");
  }
}

}  // namespace
}  // namespace tamok_test
