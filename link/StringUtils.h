#pragma once
// Text helpers for Windows-1251 strings.
#include <string>
#include <string_view>

// printf-style formatting into a string (texts longer than 2 KB are cut).
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The text in lower case with its first character in upper case (1251 letters, Latin and
// Cyrillic).
std::string Capitalize(std::string_view text);

// Key filter of numeric edit fields: backspace (08h), 0Ch and the digits "0".."9".
bool IsDigitKey(char key);

// Replaces numeric character references "&#digits;" by the character with that code (its
// low 8 bits), the first one of the text each time, until none is left: a decoded character
// takes part in the next search, so "&#38;#66;" gives "B". Each replacement shortens the text,
// so this ends; it runs in time linear in the text. A reference without digits ("&#;") or
// with a number beyond the 32-bit range raises EDriverError E_UNKNOWN.
std::string DecodeCharRefs(std::string_view text);
