#include <gtest/gtest.h>

#include "FakeCashDriver.h"
#include "cashlink/PosControlProtocol.h"

namespace {

using Lines = std::vector<std::string>;

TEST(PosControlProtocol, WidthAndJustify) {
  const std::pair<int32_t, int32_t> widths[] = {{0, 36}, {8, 36}, {2, 40}, {13, 40}, {6, 32},
                                                {7, 50}, {14, 50}, {9, 48}, {99, 40}};
  for (auto [model, width] : widths) EXPECT_EQ(TPosControlProtocol::LineWidthOf(model), width);
  EXPECT_EQ(TPosControlProtocol::JustifyLines("ИТОГ", "=1234.56", 36),
            (Lines{"ИТОГ" + std::string(24, ' ') + "=1234.56"}));
  // No room for both: the amount goes right-aligned on a line of its own.
  const std::string left28(28, 'x');
  EXPECT_EQ(TPosControlProtocol::JustifyLines(left28, "=1234.56", 36),
            (Lines{left28, std::string(28, ' ') + "=1234.56"}));
  const int32_t taxes[][4] = {{1, 2, 0, 4}, {0, 2, 0, 0}, {4, 3, 2, 1}, {5, 1, 0, 0}};
  const char* letters[] = {"_АБ", "", "_ГВБА", ""};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(TPosControlProtocol::TaxLetters(taxes[i]), letters[i]);
}

TEST(PosControlProtocol, SaleAndCut) {
  FakeCashDriver d;
  TPosControlProtocol p(d);
  d.P.UModel = 6;
  d.P.StringForPrinting = std::string(8, 'a') + std::string(32, 'b');
  d.P.Quantity = 1.5;
  d.P.Price = 100000;
  d.P.Tax[0] = 1;
  d.P.Tax[1] = 2;
  p.AfterCommand(0x80);
  EXPECT_EQ(p.Lines(), (Lines{std::string(32, 'b'), std::string(19, ' ') + "1.500 X 10.00",
                              "01" + std::string(21, ' ') + "=15.00_АБ"}));
}

TEST(PosControlProtocol, ReturnClosingWithDiscount) {
  FakeCashDriver d;
  TPosControlProtocol p(d);
  d.P.UModel = 2;
  d.SubTotal = 1000000;  // 100.00
  d.OperationRegs[150] = 6;
  d.P.SerialNumberAsInteger = -1;
  d.P.OperatorNumber = 1;
  d.P.ECRDate = EncodeDate(2026, 12, 26);
  d.P.ECRTime = EncodeTime(10, 15, 0);
  p.AfterCommand(0x82);
  p.Lines().clear();
  p.BeforeCommand(0x85);
  EXPECT_EQ(d.P.Summ[0], 0);  // the subtotal query does not reach the caller
  d.P.StringForPrinting = "Спасибо";
  d.P.DiscountOnCheck = 5;
  d.P.Summ[3] = 950000;
  p.AfterCommand(0x85);
  auto J = [](const std::string& l, const std::string& r) {
    return l + std::string(40 - l.size() - r.size(), ' ') + r;
  };
  EXPECT_EQ(p.Lines(), (Lines{"Спасибо", J("ВСЕГО", "=100.00"), J("СКИДКА 5.00 %", "=5.00"),
                              J("ИТОГ", "=95.00"), J("ПЛАТ. КАРТОЙ", "=95.00"),
                              "ККМ ???????? ИНН 770123456789  #0042",
                              J("26.12.26 10:15", "Кассир"), J("ВОЗВРАТ ПРОДАЖИ", "№0007")}));
}

TEST(PosControlProtocol, CashIncomeNumberAndFailedCommand) {
  FakeCashDriver d;
  TPosControlProtocol p(d);
  d.Results["GetOperationReg"] = 0x33;
  p.BeforeCommand(0x50);
  d.P.Summ[0] = 12345;
  p.AfterCommand(0x50);
  ASSERT_EQ(p.Lines().size(), 4u);
  EXPECT_NE(p.Lines()[2].find("№0001"), std::string::npos);
  EXPECT_NE(p.Lines()[3].find("=1.23"), std::string::npos);
  p.Lines().clear();
  d.P.ResultCode = 0x4E;
  p.AfterCommand(0x80);
  EXPECT_TRUE(p.Lines().empty());
}

}  // namespace
