// Code 128 rendering: symbol patterns of known inputs in every code set with their check
// symbol, scaling, alignment, packing and the failures.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/Code128.h"
#include "link/DriverError.h"

namespace {

std::string RenderError(TBarcodeRender& r) {
  try {
    r.Render();
  } catch (const EDriverError& e) {
    EXPECT_EQ(e.Code, E_UNKNOWN);
    return e.what();
  }
  return "no error";
}

TEST(Code128Patterns, EverySymbolHasElevenModulesWithEvenBars) {
  std::set<std::string> seen;
  for (int v = 0; v <= 105; ++v) {
    const std::string p = TBarcodeRender::GetPattern(v);
    ASSERT_EQ(p.size(), 6u) << v;
    int sum = 0;
    for (char c : p) sum += c - '0';
    EXPECT_EQ(sum, 11) << v;
    // The bars of every symbol take an even number of modules (the set's parity rule).
    EXPECT_EQ((p[0] + p[2] + p[4] - 3 * '0') % 2, 0) << v;
    seen.insert(p);
  }
  EXPECT_EQ(seen.size(), 106u);
  EXPECT_EQ(TBarcodeRender::GetPattern(0), "212222");
  EXPECT_EQ(TBarcodeRender::GetPattern(102), "411131");
  EXPECT_EQ(TBarcodeRender::GetPattern(103), "211412");
  EXPECT_EQ(TBarcodeRender::GetPattern(104), "211214");
  EXPECT_EQ(TBarcodeRender::GetPattern(105), "211232");
  EXPECT_STREQ(TBarcodeRender::StopPattern(), "2331112");
}

struct EncodeCase {
  int type;
  std::string text;
  std::string widths;  // start, values, check, stop
};

TEST(Code128Encode, KnownInputsInEveryCodeSet) {
  const EncodeCase cases[] = {
      // B: A = 33, B = 34; check (104 + 33 + 68) mod 103 = 102.
      {1, "AB", "211214" "111323" "131123" "411131" "2331112"},
      // B: lower case a = 65, ~ = 94; check (104 + 65 + 188) mod 103 = 48.
      {1, "a~", "211214" "121124" "131141" "313121" "2331112"},
      // A: TAB = 73; check (103 + 73) mod 103 = 73.
      {0, "\t", "211412" "142112" "142112" "2331112"},
      // A: Z = 58, NUL = 64; check (103 + 58 + 128) mod 103 = 83.
      {0, std::string("Z\0", 2), "211412" "312311" "111422" "114212" "2331112"},
      // C: "123" is the pairs 01 and 23; check (105 + 1 + 46) mod 103 = 49.
      {2, "123", "211232" "222122" "312131" "211331" "2331112"},
      // C: 99 and 00; check (105 + 99 + 0) mod 103 = 101.
      {2, "9900", "211232" "113141" "212222" "311141" "2331112"},
      // An empty text is start, check (104 mod 103 = 1) and stop.
      {1, "", "211214" "222122" "2331112"},
      // B: a blank is value 0.
      {1, " ", "211214" "212222" "222122" "2331112"},
  };
  for (const auto& c : cases) {
    TBarcodeRender r;
    r.BarcodeType = uint8_t(c.type);
    r.Text = c.text;
    EXPECT_EQ(r.Encode(), c.widths) << c.type << " " << c.text;
  }
}

TEST(Code128Render, SetBAtOneDotPerModuleFillsTheLineExactly) {
  TBarcodeRender r;
  r.BarcodeType = 1;
  r.Text = "AB";
  r.BarWidth = 1;
  r.PrintWidth = 57;
  r.Render();
  EXPECT_EQ(r.Width, 57);
  ASSERT_EQ(r.Modules.size(), 57u);
  // 211214: two bar dots, one space, one bar, two spaces, one bar, four spaces.
  EXPECT_EQ(r.Modules.substr(0, 11), std::string("\1\1\0\1\0\0\1\0\0\0\0", 11));
  // The stop pattern ends in two bar dots.
  EXPECT_EQ(r.Modules.substr(55), std::string("\1\1", 2));
  ASSERT_EQ(r.Data.size(), 8u);
  EXPECT_EQ(uint8_t(r.Data[0]), 0x4B);  // dots 0, 1, 3 and 6 of the first eight
  EXPECT_EQ(uint8_t(r.Data[7]), 0x01);  // dot 56
}

TEST(Code128Render, BarWidthScalesEveryModule) {
  TBarcodeRender r;
  r.BarcodeType = 1;
  r.Text = "AB";
  r.BarWidth = 3;
  r.PrintWidth = 171;
  r.Render();
  EXPECT_EQ(r.Width, 171);
  EXPECT_EQ(r.Modules.substr(0, 9), std::string("\1\1\1\1\1\1\0\0\0", 9));
}

TEST(Code128Render, AlignmentPutsTheWhiteDotsBeforeOrAfter) {
  struct Case {
    int32_t alignment;
    size_t before;
  };
  for (const Case c : {Case{baCenter, 1}, Case{baLeft, 0}, Case{baRight, 3}}) {
    TBarcodeRender r;
    r.BarcodeType = 1;
    r.Text = "AB";
    r.BarWidth = 1;
    r.PrintWidth = 60;
    r.Alignment = c.alignment;
    r.Render();
    EXPECT_EQ(r.Width, 57);
    ASSERT_EQ(r.Modules.size(), 60u);
    EXPECT_EQ(r.Modules.find('\1'), c.before) << c.alignment;
    EXPECT_EQ(r.Modules.rfind('\1'), c.before + 56) << c.alignment;
    EXPECT_EQ(r.Modules.substr(0, c.before), std::string(c.before, '0'));
    ASSERT_EQ(r.Data.size(), 8u);
  }
}

TEST(Code128Render, PacksTheLeftmostDotIntoTheLowestBit) {
  EXPECT_EQ(TBarcodeRender::Pack(std::string("\1\1\0\0\0\0\0\0\1\0", 10)), "\x03\x01");
  EXPECT_EQ(TBarcodeRender::Pack("0000000001"), std::string(2, '\0'));
}

TEST(Code128Render, FailuresKeepTheDataAndNameTheReason) {
  struct Case {
    int type;
    std::string text;
    int32_t barWidth, printWidth, alignment;
    std::string message;
  };
  const Case cases[] = {
      {3, "1", 1, 320, 0, "Неверный тип штрих-кода"},
      {1, "AB", 1, 56, 0, "Ширина штрих-кода превышает ширину печати"},
      {1, "AB", 1, 320, 3, "Неизвестный тип выравнивания"},
      {1, "AB", 0, 320, 0, "Неверная ширина штриха"},
      {1, "AB", -2, 320, 0, "Неверная ширина штриха"},
      {2, "12A4", 1, 320, 0, "'A4' - неверный символ для штрихкода Code128C"},
      {2, "1 ", 1, 320, 0, "'1 ' - неверный символ для штрихкода Code128C"},
      {1, "\t", 1, 320, 0, "'\t' - неверный символ для штрихкода Code128B"},
      {1, "\x7F", 1, 320, 0, "'\x7F' - неверный символ для штрихкода Code128B"},
      {0, "a", 1, 320, 0, "'a' - неверный символ для штрихкода Code128A"},
      {1, "Ж", 1, 320, 0, "'Ж' - неверный символ для штрихкода Code128B"},
  };
  for (const auto& c : cases) {
    TBarcodeRender r;
    r.Data = "kept";
    r.BarcodeType = uint8_t(c.type);
    r.Text = c.text;
    r.BarWidth = c.barWidth;
    r.PrintWidth = c.printWidth;
    r.Alignment = c.alignment;
    EXPECT_EQ(RenderError(r), c.message) << c.text;
    EXPECT_EQ(r.Data, "kept");
  }
}

TEST(Code128Names, TypeAndAlignmentTexts) {
  EXPECT_EQ(TBarcodeRender::GetTypeNames(), "Code128A\r\nCode128B\r\nCode128C");
  EXPECT_EQ(TBarcodeRender::GetTypeName(7), "Неизвестный штрих-код");
  EXPECT_EQ(TBarcodeRender::GetAlignmentNames(), "По центру\r\nВлево\r\nВправо");
  TBarcodeRender r;
  EXPECT_EQ(r.BarcodeType, 0);
  EXPECT_EQ(r.BarWidth, 2);
  EXPECT_EQ(r.PrintWidth, 0);
  EXPECT_EQ(r.Alignment, baCenter);
}

}  // namespace
