#pragma once
// Files in the class library's component resource form: one data resource, in the 16-bit
// resource file layout, holding the binary stream of one component with its children.
//
//   File:     FFh, the resource type 0Ah 00h (RT_RCDATA), the resource name (the root's class
//             name in upper case) ending in a zero byte, the flags 30h 10h, the size of the
//             data that follows (32 bits, least significant byte first), the data.
//   Data:     "TPF0", then the root object.
//   Object:   its class name and its object name as short strings (a length byte, then the
//             bytes), its properties, a zero byte, its children (objects), a zero byte.
//   Property: its name as a short string, then the value: a type byte and its data.
//
// Value types read: 02h, 03h, 04h, 13h integers of 8, 16, 32 and 64 bits (signed, least
// significant byte first); 06h a short string and 0Ch a long string (32-bit length) of
// Windows-1251 bytes; 12h and 15h UTF-16 strings (32-bit length in characters) and 14h a UTF-8
// string (32-bit length in bytes), all taken as 1251 text; 07h an identifier (a short string:
// an enumeration value's name); 08h false, 09h true. Class, object, property and value names
// are identifiers (letters, digits, "_"; property names may hold dots; object names may be
// empty). Any other type, a name of other bytes, a length beyond the end,
// objects nested deeper than MaxDepth, a data size other than what follows the header or bytes
// after the root refuse the whole file.
//
// Written: integers in the smallest of 02h, 03h, 04h and 13h that holds them, texts as 06h (0Ch
// beyond 255 bytes), identifiers, false and true.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace compres {

// A malformed file; the message is Windows-1251.
class EComponentResourceError : public std::runtime_error {
 public:
  explicit EComponentResourceError(const std::string& message) : std::runtime_error(message) {}
};

struct TValue {
  enum class Kind { Integer, Text, Ident, Boolean };
  Kind kind = Kind::Integer;
  int64_t integer = 0;
  std::string text;  // Text: 1251 bytes; Ident: the name
  bool boolean = false;

  static TValue Int(int64_t v);
  static TValue Str(std::string v);
  static TValue Identifier(std::string v);
  static TValue Bool(bool v);
};

struct TProperty {
  std::string name;
  TValue value;
};

struct TObject {
  std::string className;
  std::string name;
  std::vector<TProperty> properties;
  std::vector<TObject> children;
};

inline constexpr int MaxDepth = 16;

std::string WriteComponentResource(const TObject& root);
// Raises EComponentResourceError.
TObject ReadComponentResource(std::string_view file);

}  // namespace compres
