/*
 * Drives the protocol's after hook against a fake driver and checks which lines it makes for which
 * command code. A test sets the driver's properties as a command would leave them, calls
 * Fixture::After for the line codes, and reads single values through LastFields. The protocol
 * keeps the operator and the receipt state between calls, so the order of After calls within a
 * test matters. The tests also check that the caller's properties come back after the hook's own
 * queries.
 */
#include <gtest/gtest.h>

#include "FakeCashDriver.h"
#include "cashlink/CashControlProtocol.h"

namespace {

struct Fixture {
  FakeCashDriver d;
  TCashCtrlProtocol p{d};
  Fixture() {
    p.Clock = [] { return EncodeDateTime(2026, 12, 26, 10, 15, 0); };
    p.TablePassword = 30;
    // Money is in ten-thousandths: 2000000 is 200.00.
    d.SubTotal = 2000000;
  }
  // Runs a command's after hook and gives the codes of the lines it made.
  std::vector<std::string> After(uint8_t code) {
    p.AfterCommand(code);
    std::vector<std::string> codes;
    for (const auto& line : p.Lines()) codes.push_back(FrameFields(line)[1]);
    // The copy must come before the clear: it is what LastFields reads, while the emptied list
    // lets the next call return only its own codes.
    last = p.Lines();
    p.Lines().clear();
    return codes;
  }
  std::vector<std::string> LastFields(size_t i) { return FrameFields(last.at(i)); }
  std::vector<std::string> last;
};

using Codes = std::vector<std::string>;

TEST(CashControlProtocol, FirstSaleOpensTheReceiptOnce) {
  Fixture f;
  f.d.P.Price = 100000;
  f.d.P.Quantity = 2;
  f.d.P.StringForPrinting = "Молоко";
  EXPECT_EQ(f.After(0x80), (Codes{"1001", "2000", "2002"}));
  auto sale = f.LastFields(2);
  EXPECT_EQ(sale[10], "1");     // receipt type
  EXPECT_EQ(sale[11], "42");    // document number + 1
  EXPECT_EQ(sale[15], "\"Молоко\"");
  EXPECT_EQ(sale[16], "10.00");
  EXPECT_EQ(sale[17], "2.000");
  EXPECT_EQ(sale[18], "20.00");
  EXPECT_EQ(sale[19], "200.00");  // subtotal read after the first position
  EXPECT_EQ(f.LastFields(0)[8], "\"Кассир\"");
  // The operator is known and the receipt is open by now, so 1001 and 2000 do not come again.
  EXPECT_EQ(f.After(0x80), (Codes{"2002"}));
  // The caller's properties are those the command left.
  EXPECT_EQ(f.d.P.StringForPrinting, "Молоко");
  EXPECT_EQ(f.d.P.Summ[0], 0);
}

TEST(CashControlProtocol, OperatorChangeSendsLeaveAndArrive) {
  Fixture f;
  f.d.P.OperatorNumber = 3;
  EXPECT_EQ(f.After(0x28), (Codes{"1001", "3000"}));
  f.d.P.OperatorNumber = 5;
  EXPECT_EQ(f.After(0x28), (Codes{"1003", "1001", "3000"}));
  EXPECT_EQ(f.LastFields(0)[7], "3");
  EXPECT_EQ(f.LastFields(0)[8], "\"Иванов\"");
  EXPECT_EQ(f.LastFields(1)[8], "\"Петров\"");
}

TEST(CashControlProtocol, RejectedSaleCarriesItsCode) {
  Fixture f;
  f.d.P.ResultCode = 0x4E;  // the command's own result; the queries answer 0
  EXPECT_EQ(f.After(0x80), (Codes{"1001", "2002"}));
  // 4Eh is 78; the line gives the code in decimal. With the sale refused there is no 2000 and the
  // receipt stays closed.
  EXPECT_EQ(f.LastFields(1).back(), "78");
  EXPECT_FALSE(f.p.Receipt().Opened);
  EXPECT_EQ(f.d.P.ResultCode, 0x4E);
}

TEST(CashControlProtocol, ClosingReportsEachPayment) {
  Fixture f;
  f.After(0x80);
  f.d.P.Summ[0] = 1000000;
  f.d.P.Summ[2] = 500000;
  f.d.P.Change = 100000;
  EXPECT_EQ(f.After(0x85), (Codes{"2022", "2024", "2024", "2025", "2001"}));
  auto pay1 = f.LastFields(1);
  EXPECT_EQ(pay1[14], "1");
  EXPECT_EQ(pay1[17], "100.00");
  EXPECT_EQ(pay1[18], "10.00");
  auto pay3 = f.LastFields(2);
  // Summ[2] is payment type 3, the index plus one. The change goes with the first payment alone:
  // 10.00 there, 0.00 here.
  EXPECT_EQ(pay3[14], "3");
  EXPECT_EQ(pay3[17], "50.00");
  EXPECT_EQ(pay3[18], "0.00");
  EXPECT_FALSE(f.p.Receipt().Opened);
}

TEST(CashControlProtocol, DiscountOnCheckAndFailedClosing) {
  Fixture f;
  f.After(0x80);  // total 200
  f.d.P.DiscountOnCheck = 10;
  f.d.P.ResultCode = 0x50;
  EXPECT_EQ(f.After(0x85), (Codes{"2001"}));
  EXPECT_TRUE(f.p.Receipt().Opened);
  f.d.P.ResultCode = 0;
  f.d.P.Summ[0] = 1800000;
  EXPECT_EQ(f.After(0x85), (Codes{"2027", "2022", "2024", "2025", "2001"}));
  // 10 percent of 200.00 is 20.00, which leaves 180.00, the very sum paid in Summ[0].
  EXPECT_EQ(f.LastFields(0)[12], "180.00");
  EXPECT_EQ(f.LastFields(0)[15], "20.00");
}

TEST(CashControlProtocol, PrintedLineAsWareName) {
  Fixture f;
  f.p.UseTextAsWareName = true;
  f.p.WareNameLineNumber = 1;
  f.p.HeaderLineCount = 2;
  bool first = true;
  for (const char* text : {"Шапка 1", "Шапка 2", "Батон", "Прочее"}) {
    f.d.P.StringForPrinting = text;
    EXPECT_EQ(f.After(0x17), first ? (Codes{"1001", "9001"}) : (Codes{"9001"}));
    first = false;
  }
  f.d.P.StringForPrinting = "sale";
  f.After(0x80);
  EXPECT_EQ(f.LastFields(1)[15], "\"Батон\"");
  EXPECT_EQ(f.d.P.StringForPrinting, "sale");
  f.d.P.StringForPrinting = "Кефир";
  f.After(0x17);
  f.d.P.StringForPrinting = "sale";
  f.After(0x80);
  // After a sale the count starts again without the header: the first line printed since then is
  // the name.
  EXPECT_EQ(f.LastFields(0)[15], "\"Кефир\"");
}

TEST(CashControlProtocol, UnknownOperatorIsNotCached) {
  Fixture f;
  f.d.P.OperatorNumber = 2;  // the register has no name for 2
  f.After(0x28);
  f.After(0x28);
  int reads = 0;
  for (const auto& c : f.d.Calls) reads += c == "ReadTable";
  EXPECT_EQ(reads, 3);  // 1001 and 3000, then 3000 again: never cached
  EXPECT_EQ(f.LastFields(0)[8], "\"\"");
  // The caller's password comes back.
  EXPECT_EQ(f.d.P.Password, 1);
}

TEST(CashControlProtocol, PrintedLinesStopAtHundred) {
  Fixture f;
  for (int i = 0; i < 101; ++i) {
    f.d.P.StringForPrinting = std::to_string(i);
    f.p.AfterCommand(0x17);
  }
  // The limit holds for the remembered texts only; the 101st line is still reported.
  EXPECT_EQ(f.p.PrintedLines().size(), 100u);
  EXPECT_EQ(f.p.Lines().size(), 102u);  // 1001 and 101 lines of 9001
}

}  // namespace
