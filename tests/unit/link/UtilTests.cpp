#include "link/untUtil.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "link/DriverError.h"
#include "link/VersionInfo.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// ---- Binary fields ----------------------------------------------------------------------

TEST(UtilBinary, IntToBinGivesCountBytesLeastSignificantFirst) {
  struct Case { int64_t value; int count; std::string expected; };
  const Case cases[] = {
      {-1, 2, Bytes({0xFF, 0xFF})},
      {0x0102, 2, Bytes({0x02, 0x01})},
      {0x0102, 1, Bytes({0x02})},
      {0x1122334455667788, 8, Bytes({0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11})},
      {-2, 8, Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      {-1, 9, ""},
      {5, 0, ""},
      {5, -1, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IntToBin(c.value, c.count), c.expected) << c.value << " / " << c.count;
}

TEST(UtilBinary, FixedWidthFormsAgreeWithIntToBin) {
  EXPECT_EQ(Int64ToBin(5, 0x0102030405), Bytes({0x05, 0x04, 0x03, 0x02, 0x01}));
  EXPECT_EQ(Int64ToBin5(0x0102030405), Int64ToBin(5, 0x0102030405));
  EXPECT_EQ(WordToBin(0xA1B2), Bytes({0xB2, 0xA1}));
  EXPECT_EQ(LongToBin(0xA1B2C3D4), Bytes({0xD4, 0xC3, 0xB2, 0xA1}));
  EXPECT_EQ(Int64ToBin(10, -1), std::string(10, '\xFF'));
  EXPECT_EQ(Int64ToBin(10, 1), Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Int64ToBin(0, 1), "");
}

TEST(UtilBinary, BinToIntReadsOnlyFieldsInsideTheData) {
  const std::string three = Bytes({0x01, 0x02, 0x03});
  struct Case { std::string data; int position; int count; int64_t expected; };
  const Case cases[] = {
      {three, 1, 3, 0x030201},
      {three, 2, 2, 0x0302},
      {three, 3, 1, 0x03},
      {three, 2, 4, 0},  // only two bytes remain
      {three, 0, 1, 0},
      {three, -5, 1, 0},
      {three, 4, 1, 0},
      {three, 1, 0, 0},
      {"", 1, 1, 0},
      {Bytes({0xFF, 0xFF}), 1, 2, 0xFFFF},  // unsigned field, no sign extension
      {std::string(8, '\xFF'), 1, 8, -1},
      {Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9}), 1, 9, 0x0807060504030201},  // at most 8 bytes
  };
  for (const auto& c : cases)
    EXPECT_EQ(BinToInt(c.data, c.position, c.count), c.expected)
        << c.data.size() << " bytes, position " << c.position << ", count " << c.count;
}

TEST(UtilBinary, WordAndLongFields) {
  const std::string data = Bytes({0x10, 0x34, 0x12, 0x78, 0x56, 0xFF});
  EXPECT_EQ(GetWord(data, 2), 0x1234);
  EXPECT_EQ(GetLong(data, 2), 0x56781234u);
  EXPECT_EQ(GetWord(data, 6), 0);  // one byte left
  EXPECT_EQ(GetLong(data, 4), 0u);
  const TBytes3 b = GetBytes3(data, 5);
  EXPECT_EQ(b[0], 0x56);
  EXPECT_EQ(b[1], 0xFF);
  EXPECT_EQ(b[2], 0x00);  // beyond the end
}

TEST(UtilBinary, RoundTripThroughBinToInt) {
  const int64_t values[] = {0, 1, 127, 128, 255, 256, 65535, 0x123456789A, INT64_MAX, -1};
  for (int64_t v : values)
    for (int count = 1; count <= 8; ++count) {
      const uint64_t mask = count == 8 ? ~0ull : (1ull << (8 * count)) - 1;
      EXPECT_EQ(static_cast<uint64_t>(BinToInt(IntToBin(v, count), 1, count)),
                static_cast<uint64_t>(v) & mask)
          << v << " in " << count;
    }
}

TEST(UtilBinary, PadOrCut) {
  EXPECT_EQ(PadOrCut("abc", 5), std::string("abc\0\0", 5));
  EXPECT_EQ(PadOrCut("abcdef", 3), "abc");
  EXPECT_EQ(PadOrCut("abc", 3), "abc");
  EXPECT_EQ(PadOrCut("abc", 0), "");
  EXPECT_EQ(PadOrCut("", 2), std::string(2, '\0'));
}

// ---- Dates and times --------------------------------------------------------------------

TEST(UtilDate, KnownDayNumbers) {
  struct Case { int y, m, d; double expected; };
  const Case cases[] = {
      {1899, 12, 30, 0},      {1899, 12, 31, 1},       {1900, 1, 1, 2},
      {1900, 3, 1, 61},       {2000, 1, 1, 36526},     {2024, 2, 29, 45351},
      {1, 1, 1, -693593},     {9999, 12, 31, 2958465}, {1899, 12, 29, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.expected) << c.y << "-" << c.m;
}

TEST(UtilDate, ValidityFollowsTheGregorianCalendar) {
  struct Case { int y, m, d; bool valid; };
  const Case cases[] = {
      {2000, 2, 29, true},  {1900, 2, 29, false}, {2024, 2, 29, true}, {2023, 2, 29, false},
      {2023, 2, 28, true},  {2023, 4, 31, false}, {2023, 12, 31, true}, {2023, 13, 1, false},
      {2023, 0, 1, false},  {2023, 1, 0, false},  {0, 1, 1, false},     {10000, 1, 1, false},
      {9999, 12, 31, true}, {1, 1, 1, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidDate(c.y, c.m, c.d), c.valid) << c.y << "-" << c.m << "-" << c.d;
    TDateTime out = 0;
    EXPECT_EQ(TryEncodeDate(c.y, c.m, c.d, out), c.valid);
    if (!c.valid) {
      try {
        EncodeDate(c.y, c.m, c.d);
        ADD_FAILURE() << "no error for " << c.y << "-" << c.m << "-" << c.d;
      } catch (const EDriverError& e) {
        EXPECT_EQ(e.Code, E_UNKNOWN);
      }
    }
  }
  EXPECT_FALSE(IsValidTime(24, 0, 0, 0));
  EXPECT_FALSE(IsValidTime(0, 60, 0, 0));
  EXPECT_FALSE(IsValidTime(0, 0, 60, 0));
  EXPECT_FALSE(IsValidTime(0, 0, 0, 1000));
  EXPECT_FALSE(IsValidTime(-1, 0, 0, 0));
  EXPECT_TRUE(IsValidTime(23, 59, 59, 999));
}

TEST(UtilDate, GetDateFromRegisterBytes) {
  struct Case { std::string data; double expected; };
  const Case cases[] = {
      {Bytes({1, 1, 0}), 36526},                 // 01.01.2000
      {Bytes({29, 2, 24}), 45351},               // 29.02.2024
      {Bytes({29, 2, 0}), EncodeDate(2000, 2, 29)},
      {Bytes({29, 2, 23}), 0},                   // not a leap year
      {Bytes({31, 4, 23}), 0},
      {Bytes({0, 1, 23}), 0},
      {Bytes({1, 13, 23}), 0},
      {Bytes({1, 0, 23}), 0},
      {Bytes({31, 12, 255}), EncodeDate(2255, 12, 31)},
      {Bytes({29, 2}), 0},  // no year byte: not a date, although 29.02.2000 would be one
  };
  for (const auto& c : cases) EXPECT_EQ(GetDate(c.data, 1), c.expected) << HexString(c.data);
  EXPECT_EQ(GetDate(Bytes({0xAA, 29, 2, 24}), 2), 45351);
  EXPECT_EQ(GetDate("", 1), 0);
}

TEST(UtilDate, GetTimeFromRegisterBytes) {
  EXPECT_DOUBLE_EQ(GetTime(Bytes({12, 0, 0}), 1), 0.5);
  EXPECT_DOUBLE_EQ(GetTime(Bytes({6, 30, 15}), 1), (6 * 3600 + 30 * 60 + 15) / 86400.0);
  EXPECT_DOUBLE_EQ(GetTime(Bytes({23, 59, 59}), 1), 86399 / 86400.0);
  EXPECT_EQ(GetTime(Bytes({24, 0, 0}), 1), 0);
  EXPECT_EQ(GetTime(Bytes({0, 60, 0}), 1), 0);
  EXPECT_EQ(GetTime(Bytes({0, 0, 60}), 1), 0);
}

TEST(UtilDate, GetDateTime6RaisesForImpossibleValues) {
  const TDateTimeParts p = DecodeDateTime(GetDateTime6(Bytes({31, 12, 23, 23, 59, 58})));
  EXPECT_EQ(p.Year, 2023);
  EXPECT_EQ(p.Month, 12);
  EXPECT_EQ(p.Day, 31);
  EXPECT_EQ(p.Hour, 23);
  EXPECT_EQ(p.Minute, 59);
  EXPECT_EQ(p.Second, 58);
  for (const std::string& bad : {Bytes({30, 2, 23, 0, 0, 0}), Bytes({1, 1, 23, 24, 0, 0}),
                                 Bytes({1, 1, 23, 0, 0, 60}), Bytes({1, 1, 23, 0, 0})}) {
    try {
      GetDateTime6(bad);
      ADD_FAILURE() << "no error for " << HexString(bad);
    } catch (const EDriverError& e) {
      EXPECT_EQ(e.Code, E_UNKNOWN);
      EXPECT_FALSE(std::string(e.what()).empty());
    }
  }
}

TEST(UtilDate, EveryDayRoundTrips) {
  // Four centuries cover every leap-year rule once; both sides of day 0 included.
  for (int y = 1800; y < 2201; ++y)
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= DaysInMonth(y, m); ++d) {
        const TDateTimeParts p = DecodeDateTime(EncodeDate(y, m, d));
        ASSERT_TRUE(p.Year == y && p.Month == m && p.Day == d) << y << "-" << m << "-" << d;
      }
  for (int64_t day : {int64_t(-693593), int64_t(2958465)}) {
    const TDateTimeParts p = DecodeDateTime(static_cast<double>(day));
    TDateTime back = 0;
    ASSERT_TRUE(TryEncodeDate(p.Year, p.Month, p.Day, back));
    EXPECT_EQ(back, static_cast<double>(day));
  }
}

TEST(UtilDate, DateTimeRoundTripsToTheMillisecond) {
  struct Case { int y, m, d, h, n, s, ms; };
  const Case cases[] = {
      {2023, 7, 14, 13, 45, 30, 250}, {2000, 2, 29, 23, 59, 59, 999}, {1899, 12, 30, 0, 0, 0, 1},
      {1850, 6, 15, 18, 0, 0, 0},     {1899, 12, 29, 6, 0, 0, 0},     {9999, 12, 31, 23, 59, 59, 999},
  };
  for (const auto& c : cases) {
    const TDateTime v = EncodeDateTime(c.y, c.m, c.d, c.h, c.n, c.s, c.ms);
    const TDateTimeParts p = DecodeDateTime(v);
    EXPECT_TRUE(p.Year == c.y && p.Month == c.m && p.Day == c.d && p.Hour == c.h &&
                p.Minute == c.n && p.Second == c.s && p.MSec == c.ms)
        << c.y << "-" << c.m << "-" << c.d << " " << c.h << ":" << c.n << ":" << c.s << "." << c.ms;
  }
  // Before day 0 the time of day still counts forward: 29 Dec 1899 06:00 is -1.25.
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0), -1.25);
}

TEST(UtilDate, DecodingRoundsToTheMillisecondAcrossMidnight) {
  const TDateTimeParts p = DecodeDateTime(1.0 - 1e-10);
  EXPECT_EQ(p.Day, 31);
  EXPECT_EQ(p.Hour, 0);
  EXPECT_EQ(p.MSec, 0);
  // 29 Dec 1899 a hair before midnight rounds to 30 Dec 1899, day 0.
  const TDateTimeParts q = DecodeDateTime(-1.0 - (1.0 - 1e-10));
  EXPECT_EQ(q.Day, 30);
  EXPECT_EQ(q.Hour, 0);
}

TEST(UtilDate, DecodingRejectsValuesOutsideTheCalendar) {
  for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                   2958466.0, -693594.0, 1e300}) {
    EXPECT_THROW(DecodeDateTime(v), EDriverError) << v;
  }
}

TEST(UtilDate, CombineAndSplit) {
  EXPECT_DOUBLE_EQ(CombineDateTime(36526, 0.25), 36526.25);
  EXPECT_DOUBLE_EQ(CombineDateTime(-1, 0.25), -1.25);
  EXPECT_DOUBLE_EQ(DateOf(-1.25), -1);
  EXPECT_DOUBLE_EQ(TimeOf(-1.25), 0.25);
  EXPECT_DOUBLE_EQ(TimeOf(36526.75), 0.75);
}

TEST(UtilDate, TimeToStr) {
  EXPECT_EQ(TimeToStr(EncodeTime(9, 5, 7)), "09:05:07");
  EXPECT_EQ(TimeToStr(EncodeDateTime(2023, 1, 2, 23, 59, 59)), "23:59:59");
  EXPECT_EQ(TimeToStr(0), "00:00:00");
  EXPECT_EQ(TimeToStr(EncodeTime(12, 0, 0, 999)), "12:00:00");
}

TEST(UtilDate, NowIsAPlausibleLocalDate) {
  const TDateTimeParts p = DecodeDateTime(Now());
  EXPECT_GE(p.Year, 2020);
  EXPECT_LE(p.Year, 2200);
}

// ---- Renderings -------------------------------------------------------------------------

TEST(UtilRender, HexStringAndFramedDump) {
  EXPECT_EQ(HexString(Bytes({0x02, 0x1F, 0xA0})), "021FA0");
  EXPECT_EQ(HexString(""), "");
  struct Case { std::string data; std::string expected; };
  const Case cases[] = {
      {"", ""},
      {Bytes({0x02}), "02"},
      {Bytes({0x02, 0x05}), "02 | 05"},
      {Bytes({0x02, 0x05, 0x10, 0x1E, 0x0B}), "02 | 05 | 10 | 1E | 0B"},
      {Bytes({0x02, 0x05, 0x10, 0x1E, 0x00, 0x00, 0x00, 0x0B}), "02 | 05 | 10 | 1E | 00 00 00 | 0B"},
      {Bytes({0x02, 0x03, 0x10, 0x00, 0xAB, 0xCD}), "02 | 03 | 10 | 00 | AB | CD"},
  };
  for (const auto& c : cases) EXPECT_EQ(HexDumpFramed(c.data), c.expected);
}

TEST(UtilRender, HexToStr) {
  struct Case { const char* text; std::string expected; };
  const Case cases[] = {
      {"02 1 A0", Bytes({0x02, 0x01, 0xA0})},
      {"0G11", ""},
      {"021FA0", Bytes({0x02, 0x1F, 0xA0})},
      {"a0 ff", Bytes({0xA0, 0xFF})},
      {"  12   34  ", Bytes({0x12, 0x34})},
      {"123", Bytes({0x12, 0x03})},  // a single digit left at the end counts
      {"02 G1 03", Bytes({0x02})},
      {"02 1G", Bytes({0x02})},
      {"1 2 3", Bytes({1, 2, 3})},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HexToStr(c.text), c.expected) << c.text;
}

TEST(UtilRender, DecimalLists) {
  EXPECT_EQ(BytesToDecList(Bytes({1, 2, 255, 0})), "1;2;255;0");
  EXPECT_EQ(BytesToDecList(""), "");
  struct Case { const char* text; std::string expected; };
  const Case cases[] = {
      {"1;2;3", Bytes({1, 2})},
      {"1;2;3;", Bytes({1, 2, 3})},
      {"256;-1;511;", Bytes({0x00, 0xFF, 0xFF})},
      {"1;x;3;", Bytes({1})},
      {"1;;3;", Bytes({1})},
      {" 7 ;8;", Bytes({7, 8})},
      {"99999999999;1;", ""},
      {"", ""},
      {"5", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecListToBytes(c.text), c.expected) << c.text;
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(DecListToBytes(BytesToDecList(all) + ";"), all);
}

TEST(UtilRender, FixedDigitIntegers) {
  struct Case { int64_t value; const char* s12; const char* s10; };
  const Case cases[] = {
      {5, "000000000005", "5"},
      {0, "000000000000", "0"},
      {999999999999, "999999999999", ""},
      {1000000000000, "", ""},
      {9999999999, "009999999999", "9999999999"},
      {10000000000, "010000000000", ""},
      {-5, "-000000000005", ""},
      {INT64_MIN, "-9223372036854775808", ""},
      {INT64_MAX, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Int64ToStr12(c.value), c.s12) << c.value;
    EXPECT_EQ(Int64ToStr10(c.value), c.s10) << c.value;
  }
}

TEST(UtilRender, FloatTextsUseAPoint) {
  struct Case { double value; const char* s2; const char* s3; };
  const Case cases[] = {
      {0, "0.00", "0.000"},           {1.5, "1.50", "1.500"},
      {1234.5678, "1234.57", "1234.568"}, {-12.25, "-12.25", "-12.250"},
      {1e12, "1000000000000.00", "1000000000000.000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FloatToStr2(c.value), c.s2);
    EXPECT_EQ(FloatToStr3(c.value), c.s3);
  }
}

TEST(UtilRender, FloatTextsIgnoreADecimalCommaLocale) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  const char* names[] = {"ru_RU.UTF-8", "ru_RU.utf8", "de_DE.UTF-8", "Russian_Russia.1251",
                         "ru-RU", "Russian"};
  const char* set = nullptr;
  for (const char* n : names)
    if ((set = std::setlocale(LC_ALL, n)) != nullptr) break;
  if (set == nullptr || *std::localeconv()->decimal_point != ',') {
    std::setlocale(LC_ALL, saved.c_str());
    GTEST_SKIP() << "no decimal-comma locale on this machine";
  }
  const std::string s2 = FloatToStr2(3.25);
  const std::string s3 = FloatToStr3(3.25);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(s2, "3.25");
  EXPECT_EQ(s3, "3.250");
}

TEST(UtilRender, RoundValueTakesHalvesAwayFromZero) {
  struct Case { double value; int64_t expected; };
  const Case cases[] = {
      {2.5, 3},   {-2.5, -3}, {2.4, 2},   {-2.4, -2}, {0.5, 1}, {-0.5, -1}, {0, 0},
      {2.6, 3},   {-2.6, -3}, {1e15 + 0.5, 1000000000000001},
      {1e300, INT64_MAX}, {-1e300, INT64_MIN},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {std::numeric_limits<double>::infinity(), INT64_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundValue(c.value), c.expected) << c.value;
  EXPECT_EQ(Min(3, -4), -4);
  EXPECT_EQ(Min(-4, 3), -4);
}

// ---- Register encodings -----------------------------------------------------------------

TEST(UtilEncoding, TimeoutByteBothWays) {
  struct Decode { int b; int ms; };
  for (const auto& c : {Decode{0, 0}, Decode{150, 150}, Decode{151, 300}, Decode{152, 450},
                        Decode{249, 15000}, Decode{250, 30000}, Decode{255, 105000}})
    EXPECT_EQ(DecodeTimeoutByte(static_cast<uint8_t>(c.b)), c.ms) << c.b;
  struct Encode { int ms; int b; };
  for (const auto& c : {Encode{0, 0}, Encode{150, 150}, Encode{151, 150}, Encode{224, 150},
                        Encode{225, 151}, Encode{300, 151}, Encode{15000, 249},
                        Encode{15001, 249}, Encode{22499, 249}, Encode{22500, 250},
                        Encode{30000, 250}, Encode{105000, 255},
                        // out of range: clamped, never wrapped to an unrelated byte
                        Encode{105001, 255}, Encode{200000, 255}, Encode{-1, 0},
                        Encode{INT32_MIN, 0}, Encode{INT32_MAX, 255}})
    EXPECT_EQ(EncodeTimeoutByte(c.ms), c.b) << c.ms;
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(EncodeTimeoutByte(DecodeTimeoutByte(static_cast<uint8_t>(b))), b);
}

TEST(UtilEncoding, ModelIndex) {
  struct Case { int model, type, subtype, subversion, version, expected; };
  const Case cases[] = {
      {0, 5, 0, 0, 0, 16},  {1, 5, 0, 0, 0, 0},   {0, 5, 1, 0, 0, 0},
      {0, 0, 0, 4, 1, 2},   {0, 0, 0, 3, 1, 1},   {0, 0, 0, 9, 1, 2},  {0, 0, 0, 4, 2, 1},
      {1, 0, 0, 0, 0, 3},   {2, 0, 0, 0, 0, 4},   {3, 0, 0, 0, 0, 5},  {4, 0, 0, 0, 0, 6},
      {5, 0, 0, 0, 0, 7},   {6, 0, 0, 0, 0, 9},   {7, 0, 0, 0, 0, 10}, {8, 0, 0, 0, 0, 12},
      {9, 0, 0, 0, 0, 13},  {10, 0, 0, 0, 0, 15}, {11, 0, 0, 0, 0, 8}, {12, 0, 0, 0, 0, 14},
      {13, 0, 0, 0, 0, 0},  {14, 0, 0, 0, 0, 11}, {15, 0, 0, 0, 0, 0}, {250, 0, 0, 0, 0, 17},
      {1, 0, 1, 0, 0, 0},   {1, 1, 0, 0, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetModelIndex(c.model, c.type, c.subtype, c.subversion, c.version), c.expected)
        << "model " << c.model << " type " << c.type << " subtype " << c.subtype;
}

TEST(UtilEncoding, LineWidth) {
  const int expected[] = {40, 36, 36, 36, 24, 20, 36, 40, 40, 32,
                          50, 50, 36, 48, 40, 40, 40, 40, 40};
  for (int index = 0; index < static_cast<int>(std::size(expected)); ++index) {
    EXPECT_EQ(GetLineWidth(index), expected[index]) << index;
    EXPECT_EQ(GetLineWidth(index | 0x80), expected[index]) << "high bit ignored, " << index;
  }
  EXPECT_EQ(GetLineWidth(-1), 40);
}

// ---- Bits ----------------------------------------------------------------------------

TEST(UtilBits, SetAndTest) {
  uint8_t b = 0;
  SetBit(b, 0);
  SetBit(b, 7);
  SetBit(b, 8);
  SetBit(b, -1);
  EXPECT_EQ(b, 0x81);
  EXPECT_TRUE(TestBit(0x81, 0));
  EXPECT_TRUE(TestBit(0x81, 7));
  EXPECT_FALSE(TestBit(0x81, 1));
  EXPECT_TRUE(TestBit(INT64_MIN, 63));
  EXPECT_FALSE(TestBit(-1, 64));
  EXPECT_FALSE(TestBit(-1, -1));
}

TEST(UtilBits, Reverse) {
  struct Case { int in, out; };
  for (const auto& c : {Case{0x01, 0x80}, Case{0xF0, 0x0F}, Case{0x12, 0x48}, Case{0xA5, 0xA5},
                        Case{0x00, 0x00}, Case{0xFF, 0xFF}})
    EXPECT_EQ(ReverseBits(static_cast<uint8_t>(c.in)), c.out) << c.in;
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(ReverseBits(ReverseBits(static_cast<uint8_t>(i))), i);
  EXPECT_EQ(ReverseBitsStr(Bytes({0x01, 0x12, 0xF0})), Bytes({0x80, 0x48, 0x0F}));
}

// ---- Errors and version ------------------------------------------------------------------

TEST(UtilErrors, InvalidPropertyValueNamesTheProperty) {
  try {
    RaiseInvalidPropertyValue("Price");
  } catch (const EDriverError& e) {
    EXPECT_EQ(e.Code, E_INVALIDPARAM);
    EXPECT_EQ(std::string(e.what()), "Неверное значение свойства Price.");
    return;
  }
  FAIL() << "nothing raised";
}

TEST(UtilVersion, VersionText) {
  EXPECT_EQ(GetFileVersionText(TFileVersion{1, 2, 3, 4}), "1.2.3.4");
  EXPECT_EQ(GetFileVersionText(TFileVersion{65535, 0, 10, 65535}), "65535.0.10.65535");
  EXPECT_EQ(GetFileVersionText(TFileVersion{}), "0.0.0.0");
  EXPECT_EQ(GetFileVersionText(), GetFileVersionText(GetFileVersion()));
}

}  // namespace
