// Code 128 rendering (see Code128.h).
#include "engine/Code128.h"

#include "link/DriverError.h"

namespace {

// Bar/space widths of the symbol values 0..105, bar first; 103..105 are the start symbols of
// code sets A, B and C.
const char* const kPatterns[106] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232",
};
// Seven widths where the other symbols have six: the extra last one is a bar, which closes the
// barcode.
const char kStop[] = "2331112";

constexpr int kStartA = 103;
constexpr int kStartB = 104;
constexpr int kStartC = 105;
constexpr int kCheckModulo = 103;

[[noreturn]] void Fail(const std::string& message) { throw EDriverError(E_UNKNOWN, message); }

[[noreturn]] void FailSymbol(const std::string& symbol, int32_t type) {
  Fail("'" + symbol + "' - неверный символ для штрихкода " + TBarcodeRender::GetTypeName(type));
}

// The symbol value of a character in code set A (0) or B (1); -1 when the set has none. Only
// data characters are produced: the function symbols 95..102 have no character.
int ValueOf(uint8_t c, int32_t type) {
  // Set A puts the control characters behind the printable ones: 0x20..0x5F give 0..63, and
  // 0x00..0x1F give 64..95. Lower-case letters have no value here.
  if (type == 0) {
    if (c >= 0x20 && c <= 0x5F) return c - 0x20;
    if (c <= 0x1F) return c + 64;
    return -1;
  }
  if (c >= 0x20 && c <= 0x7E) return c - 0x20;
  return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string TBarcodeRender::GetTypeName(int32_t type) {
  switch (type) {
    case 0: return "Code128A";
    case 1: return "Code128B";
    case 2: return "Code128C";
    default: return "Неизвестный штрих-код";
  }
}

// Names stand in the order of the type numbers, so a name's position in the list equals its
// BarcodeType.
std::string TBarcodeRender::GetTypeNames() {
  return GetTypeName(0) + "\r\n" + GetTypeName(1) + "\r\n" + GetTypeName(2);
}

std::string TBarcodeRender::GetAlignmentName(int32_t alignment) {
  switch (alignment) {
    case baCenter: return "По центру";
    case baLeft: return "Влево";
    case baRight: return "Вправо";
    default: return std::string();
  }
}

std::string TBarcodeRender::GetAlignmentNames() {
  return GetAlignmentName(baCenter) + "\r\n" + GetAlignmentName(baLeft) + "\r\n" +
         GetAlignmentName(baRight);
}

// An out-of-range value gives an empty string instead of reading past the table. The stop symbol
// is no table entry and comes from StopPattern.
std::string TBarcodeRender::GetPattern(int value) {
  if (value < 0 || value > kStartC) return std::string();
  return kPatterns[value];
}

const char* TBarcodeRender::StopPattern() { return kStop; }

std::string TBarcodeRender::Encode() const {
  const int32_t type = BarcodeType;
  std::string widths;
  int checksum = 0;
  int weight = 1;
  // Appends one data symbol and adds its value times its position to the check sum. Reducing at
  // every step gives the same remainder as one reduction at the end and keeps the sum small for a
  // long Text.
  auto add = [&](int value) {
    widths += kPatterns[value];
    checksum = (checksum + value * weight) % kCheckModulo;
    ++weight;
  };
  switch (type) {
    case 0:
    case 1: {
      const int start = type == 0 ? kStartA : kStartB;
      widths = kPatterns[start];
      // The start value enters the sum unweighted, and the first data symbol has weight 1. "A" in
      // set B: 104 + 33 * 1 = 137, modulo 103 gives check symbol 34.
      checksum = start;
      for (char c : Text) {
        const int value = ValueOf(uint8_t(c), type);
        if (value < 0) FailSymbol(std::string(1, c), type);
        add(value);
      }
      break;
    }
    case 2: {
      // Code set C carries digit pairs: an odd count of digits gets a leading zero.
      const std::string text = Text.size() % 2 != 0 ? "0" + Text : Text;
      widths = kPatterns[kStartC];
      checksum = kStartC;
      // The even length guarantees that text[i + 1] exists. "123" becomes "0123", the pairs 1 and
      // 23, and the check symbol (105 + 1 * 1 + 23 * 2) % 103 = 49.
      for (size_t i = 0; i < text.size(); i += 2) {
        const char hi = text[i], lo = text[i + 1];
        if (!IsDigit(hi) || !IsDigit(lo)) FailSymbol(text.substr(i, 2), type);
        add((hi - '0') * 10 + (lo - '0'));
      }
      break;
    }
    default:
      Fail("Неверный тип штрих-кода");
  }
  // The modulo matters for an empty Text: the sum is then still the bare start value, 103 or more.
  widths += kPatterns[checksum % kCheckModulo];
  widths += kStop;
  return widths;
}

std::string TBarcodeRender::Pack(const std::string& dots) {
  std::string data((dots.size() + 7) / 8, '\0');
  // Only the value 1 sets a bit, so the character '0' counts as white. Bars at dots 0 and 9 give
  // the bytes 1 and 2; unused bits of the last byte stay 0.
  for (size_t i = 0; i < dots.size(); ++i)
    if (dots[i] == 1) data[i / 8] = char(uint8_t(data[i / 8]) | (1u << (i % 8)));
  return data;
}

void TBarcodeRender::Render() {
  const std::string widths = Encode();
  // A bar width of no dots would print a white line and report it as a barcode.
  if (BarWidth <= 0) Fail("Неверная ширина штриха");
  std::string modules;
  // Colours alternate through the whole string. Each symbol before the stop has an even number of
  // widths, so the next one starts with a bar again.
  bool bar = true;
  for (char digit : widths) {
    modules.append(size_t(digit - '0'), bar ? char(1) : char(0));
    bar = !bar;
  }
  // Scale before comparing: the widest sensible print line is far below what overflows.
  const int64_t width = int64_t(modules.size()) * BarWidth;
  // Passing this check also proves PrintWidth positive, so none of the lengths converted to size_t
  // below is negative.
  if (width > PrintWidth) Fail("Ширина штрих-кода превышает ширину печати");
  int64_t before = 0;
  switch (Alignment) {
    // An odd remainder puts the extra white dot on the right: 92 dots on a line of 101 leave 4
    // before and 5 after.
    case baCenter: before = (PrintWidth - width) / 2; break;
    case baLeft: before = 0; break;
    case baRight: before = PrintWidth - width; break;
    default: Fail("Неизвестный тип выравнивания");
  }
  std::string line;
  line.reserve(size_t(PrintWidth));
  line.append(size_t(before), '0');
  for (char m : modules) line.append(size_t(BarWidth), m);
  line.append(size_t(PrintWidth - width - before), '0');
  // Results are stored only after the last check, so a failed Render leaves all three fields as
  // they were.
  Modules = line;
  Width = int32_t(width);
  Data = Pack(line);
}
