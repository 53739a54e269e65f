#include "link/DriverError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "platform/CodePage.h"

namespace {

// The golden files live in the source tree, named by a Unix path. Wine resolves such a path
// too, but the Z: form (Wine's drive for the Unix root) is plain Windows and does not rest on
// that leniency.
std::string GoldenPath(const std::string& name) {
  std::string path = std::string(TAMOK_TEST_DATA_DIR) + "/golden/" + name;
#ifdef _WIN32
  if (!path.empty() && path[0] == '/') {
    path = "Z:" + path;
    for (char& c : path)
      if (c == '/') c = '\\';
  }
#endif
  return path;
}

// "code<TAB>text" per line, UTF-8; the text may be empty. Returns code -> 1251 text.
std::map<int64_t, std::string> LoadGolden(const std::string& name) {
  std::map<int64_t, std::string> rows;
  std::ifstream in(GoldenPath(name), std::ios::binary);
  EXPECT_TRUE(in.is_open()) << "cannot open " << GoldenPath(name);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const auto tab = line.find('\t');
    if (tab == std::string::npos) {
      ADD_FAILURE() << name << ":" << lineNo << ": no tab";
      continue;
    }
    const int64_t code = std::stoll(line.substr(0, tab));
    const bool added = rows.emplace(code, cp::Utf8ToCp1251(line.substr(tab + 1))).second;
    EXPECT_TRUE(added) << name << ":" << lineNo << ": code " << code << " twice";
  }
  return rows;
}

std::string Hex(const std::string& bytes) {
  std::ostringstream out;
  static const char digits[] = "0123456789ABCDEF";
  for (unsigned char b : bytes) out << digits[b >> 4] << digits[b & 15] << ' ';
  return out.str();
}

struct GoldenTable {
  const char* file;
  std::function<std::string(int32_t)> lookup;
  // Every code of [first, last] must be in the file, so a cut-off file cannot pass.
  int32_t first;
  int32_t last;
};

void PrintTo(const GoldenTable& table, std::ostream* out) { *out << table.file; }

class GoldenTables : public ::testing::TestWithParam<GoldenTable> {};

TEST_P(GoldenTables, EveryTextMatchesByteForByte) {
  const auto& table = GetParam();
  const auto rows = LoadGolden(table.file);
  for (int32_t code = table.first; code <= table.last; ++code)
    EXPECT_TRUE(rows.count(code)) << table.file << ": no line for " << code;
  for (const auto& [code, expected] : rows) {
    const std::string actual = table.lookup(static_cast<int32_t>(code));
    EXPECT_EQ(actual, expected) << table.file << " code " << code << "\n  actual:   "
                                << cp::Cp1251ToUtf8(actual) << "\n  expected: "
                                << cp::Cp1251ToUtf8(expected) << "\n  actual bytes:   "
                                << Hex(actual) << "\n  expected bytes: " << Hex(expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    DriverError, GoldenTables,
    ::testing::Values(
        GoldenTable{"device-errors.txt", &TPrinterError::GetErrorText, 0, 255},
        GoldenTable{"modes.txt", [](int32_t c) { return GetModeName(static_cast<uint8_t>(c)); },
                    0, 255},
        GoldenTable{"submodes.txt", &GetSubmodeName, 0, 7},
        GoldenTable{"device-parts.txt", &GetDeviceName, 0, 8},
        GoldenTable{"cash-registers.txt", &GetCashRegisterName, 0, 250},
        GoldenTable{"operating-registers.txt", &GetOperatingRegisterName, 0, 180},
        GoldenTable{"commands.txt", &GetCommandName, 0, 255},
        GoldenTable{"baud-rates.txt", &BaudRateToStr, 0, 7},
        GoldenTable{"driver-codes.txt", &GetDriverText, 0, 0}),
    [](const auto& info) {
      std::string name = info.param.file;
      name = name.substr(0, name.find('.'));
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

TEST(DriverError, LookalikeLettersStayAsTheRegisterWritesThem) {
  // 69 opens with a Latin C; the port texts with a Cyrillic С (1251 D1h) and a Latin "OM".
  EXPECT_EQ(TPrinterError::GetErrorText(69)[0], 'C');
  EXPECT_EQ(GetDriverText(E_PORTNOTAVAILABLE).substr(0, 3), "\xD1OM");
  EXPECT_EQ(GetDriverText(E_PORTBUSY).substr(0, 3), "\xD1OM");
}

TEST(DriverError, ErrorCodesAreComparedUnsigned) {
  const std::string unknown = TPrinterError::GetErrorText(255);
  // Negative codes must not wrap into the table: -56 is 200 in its low byte.
  for (int32_t code : {-1, -56, -256 + 1, INT32_MIN, 256 + 1, 256 + 200})
    EXPECT_EQ(TPrinterError::GetErrorText(code), unknown) << code;
  // Shared text of 103 and 128..131.
  for (int32_t code : {128, 129, 130, 131})
    EXPECT_EQ(TPrinterError::GetErrorText(code), TPrinterError::GetErrorText(103));
}

TEST(DriverError, FallbackTextsCarryTheValueInDecimal) {
  EXPECT_EQ(GetModeName(0), "Неизвестный режим: 0");
  EXPECT_EQ(GetModeName(255), "Неизвестный режим: 255");
  EXPECT_EQ(GetSubmodeName(-6), "Неизвестный подрежим устройства (-6)");
  EXPECT_EQ(GetSubmodeName(INT32_MAX), "Неизвестный подрежим устройства (2147483647)");
  EXPECT_EQ(GetDeviceName(INT32_MIN), "Неизвестный код устройства (-2147483648)");
}

TEST(DriverError, CommandNameUsesOnlyTheLowByte) {
  EXPECT_EQ(GetCommandName(0x180), GetCommandName(0x80));
  EXPECT_EQ(GetCommandName(0x180), "Продажа");
  EXPECT_EQ(GetCommandName(-1), GetCommandName(0xFF));  // 0xFFFFFFFF
  EXPECT_EQ(GetCommandName(0x12345610), "Короткий запрос состояния");
  EXPECT_EQ(GetCommandName(0xFE), "");
}

TEST(DriverError, RegisterNamesOutOfRange) {
  const std::string none = "Описание регистра не доступно";
  for (int32_t n : {-1, 249, INT32_MIN, INT32_MAX})
    EXPECT_EQ(GetCashRegisterName(n), none) << n;
  for (int32_t n : {-1, 179, INT32_MIN, INT32_MAX})
    EXPECT_EQ(GetOperatingRegisterName(n), none) << n;
}

TEST(DriverError, SucceededOnlyForZero) {
  EXPECT_TRUE(Succeeded(0));
  for (int32_t code : {1, -1, 255, -35, INT32_MIN, INT32_MAX})
    EXPECT_FALSE(Succeeded(code)) << code;
}

TEST(DriverError, RaisedErrorsCarryCodeAndText) {
  try {
    RaiseError(-9, "Неверное значение свойства Department.");
    FAIL() << "RaiseError returned";
  } catch (const EDriverError& e) {
    EXPECT_EQ(e.Code, -9);
    EXPECT_STREQ(e.what(), "Неверное значение свойства Department.");
  }
  try {
    RaiseDriverError(E_NOHARDWARE);
    FAIL() << "RaiseDriverError returned";
  } catch (const std::runtime_error& e) {  // catchable as the standard exception too
    const auto* driverError = dynamic_cast<const EDriverError*>(&e);
    ASSERT_NE(driverError, nullptr);
    EXPECT_EQ(driverError->Code, E_NOHARDWARE);
    EXPECT_EQ(std::string(e.what()), "Нет связи");
  }
}

}  // namespace
