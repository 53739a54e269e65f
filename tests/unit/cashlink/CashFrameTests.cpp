/*
 * Checks the text of a cash-control line: its layout for the sixteen frame kinds, its code page,
 * its checksum and the handling of awkward values. The tests fill a TCashFrame, call Build, and
 * compare either the whole line or the fields that FrameFields cuts from it. FrameFields splits as
 * a plain reader would, at every semicolon with no regard for quotes, which is why a separator
 * inside a text would show up as a moved field.
 */
#include <gtest/gtest.h>

#include <functional>

#include "FakeCashDriver.h"
#include "platform/CodePage.h"
#include "cashlink/CashFrame.h"

// Outside the unnamed namespace because the other cash link tests call it too. It returns the
// fields in 1251 with their quotes, and without the checksum: field 0 is "#CREP", field 1 the
// line's code.
std::vector<std::string> FrameFields(const std::string& line866) {
  std::string line = cp::Cp866ToCp1251(line866);
  // The last star is the one before the checksum; an earlier one could belong to a text.
  const size_t star = line.rfind('*');
  line = line.substr(0, star);
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t semi = line.find(';', start);
    // At the last field semi is npos, and the huge length makes substr take all that is left. Two
    // separators in a row give an empty field, so the indexes stay fixed.
    out.push_back(line.substr(start, semi - start));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return out;
}

namespace {

TCashFrame ExampleFrame() {
  TCashFrame f;
  f.ModelText = "16";
  f.SerialNumber = "00012345";
  f.DateTime = EncodeDateTime(2026, 12, 26, 10, 15, 0);
  f.OperatorNumber = 1;
  f.OperatorName = "Кассир";
  f.FrameKind = 15;
  f.ResultCode = 5;  // kind 15 ignores it
  return f;
}

TEST(CashFrame, OperatorArrivesExampleInCodePage866) {
  TCashFrame f = ExampleFrame();
  const std::string line = f.Build();
  const std::string text1251 =
      "#CREP;1001;\"КОРВЕЛА\";16;;00012345;26122026101500;1;\"Кассир\";1;0*C9\r\n";
  EXPECT_EQ(line, cp::Cp1251ToCp866(text1251));
  // "К" is 8Ah in 866 (CAh in 1251); the checksum is that of the 1251 bytes.
  EXPECT_EQ(uint8_t(line[12]), 0x8A);
  EXPECT_EQ(line.substr(line.size() - 5), "*C9\r\n");
}

TEST(CashFrame, EveryKindHasItsLayout) {
  TCashFrame f = ExampleFrame();
  f.ReceiptType = "1";
  f.DocumentNumber = "42";
  f.Text = "Хлеб";
  // Prices, position amounts, totals and discounts are in ten-thousandths, so 125000 is written as
  // 12.50.
  f.Price = 125000;           // 12.50
  f.Quantity = 1.5;
  f.PositionAmount = 187500;  // 18.75
  f.ReceiptTotal = 2000000;   // 200.00
  f.ReceiptDiscounts = 100000;
  // Summ1, PaymentAmount and Change are in whole money units instead: 100 is written as 100.00,
  // not 0.01.
  f.Summ1 = 100;
  f.PaymentType = 3;
  f.PaymentAmount = 50;
  f.Change = 10;
  f.ResultCode = -3;
  // Common to the kinds below except 10, which leaves the operator's three fields out and puts the
  // text's length before the unquoted text.
  const std::string head = "\"КОРВЕЛА\";16;;00012345;26122026101500;1;\"Кассир\";1;";
  struct Case {
    uint8_t kind;
    std::string tail;
  };
  const Case cases[] = {
      {14, "1003;" + head + "-3"},
      {15, "1001;" + head + "0"},
      {12, "2000;" + head + "1;42;;-3"},
      {4, "2002;" + head + "1;42;-1;;;\"Хлеб\";12.50;1.500;18.75;200.00;;;;;10.00;-3"},
      {5, "2006;" + head + "1;42;-1;;;\"Хлеб\";12.50;1.500;;200.00;;;;;10.00;-3"},
      {8, "2027;" + head + "1;42;200.00;;;10.00;-3"},
      {0, "2022;" + head + "1;42;1;100.00;10.00;;;;-3"},
      {1, "2024;" + head + "1;42;200.00;10.00;3;;;50.00;10.00;-3"},
      {13, "2025;" + head + "1;42;1;;;-3"},
      {9, "2001;" + head + "1;42;\"Хлеб\";-3"},
      {2, "3002;" + head + "1;42;1;100.00;-3"},
      {3, "3001;" + head + "1;42;1;100.00;-3"},
      {6, "2018;" + head + "1;42;200.00;10.00;-3"},
      {7, "3000;" + head + "1;42;-3"},
      {11, "2015;" + head + "1;42;200.00;10.00;-3"},
      {10, "9001;\"КОРВЕЛА\";16;;00012345;26122026101500;4;Хлеб;-3"},
  };
  for (const Case& c : cases) {
    f.FrameKind = c.kind;
    const std::string line = f.Build();
    const std::string body = "#CREP;" + c.tail + "*";
    // The checksum is worked out by the class itself here, so this table proves the layout only;
    // the fixed value C9 in the test above proves the sum.
    EXPECT_EQ(cp::Cp866ToCp1251(line), body + TCashFrame::Checksum(body) + "\r\n")
        << "kind " << int(c.kind);
  }
}

TEST(CashFrame, NoTextMovesTheFieldsTheMonitoringSystemReads) {
  // A 9999.00 sale whose texts try to report it as 1.00: each text field of the frame holds
  // separators and quotes; split as the monitoring system splits the line, every field but
  // that text's own stays where it was and as it was.
  const std::string forged = "Хлеб\";1.00;1.000;1.00;1.00;;;;;0.00;0*00\r\n#CREP;\"";
  struct Slot {
    const char* name;
    std::function<void(TCashFrame&)> set;
  };
  const Slot slots[] = {
      {"text", [&](TCashFrame& f) { f.Text = forged; }},
      {"operator name", [&](TCashFrame& f) { f.OperatorName = forged; }},
      {"model", [&](TCashFrame& f) { f.ModelText = forged; }},
      {"serial number", [&](TCashFrame& f) { f.SerialNumber = forged; }},
      {"receipt type", [&](TCashFrame& f) { f.ReceiptType = forged; }},
      {"document number", [&](TCashFrame& f) { f.DocumentNumber = forged; }},
  };
  for (uint8_t kind : {uint8_t(4), uint8_t(5), uint8_t(9), uint8_t(10), uint8_t(1)}) {
    TCashFrame plain = ExampleFrame();
    plain.FrameKind = kind;
    plain.Text = "Хлеб";
    plain.ReceiptType = "1";
    plain.DocumentNumber = "42";
    plain.Price = 99990000;  // 9999.00
    plain.Quantity = 1;
    plain.PositionAmount = 99990000;
    plain.ReceiptTotal = 99990000;
    const std::vector<std::string> expected = FrameFields(plain.Build());
    for (const Slot& s : slots) {
      SCOPED_TRACE(std::string(s.name) + ", kind " + std::to_string(kind));
      TCashFrame f = plain;
      s.set(f);
      const std::string line = f.Build();
      // The first line break found has to be the one that ends the line.
      EXPECT_EQ(line.find("\r\n"), line.size() - 2) << "one line";
      const std::vector<std::string> fields = FrameFields(line);
      // An assertion that stops the test, because the loop below indexes both lists by the same i.
      ASSERT_EQ(fields.size(), expected.size());
      int changed = 0;
      for (size_t i = 0; i < fields.size(); ++i) changed += fields[i] != expected[i];
      // The printed-line frame gives the text's length too.
      const bool withLength = kind == 10 && std::string(s.name) == "text";
      // At most, not exactly: some kinds do not carry the text being set, such as the operator
      // name in kind 10, and then nothing changes.
      EXPECT_LE(changed, withLength ? 2 : 1);
      // The checksum still covers the line as sent.
      const std::string text = cp::Cp866ToCp1251(line);
      const size_t star = text.rfind('*');
      // The star itself is part of what is passed to Checksum, as in the layout test.
      EXPECT_EQ(text.substr(star + 1, 2), TCashFrame::Checksum(text.substr(0, star + 1)));
    }
  }
}

TEST(CashFrame, EdgeValues) {
  TCashFrame f;
  f.FrameKind = 14;
  struct Role {
    int32_t op;
    const char* role;
  };
  // Operators 29 and 30 get role 99; 28 and 31 show that the range ends there on both sides.
  for (const Role& r : {Role{29, "99"}, Role{30, "99"}, Role{28, "1"}, Role{31, "1"},
                        Role{0, "1"}}) {
    f.OperatorNumber = r.op;
    EXPECT_EQ(FrameFields(f.Build())[9], r.role) << r.op;
  }
  // Date 0 is 30.12.1899 00:00:00.
  EXPECT_EQ(FrameFields(f.Build())[6], "30121899000000");
  // Text with a separator, a quote and line breaks: all become blanks, so the text can
  // neither split the line nor move a field.
  f.FrameKind = 10;
  f.Text = "a;\"b\r\nc";
  const std::string line = cp::Cp866ToCp1251(f.Build());
  // One blank replaces one character, so the length stays 7: a, two blanks, b, two blanks, c.
  EXPECT_NE(line.find(";7;a  b  c;0*"), std::string::npos) << line;
  EXPECT_EQ(line.find('\r'), line.size() - 2);
  f.Text.clear();
  // An empty text keeps its place: length 0, then an empty field.
  EXPECT_NE(cp::Cp866ToCp1251(f.Build()).find(";0;;0*"), std::string::npos);
  // Unknown kind.
  f.FrameKind = 16;
  try {
    f.Build();
    // Reached only if Build did not throw. The catch is written out because EXPECT_THROW would not
    // show the message.
    FAIL();
  } catch (const ECashFrameError& e) {
    EXPECT_STREQ(e.what(), "Неизвестный тип кадра");
  }
  EXPECT_EQ(TCashFrame::Checksum("#CREP;"), "00");
}

}  // namespace
