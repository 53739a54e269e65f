#pragma once
// Windows-1251 and OEM 866 by the driver's own tables. The register, the registry texts and
// every text the driver hands out are 1251; cash-control frames are 866. The process ANSI code
// page never takes part, so a Wine prefix and a Windows box give the same bytes.
#include <filesystem>
#include <string>
#include <string_view>

namespace cp {

std::u16string Cp1251ToUtf16(std::string_view s);
// Characters without a 1251 code become '?', as Windows does without best-fit mapping.
std::string Utf16ToCp1251(std::u16string_view s);

std::u16string Cp866ToUtf16(std::string_view s);
std::string Utf16ToCp866(std::u16string_view s);

std::string Cp1251ToCp866(std::string_view s);
std::string Cp866ToCp1251(std::string_view s);

// UTF-8 is only for files and terminals of tools and tests.
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);
std::string Utf8ToCp1251(std::string_view s);
std::string Cp1251ToUtf8(std::string_view s);

// A path as 1251 text for messages; a name with characters outside 1251 shows '?' there.
std::string PathText(const std::filesystem::path& p);

// Case mapping of 1251 text (Latin and Cyrillic, Ё/ё included).
std::string UpperCase1251(std::string_view s);
std::string LowerCase1251(std::string_view s);

#ifdef _WIN32
inline std::wstring ToWide(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }
inline std::u16string FromWide(std::wstring_view s) { return std::u16string(s.begin(), s.end()); }
inline std::wstring Cp1251ToWide(std::string_view s) { return ToWide(Cp1251ToUtf16(s)); }
inline std::string WideToCp1251(std::wstring_view s) { return Utf16ToCp1251(FromWide(s)); }
#endif

}  // namespace cp
