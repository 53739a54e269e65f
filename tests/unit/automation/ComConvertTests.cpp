// Values across the COM boundary (Windows build: the COM types are Windows types).
#ifdef _WIN32
#include "automation/ComConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

TEST(ComConvert, BoolsCrossAsMinusOneAndZero) {
  EXPECT_EQ(conv::ToCom<VARIANT_BOOL>(true), VARIANT_TRUE);
  EXPECT_EQ(conv::ToCom<VARIANT_BOOL>(false), VARIANT_FALSE);
  // A byte flag of 1 or more is true.
  EXPECT_EQ(conv::ToCom<VARIANT_BOOL>(uint8_t(1)), VARIANT_TRUE);
  EXPECT_EQ(conv::ToCom<VARIANT_BOOL>(uint8_t(2)), VARIANT_TRUE);
  EXPECT_EQ(conv::ToCom<VARIANT_BOOL>(uint8_t(255)), VARIANT_TRUE);
  EXPECT_EQ(conv::ToCom<VARIANT_BOOL>(uint8_t(0)), VARIANT_FALSE);
  EXPECT_EQ(conv::ToCom<VARIANT_BOOL>(int32_t(-1)), VARIANT_FALSE);
  // Any non-zero value written stores true.
  for (VARIANT_BOOL v : {VARIANT_BOOL(-1), VARIANT_BOOL(1), VARIANT_BOOL(2)}) {
    bool b = false;
    uint8_t flag = 0;
    conv::StoreBool(b, v);
    conv::StoreBool(flag, v);
    EXPECT_TRUE(b) << v;
    EXPECT_EQ(flag, 1) << v;
  }
  bool b = true;
  conv::StoreBool(b, VARIANT_FALSE);
  EXPECT_FALSE(b);
}

TEST(ComConvert, MoneyIsCurrencyInTenThousandths) {
  struct Case {
    double amount;
    int64_t units;
  } cases[] = {{1.2345, 12345}, {45.5, 455000}, {-0.0001, -1}, {0, 0}, {123456789.1234, 1234567891234}};
  for (const Case& c : cases) {
    EXPECT_EQ(conv::ToCom<CY>(c.amount).int64, c.units) << c.amount;
    double back = 0;
    CY cy;
    cy.int64 = c.units;
    conv::StoreCurrency(back, cy);  // a floating field
    EXPECT_DOUBLE_EQ(back, c.amount);
  }
  // An integer money field holds the units as they are.
  int64_t field = 0;
  CY cy;
  cy.int64 = 1234567;
  conv::StoreCurrency(field, cy);
  EXPECT_EQ(field, 1234567);
  EXPECT_EQ(conv::ToCom<CY>(int64_t(1234567)).int64, 1234567);
  // Beyond the currency range is an error, not a wrapped value.
  EXPECT_THROW(conv::ToCom<CY>(1e16), std::range_error);
  EXPECT_THROW(conv::ToCom<CY>(std::nan("")), std::range_error);
}

TEST(ComConvert, TextIsWindows1251WhateverTheCodePage) {
  BSTR b = conv::ToCom<BSTR>(std::string("Привет, мир №1"));
  EXPECT_STREQ(b, L"\x041f\x0440\x0438\x0432\x0435\x0442, \x043c\x0438\x0440 \x2116" L"1");
  EXPECT_EQ(conv::FromBstr(b), "Привет, мир №1");
  SysFreeString(b);
  // A character that Windows-1251 lacks becomes "?"; a null BSTR is the empty text.
  BSTR cjk = SysAllocString(L"\x4e2d\x0451");
  EXPECT_EQ(conv::FromBstr(cjk), "?ё");
  SysFreeString(cjk);
  EXPECT_EQ(conv::FromBstr(nullptr), "");
  // Embedded zero characters survive.
  BSTR z = SysAllocStringLen(L"a\0b", 3);
  EXPECT_EQ(conv::FromBstr(z), std::string("a\0b", 3));
  SysFreeString(z);
}

TEST(ComConvert, ValueTextsOfTheCallLog) {
  struct Case {
    int64_t units;
    const char* text;
  } cases[] = {{12345, "1.2345"}, {10000, "1"}, {-50000, "-5"}, {5, "0.0005"}, {455000, "45.5"}, {0, "0"}};
  for (const Case& c : cases) {
    CY cy;
    cy.int64 = c.units;
    EXPECT_EQ(conv::LogCY(cy), c.text);
  }
  EXPECT_EQ(conv::LogBOOL(VARIANT_TRUE), "True");
  EXPECT_EQ(conv::LogBOOL(VARIANT_FALSE), "False");
  SYSTEMTIME st{};
  st.wYear = 2024;
  st.wMonth = 1;
  st.wDay = 15;
  st.wHour = 10;
  st.wMinute = 30;
  DATE d = 0;
  SystemTimeToVariantTime(&st, &d);
  EXPECT_EQ(conv::LogDATE(d), "15.01.2024 10:30:00");
}

}  // namespace
#endif
