#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, LiteralsAreCompiledAs1251) {
  // "Нет" in 1251 is CD E5 F2.
  const std::string s = "Нет";
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(static_cast<unsigned char>(s[0]), 0xCD);
  EXPECT_EQ(static_cast<unsigned char>(s[1]), 0xE5);
  EXPECT_EQ(static_cast<unsigned char>(s[2]), 0xF2);
}

TEST(CodePage, Cp1251RoundTripsEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(char(i));
  EXPECT_EQ(cp::Utf16ToCp1251(cp::Cp1251ToUtf16(all)), all);
  EXPECT_EQ(cp::Utf16ToCp866(cp::Cp866ToUtf16(all)), all);
}

TEST(CodePage, KnownCharacters) {
  struct Case { char16_t u; unsigned char b1251; unsigned char b866; };
  const Case cases[] = {
      {u'А', 0xC0, 0x80}, {u'я', 0xFF, 0xEF}, {u'Ё', 0xA8, 0xF0}, {u'ё', 0xB8, 0xF1},
      {u'№', 0xB9, 0xFC}, {u'р', 0xF0, 0xE0}, {u'п', 0xEF, 0xAF},
  };
  for (const auto& c : cases) {
    std::u16string u(1, c.u);
    EXPECT_EQ(static_cast<unsigned char>(cp::Utf16ToCp1251(u)[0]), c.b1251);
    EXPECT_EQ(static_cast<unsigned char>(cp::Utf16ToCp866(u)[0]), c.b866);
  }
  EXPECT_EQ(cp::Utf16ToCp1251(u"\u4E2D"), "?");
}

TEST(CodePage, Utf8AndCaseMapping) {
  EXPECT_EQ(cp::Utf8ToCp1251("\xD0\x9F\xD1\x80\xD0\xB8"), "При");
  EXPECT_EQ(cp::Cp1251ToUtf8("При"), "\xD0\x9F\xD1\x80\xD0\xB8");
  EXPECT_EQ(cp::UpperCase1251("продажа ёж abc"), "ПРОДАЖА ЁЖ ABC");
  EXPECT_EQ(cp::LowerCase1251("ПРОДАЖА ЁЖ ABC"), "продажа ёж abc");
}

}  // namespace
