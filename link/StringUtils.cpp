#include "link/StringUtils.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "platform/CodePage.h"
#include "link/DriverError.h"

std::string FormatText(const char* format, ...) {
  char buf[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

std::string Capitalize(std::string_view text) {
  if (text.empty()) return std::string();
  std::string result = cp::LowerCase1251(text);
  result.replace(0, 1, cp::UpperCase1251(result.substr(0, 1)));
  return result;
}

bool IsDigitKey(char key) {
  // 0Ch, not 0Dh (Enter): the numeric fields have always filtered keys this way.
  return key == '\x08' || key == '\x0C' || (key >= '0' && key <= '9');
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string DecodeCharRefs(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    // A reference is "&#", any number of digits, then ";" straight after them.
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '#') {
      size_t end = i + 2;
      while (end < text.size() && IsDigit(text[end])) ++end;
      if (end < text.size() && text[end] == ';') {
        const std::string_view digits = text.substr(i + 2, end - i - 2);
        const std::string_view reference = text.substr(i, end - i + 1);
        if (digits.empty())
          throw EDriverError(E_UNKNOWN, "Нет номера символа в ссылке \"" +
                                            std::string(reference) + "\"");
        int64_t code = 0;
        for (char c : digits) {
          code = code * 10 + (c - '0');
          if (code > INT32_MAX)
            throw EDriverError(E_UNKNOWN, "Номер символа вне допустимого диапазона в ссылке \"" +
                                              std::string(reference) + "\"");
        }
        result.push_back(static_cast<char>(code & 0xFF));
        i = end + 1;
        continue;
      }
    }
    result.push_back(text[i]);
    ++i;
  }
  return result;
}
