#include <gtest/gtest.h>

#include "FakeCashDriver.h"
#include "platform/CodePage.h"
#include "cashlink/CashFrame.h"

std::vector<std::string> FrameFields(const std::string& line866) {
  std::string line = cp::Cp866ToCp1251(line866);
  const size_t star = line.rfind('*');
  line = line.substr(0, star);
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t semi = line.find(';', start);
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
  f.Price = 125000;           // 12.50
  f.Quantity = 1.5;
  f.PositionAmount = 187500;  // 18.75
  f.ReceiptTotal = 2000000;   // 200.00
  f.ReceiptDiscounts = 100000;
  f.Summ1 = 100;
  f.PaymentType = 3;
  f.PaymentAmount = 50;
  f.Change = 10;
  f.ResultCode = -3;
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
    EXPECT_EQ(cp::Cp866ToCp1251(line), body + TCashFrame::Checksum(body) + "\r\n")
        << "kind " << int(c.kind);
  }
}

TEST(CashFrame, EdgeValues) {
  TCashFrame f;
  f.FrameKind = 14;
  struct Role {
    int32_t op;
    const char* role;
  };
  for (const Role& r : {Role{29, "99"}, Role{30, "99"}, Role{28, "1"}, Role{31, "1"},
                        Role{0, "1"}}) {
    f.OperatorNumber = r.op;
    EXPECT_EQ(FrameFields(f.Build())[9], r.role) << r.op;
  }
  // Date 0 is 30.12.1899 00:00:00.
  EXPECT_EQ(FrameFields(f.Build())[6], "30121899000000");
  // Text with a separator, a quote and line breaks: the separator and the quote stay, the
  // breaks become blanks so the line cannot be split.
  f.FrameKind = 10;
  f.Text = "a;\"b\r\nc";
  const std::string line = cp::Cp866ToCp1251(f.Build());
  EXPECT_NE(line.find(";7;a;\"b  c;0*"), std::string::npos) << line;
  EXPECT_EQ(line.find('\r'), line.size() - 2);
  f.Text.clear();
  EXPECT_NE(cp::Cp866ToCp1251(f.Build()).find(";0;;0*"), std::string::npos);
  // Unknown kind.
  f.FrameKind = 16;
  try {
    f.Build();
    FAIL();
  } catch (const ECashFrameError& e) {
    EXPECT_STREQ(e.what(), "Неизвестный тип кадра");
  }
  EXPECT_EQ(TCashFrame::Checksum("#CREP;"), "00");
}

}  // namespace
