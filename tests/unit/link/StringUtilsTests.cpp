/*
 * Checks the string helpers for capitalizing text, recognizing digit keys and decoding decimal
 * character references, mostly through tables of inputs and expected results. The decoder gets the
 * closest look: what it replaces, what it leaves as it is, what it rejects with EDriverError, and
 * how it copes with long input.
 */
#include "link/StringUtils.h"

#include <gtest/gtest.h>

#include "link/DriverError.h"

namespace {

// Later words are lowered too, and a leading digit leaves the text unchanged. The letter ё has its
// own case because it lies outside the contiguous alphabet range in 1251.
TEST(StringUtils, CapitalizeLowersAllButTheFirstLetter) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"пРИВЕТ мИР", "Привет мир"}, {"ёЛКА", "Ёлка"}, {"hELLO", "Hello"},
      {"1abc", "1abc"},             {"", ""},          {"я", "Я"},
  };
  for (const auto& c : cases) EXPECT_EQ(Capitalize(c.in), c.out) << c.in;
}

TEST(StringUtils, DigitKeys) {
  // The counter is an int so that it can reach 256 and end the loop. Where char is signed, values
  // from 128 up arrive negative.
  for (int i = 0; i < 256; ++i) {
    const char c = static_cast<char>(i);
    const bool expected = i == 0x08 || i == 0x0C || (i >= '0' && i <= '9');
    EXPECT_EQ(IsDigitKey(c), expected) << i;
  }
}

TEST(StringUtils, DecodeCharRefsReplacesEveryReference) {
  // The expected text is a std::string because one result is a single NUL, which a C string would
  // lose.
  struct Case { const char* in; std::string out; };
  const Case cases[] = {
      {"A&#66;C", "ABC"},
      {"&#65;&#66;", "AB"},                  // adjacent
      {"x&#65;y&#65;z&#65;", "xAyAzA"},      // repeated
      {"&#0066;", "B"},                      // leading zeros
      {"&#321;", "A"},                       // low 8 bits of 321
      {"&#232;", "и"},                       // a 1251 letter
      {"&#0;", std::string(1, '\0')},
      {"&#2147483647;", "\xFF"},
      {"&&#66;", "&B"},
      // A decoded character takes part in the next search, until no reference is left.
      {"&#38;#66;", "B"},
      {"&#38;#38;#66;", "B"},
      {"&#38;&#35;66;", "B"},
      {"&#12&#51;;", "{"},                   // "&#12", then "3", then ";"
      {"&#38;&#59;", "&;"},                  // "&;" is no reference
      {"&#66", "&#66"},                      // no ";"
      {"&#x41;", "&#x41;"},                  // not decimal
      {"&#1a;", "&#1a;"},
      {"& #66;", "& #66;"},
      {"abc", "abc"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeCharRefs(c.in), c.out) << c.in;
}

TEST(StringUtils, DecodeCharRefsRaisesForReferencesWithoutAUsableNumber) {
  // The number 2147483648 is one above the signed 32-bit maximum. The last input first decodes to
  // "&#;" and only then fails.
  for (const char* bad : {"&#;", "text &#; more", "A&#66;&#;", "&#2147483648;",
                          "&#99999999999999999999999;", "&#38;#;"}) {
    try {
      DecodeCharRefs(bad);
      ADD_FAILURE() << "no error for " << bad;
    } catch (const EDriverError& e) {
      EXPECT_EQ(e.Code, E_UNKNOWN) << bad;
      EXPECT_NE(std::string(e.what()).find("&#"), std::string::npos) << e.what();
    }
  }
}

TEST(StringUtils, DecodeCharRefsIsLinearOnLongTexts) {
  // Rescanning from the start after every reference would take minutes here.
  std::string text;
  // A million input characters shrink to 200000. No time limit is asserted, so a slowdown shows
  // only as a long run.
  for (int i = 0; i < 200000; ++i) text += "&#65;";
  EXPECT_EQ(DecodeCharRefs(text), std::string(200000, 'A'));
}

}  // namespace
