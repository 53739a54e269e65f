// The shared trims and the strict decimal integer that every layer reads its texts with.
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

using namespace std::string_view_literals;

TEST(Text, TrimsCutOnlyTheCallersSetAtTheEnds) {
  struct Case {
    std::string_view text, set, both, right;
  };
  const Case cases[] = {
      {"", str::kBlanks, "", ""},
      {" \t ", str::kBlanks, "", ""},
      {" a b\t", str::kBlanks, "a b", " a b"},
      {"\r\na\r\n", str::kBlanks, "\r\na\r\n", "\r\na\r\n"},
      {"\t a \r\n", str::kWhiteSpace, "a", "\t a"},
      {" \tname ", " ", "\tname", " \tname"},
      // Zero bytes and every other control character go with the control set, and only those:
      // the 1251 letters above 7Fh are no control characters, whatever the sign of char.
      {"\x01 Имя\0\x1F "sv, str::kControlAndBlank, "Имя", "\x01 Имя"},
      {"\x7F\xA0я\xFF"sv, str::kControlAndBlank, "\x7F\xA0я\xFF", "\x7F\xA0я\xFF"},
      {"\0\0"sv, str::kControlAndBlank, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(str::Trim(c.text, c.set), c.both) << '"' << c.text << '"';
    EXPECT_EQ(str::TrimRight(c.text, c.set), c.right) << '"' << c.text << '"';
  }
  EXPECT_EQ(str::kControlAndBlank.size(), 33u);

  // The wide forms, as the windows' texts use them.
  EXPECT_EQ(str::TrimRight(L"Касса \0 \0"sv, L" \0"sv), L"Касса");
  EXPECT_EQ(str::Trim(L"\t x \r\n"sv, L" \t\r\n"sv), L"x");
  EXPECT_EQ(str::Trim(L"   "sv, L" "sv), L"");
}

TEST(Text, IntegersAreDecimalWithAnOptionalSignAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  };
  const Case cases[] = {
      {"0", 0},
      {"007", 7},
      {"+7", 7},
      {"-5", -5},
      {"-0", 0},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"2147483648", {}},
      {"-2147483649", {}},
      {"99999999999999999999", {}},
      {"", {}},
      {"+", {}},
      {"-", {}},
      {"+-5", {}},
      {"--5", {}},
      {" 1", {}},
      {"1 ", {}},
      {"1 2", {}},
      {"12a", {}},
      {"0x10", {}},
      {"1e3", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(str::ParseInt32(std::string_view(c.text)), c.value) << '"' << c.text << '"';
    const std::wstring wide(c.text, c.text + std::char_traits<char>::length(c.text));
    EXPECT_EQ(str::ParseInt32(std::wstring_view(wide)), c.value) << '"' << c.text << '"';
  }
  // A digit of another script is no digit here.
  EXPECT_EQ(str::ParseInt32(L"\xFF11"sv), std::nullopt);
  EXPECT_EQ(str::ParseInt32(L"\x0661"sv), std::nullopt);

  EXPECT_EQ(str::ParseInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(str::ParseInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(str::ParseInt64("9223372036854775808"), std::nullopt);
  EXPECT_EQ(str::ParseInt64("-9223372036854775809"), std::nullopt);
  EXPECT_EQ(str::ParseInt64("+123456789012"), 123456789012);
  EXPECT_EQ(str::ParseInt64(" 1"), std::nullopt);
}

TEST(Text, HexDigitsAreUpperCasePairsAndReadInEitherCase) {
  std::string out;
  for (uint8_t b : {0x00, 0x0F, 0xA0, 0xFF, 0x5C}) str::AppendHex(out, b);
  EXPECT_EQ(out, "000FA0FF5C");

  // The neighbours of the digit ranges and letters of other alphabets are no digits.
  const std::pair<char, int> digits[] = {
      {'0', 0},  {'9', 9},   {'A', 10},  {'F', 15},  {'a', 10},   {'f', 15},   {'/', -1},
      {':', -1}, {'@', -1},  {'G', -1},  {'`', -1},  {'g', -1},   {'\0', -1}, {' ', -1},
      {'\xC0', -1}, {'\xE0', -1}, {'\xFF', -1},  // 1251 А, а, я
  };
  for (const auto& [c, value] : digits) EXPECT_EQ(str::HexDigitValue(c), value) << int(c);
}
