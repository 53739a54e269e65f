/*
 * Converts text between Windows-1251, code page 866, UTF-8 and UTF-16 and changes the case of 1251
 * text. UTF-16 is the pivot: each conversion between two byte encodings decodes to it first and
 * encodes from it afterwards. The single-byte pages share one decoder and one encoder, which
 * differ only in the table passed to them. Unconvertible input is replaced, not reported: '?' in
 * the single-byte pages, U+FFFD when reading UTF-8. The tables are constant, so no call depends on
 * an earlier one.
 */
#include "platform/CodePage.h"

#include <array>

namespace cp {
namespace {

// Upper halves (80h..FFh) of the two code pages.
constexpr std::array<char16_t, 128> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The position is the byte minus 80h, so an entry left out would shift all later ones. Small
// Cyrillic letters lie in two runs, A0h to AFh and E0h to EFh, with line graphics between them, so
// no fixed offset leads to 1251.
constexpr std::array<char16_t, 128> kCp866High = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

std::u16string Decode(std::string_view s, const std::array<char16_t, 128>& high) {
  std::u16string out;
  out.reserve(s.size());
  // The loop variable is unsigned because a signed char would make bytes from 80h negative, and
  // they would pass the ASCII test.
  for (unsigned char c : s) out.push_back(c < 0x80 ? char16_t(c) : high[c - 0x80]);
  return out;
}

// Searches the decoding table backwards, so one table serves both directions. With the 866 table
// U+0410 is found at position 0 and gives 80h.
char EncodeOne(char16_t u, const std::array<char16_t, 128>& high) {
  if (u < 0x80) return char(u);
  for (size_t i = 0; i < high.size(); ++i)
    if (high[i] == u) return char(0x80 + i);
  return '?';
}

std::string Encode(std::u16string_view s, const std::array<char16_t, 128>& high) {
  std::string out;
  out.reserve(s.size());
  // Works on single UTF-16 units, so a surrogate pair becomes two question marks.
  for (char16_t u : s) out.push_back(EncodeOne(u, high));
  return out;
}

}  // namespace

std::u16string Cp1251ToUtf16(std::string_view s) { return Decode(s, kCp1251High); }
std::string Utf16ToCp1251(std::u16string_view s) { return Encode(s, kCp1251High); }
std::u16string Cp866ToUtf16(std::string_view s) { return Decode(s, kCp866High); }
std::string Utf16ToCp866(std::u16string_view s) { return Encode(s, kCp866High); }
// A character that 866 lacks is lost: the euro sign, 88h in 1251, comes out as '?'.
std::string Cp1251ToCp866(std::string_view s) { return Utf16ToCp866(Cp1251ToUtf16(s)); }
std::string Cp866ToCp1251(std::string_view s) { return Utf16ToCp1251(Cp866ToUtf16(s)); }

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  // Enough for any input, as no sequence yields more units than it has bytes.
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = s[i];
    char32_t cp;
    size_t n;
    if (c < 0x80) { cp = c; n = 1; }
    else if ((c >> 5) == 0x6) { cp = c & 0x1F; n = 2; }
    else if ((c >> 4) == 0xE) { cp = c & 0x0F; n = 3; }
    else if ((c >> 3) == 0x1E) { cp = c & 0x07; n = 4; }
    else { out.push_back(0xFFFD); ++i; continue; }
    // Checked before the continuation bytes are read, which keeps s[i + k] inside the view.
    if (i + n > s.size()) { out.push_back(0xFFFD); break; }
    bool ok = true;
    for (size_t k = 1; k < n; ++k) {
      unsigned char cc = s[i + k];
      if ((cc >> 6) != 0x2) { ok = false; break; }
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Only the lead byte is skipped, so the byte that broke the sequence is decoded afresh: C3h
    // 41h gives U+FFFD and then 'A'.
    if (!ok) { out.push_back(0xFFFD); ++i; continue; }
    i += n;
    if (cp >= 0x10000) {
      // U+1F600 leaves F600h here, whose upper ten bits give D83Dh and lower ten DE00h.
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      // The low half is already part of cp; without this step it would be written a second time.
      ++i;
    }
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      // U+0410 becomes D0h 90h.
      out.push_back(char(0xC0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(char(0xE0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (cp >> 18)));
      out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string Utf8ToCp1251(std::string_view s) { return Utf16ToCp1251(Utf8ToUtf16(s)); }
std::string Cp1251ToUtf8(std::string_view s) { return Utf16ToUtf8(Cp1251ToUtf16(s)); }

namespace {
unsigned char Upper1251(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0) return c - 32;
  // These letters lie outside the main alphabet block and have no common distance to their
  // capitals: B8h is 16 away, B3h only 1.
  switch (c) {
    case 0xB8: return 0xA8;  // ё
    case 0xB3: return 0xB2;  // і
    case 0xBA: return 0xAA;  // є
    case 0xBF: return 0xAF;  // ї
    case 0xA2: return 0xA1;  // ў
    case 0xB4: return 0xA5;  // ґ
    case 0xBC: return 0xA3;  // ј
    case 0xBE: return 0xBD;  // ѕ
    case 0x90: return 0x80;  // ђ
    case 0x83: return 0x81;  // ѓ
    case 0x9A: return 0x8A;  // љ
    case 0x9C: return 0x8C;  // њ
    case 0x9D: return 0x8D;  // ќ
    case 0x9E: return 0x8E;  // ћ
    case 0x9F: return 0x8F;  // џ
    default: return c;
  }
}
unsigned char Lower1251(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDF) return c + 32;
  // Inverts Upper1251 by search, so the pairs are listed once. The v != c test matters: for A8h
  // the scan meets A8h itself before B8h, and would return the capital unchanged.
  for (unsigned v = 0x80; v <= 0xFF; ++v)
    if (v != c && Upper1251(static_cast<unsigned char>(v)) == c && v < 0xC0) return static_cast<unsigned char>(v);
  return c;
}
}  // namespace

std::string UpperCase1251(std::string_view s) {
  std::string out(s);
  // One byte replaces one byte, so the length stays the same.
  for (auto& ch : out) ch = char(Upper1251(static_cast<unsigned char>(ch)));
  return out;
}

std::string LowerCase1251(std::string_view s) {
  std::string out(s);
  for (auto& ch : out) ch = char(Lower1251(static_cast<unsigned char>(ch)));
  return out;
}

std::string PathText(const std::filesystem::path& p) {
  try {
    return Utf16ToCp1251(p.u16string());
  } catch (...) {
    // Reached when the path cannot be converted to UTF-16. On POSIX systems string() gives the
    // stored bytes as they are, so the result need not be 1251.
    return p.string();
  }
}

}  // namespace cp
