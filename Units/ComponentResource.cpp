/*
 * Converts a component tree to and from the bytes of a resource file. Reading runs one
 * bounds-checked cursor over the caller's bytes: the header is checked first, then ReadObject and
 * ReadValue take fields from that cursor in file order. Writing mirrors this with functions that
 * append to a string; the data is built before the header, because the header states its length.
 * Errors on both paths leave through Fail as EComponentResourceError. The reader accepts more
 * value types than the writer produces, so a file read and written again may differ in bytes.
 */
#include "Units/ComponentResource.h"

#include <cstdio>
#include <limits>

#include "platform/CodePage.h"

namespace compres {

namespace {

enum : uint8_t {
  vaInt8 = 0x02,
  vaInt16 = 0x03,
  vaInt32 = 0x04,
  vaString = 0x06,
  vaIdent = 0x07,
  vaFalse = 0x08,
  vaTrue = 0x09,
  vaLString = 0x0C,
  vaWString = 0x12,
  vaInt64 = 0x13,
  vaUTF8String = 0x14,
  vaUString = 0x15,
};

const char Signature[] = "TPF0";

[[noreturn]] void Fail(const std::string& what) { throw EComponentResourceError(what); }

// Class, object, property and value names are identifiers (property names may be dotted).
bool IsName(const std::string& s, bool dotted) {
  if (s.empty()) return false;
  for (char c : s) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                    (dotted && c == '.');
    if (!ok) return false;
  }
  return true;
}

// A cursor over bytes it does not own, so the viewed buffer must outlive the reader. pos_ cannot
// pass the end: Take checks before it moves, and the other reading methods advance through Take.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : b_(bytes) {}

  size_t Left() const { return b_.size() - pos_; }
  size_t Position() const { return pos_; }

  [[noreturn]] void Cut() const { Fail("файл обрывается на байте " + std::to_string(b_.size())); }
  std::string_view Take(uint64_t n) {
    // Compared as 64 bits, before any narrowing or addition, so a huge length from the file ends
    // in Cut and cannot wrap pos_.
    if (n > Left()) Cut();
    const std::string_view out = b_.substr(pos_, static_cast<size_t>(n));
    pos_ += static_cast<size_t>(n);
    return out;
  }
  uint8_t Byte() { return static_cast<uint8_t>(Take(1)[0]); }
  uint8_t Peek() const {
    if (Left() == 0) Cut();
    return static_cast<uint8_t>(b_[pos_]);
  }
  uint64_t Unsigned(int bytes) {
    const std::string_view raw = Take(size_t(bytes));
    uint64_t v = 0;
    // Starts with the last byte, the most significant: 10h 27h gives 27h, then 2710h, which is
    // 10000.
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(raw[size_t(i)]);
    return v;
  }
  std::string ShortString() { return std::string(Take(Byte())); }
  std::string Name(bool dotted, bool mayBeEmpty) {
    // Kept so that the error names the byte where the length stands, not the one after the name.
    const size_t at = pos_;
    std::string name = ShortString();
    if (!(mayBeEmpty && name.empty()) && !IsName(name, dotted)) Fail("неверное имя на байте " + std::to_string(at));
    return name;
  }

 private:
  std::string_view b_;
  size_t pos_ = 0;
};

TValue ReadValue(Reader& r, const std::string& property) {
  const size_t at = r.Position();
  const uint8_t type = r.Byte();
  switch (type) {
    case vaInt8:
      // The cast to the stored width comes first so that the sign spreads when the value widens:
      // FFh is 255 unsigned, but -1 as int8_t and then as int64_t.
      return TValue::Int(static_cast<int8_t>(r.Unsigned(1)));
    case vaInt16:
      return TValue::Int(static_cast<int16_t>(r.Unsigned(2)));
    case vaInt32:
      return TValue::Int(static_cast<int32_t>(r.Unsigned(4)));
    case vaInt64:
      return TValue::Int(static_cast<int64_t>(r.Unsigned(8)));
    case vaString:
      return TValue::Str(r.ShortString());
    case vaLString:
    case vaUTF8String: {
      const std::string bytes(r.Take(r.Unsigned(4)));
      return TValue::Str(type == vaLString ? bytes : cp::Utf8ToCp1251(bytes));
    }
    case vaWString:
    case vaUString: {
      const uint64_t count = r.Unsigned(4);
      // Dividing what is left refuses a false count before the loop starts: with 7 bytes left, at
      // most 3 units pass.
      if (count > r.Left() / 2) r.Cut();
      std::u16string units;
      for (uint64_t i = 0; i < count; ++i) units += static_cast<char16_t>(r.Unsigned(2));
      return TValue::Str(cp::Utf16ToCp1251(units));
    }
    case vaIdent:
      return TValue::Identifier(r.Name(false, false));
    case vaFalse:
    case vaTrue:
      return TValue::Bool(type == vaTrue);
    default: {
      char text[96];
      std::snprintf(text, sizeof text, "неизвестный тип значения %.2Xh на байте %zu, свойство ", type, at);
      Fail(text + property);
    }
  }
}

// Consumes one whole object, its closing zero included, so the cursor then stands at the next
// sibling or at the parent's own end. The root has depth 0; with MaxDepth 16 an object at depth 16
// is read and one at 17 is refused, which bounds the recursion.
TObject ReadObject(Reader& r, int depth) {
  if (depth > MaxDepth) Fail("объекты вложены глубже " + std::to_string(MaxDepth) + " уровней");
  TObject object;
  object.className = r.Name(false, false);
  object.name = r.Name(false, true);
  for (;;) {
    // A property name cannot be empty, so a zero where its length byte would stand can only end
    // the list.
    if (r.Peek() == 0) {
      r.Byte();
      break;
    }
    std::string name = r.Name(true, false);
    TValue value = ReadValue(r, name);
    object.properties.push_back({std::move(name), std::move(value)});
  }
  // A zero byte ends the children; anything else begins one.
  while (r.Peek() != 0) object.children.push_back(ReadObject(r, depth + 1));
  r.Byte();
  return object;
}

// Writes the low bytes of v, lowest first: 300 in two bytes is 2Ch 01h. A negative number arrives
// as uint64_t with its two's complement bits, so -2 in one byte is FEh.
void PutLe(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutShort(std::string& out, const std::string& s) {
  // The length has one byte. A longer name would get a wrapped length and put everything after it
  // out of step.
  if (s.size() > 255) Fail("имя длиннее 255 байт: " + s.substr(0, 32));
  out += static_cast<char>(s.size());
  out += s;
}

void PutValue(std::string& out, const TValue& v) {
  switch (v.kind) {
    case TValue::Kind::Integer:
      if (v.integer >= -128 && v.integer <= 127) {
        out += char(vaInt8);
        PutLe(out, uint64_t(v.integer), 1);
      } else if (v.integer >= -32768 && v.integer <= 32767) {
        out += char(vaInt16);
        PutLe(out, uint64_t(v.integer), 2);
      } else if (v.integer >= std::numeric_limits<int32_t>::min() &&
                 v.integer <= std::numeric_limits<int32_t>::max()) {
        out += char(vaInt32);
        PutLe(out, uint64_t(v.integer), 4);
      } else {
        out += char(vaInt64);
        PutLe(out, uint64_t(v.integer), 8);
      }
      break;
    case TValue::Kind::Text:
      // A text of 255 bytes still takes the short form; one of 256 takes the long form with the
      // length 00h 01h 00h 00h.
      if (v.text.size() <= 255) {
        out += char(vaString);
        PutShort(out, v.text);
      } else {
        out += char(vaLString);
        PutLe(out, v.text.size(), 4);
        out += v.text;
      }
      break;
    case TValue::Kind::Ident:
      out += char(vaIdent);
      PutShort(out, v.text);
      break;
    case TValue::Kind::Boolean:
      out += char(v.boolean ? vaTrue : vaFalse);
      break;
  }
}

void PutObject(std::string& out, const TObject& object) {
  PutShort(out, object.className);
  PutShort(out, object.name);
  for (const TProperty& p : object.properties) {
    PutShort(out, p.name);
    PutValue(out, p.value);
  }
  // Both end marks are written even when a list is empty, because ReadObject looks for each of
  // them.
  out += '\0';
  for (const TObject& child : object.children) PutObject(out, child);
  out += '\0';
}

}  // namespace

TValue TValue::Int(int64_t v) {
  TValue out;
  out.kind = Kind::Integer;
  out.integer = v;
  return out;
}

TValue TValue::Str(std::string v) {
  TValue out;
  out.kind = Kind::Text;
  out.text = std::move(v);
  return out;
}

TValue TValue::Identifier(std::string v) {
  TValue out;
  out.kind = Kind::Ident;
  out.text = std::move(v);
  return out;
}

TValue TValue::Bool(bool v) {
  TValue out;
  out.kind = Kind::Boolean;
  out.boolean = v;
  return out;
}

std::string WriteComponentResource(const TObject& root) {
  std::string data = Signature;
  PutObject(data, root);
  std::string file = "\xFF\x0A";
  // Appended on its own: a literal taken as a C string ends at its first zero, so a zero inside it
  // would be lost.
  file += '\0';
  file += cp::UpperCase1251(root.className);
  file += '\0';
  file += "\x30\x10";
  PutLe(file, data.size(), 4);
  return file + data;
}

TObject ReadComponentResource(std::string_view file) {
  Reader r(file);
  if (r.Left() == 0 || r.Byte() != 0xFF || r.Unsigned(2) != 0x000A) Fail("нет заголовка ресурса");
  // The resource name is skipped, not compared with the root's class. A name of 255 bytes passes;
  // a 256th byte other than zero fails.
  for (size_t n = 0; r.Byte() != 0; ++n)
    if (n >= 255) Fail("имя ресурса без конца");
  r.Unsigned(2);  // flags
  const uint64_t size = r.Unsigned(4);
  if (size != r.Left())
    Fail("размер данных " + std::to_string(size) + " вместо " + std::to_string(r.Left()) + " байт");
  if (r.Take(4) != Signature) Fail("нет подписи TPF0");
  TObject root = ReadObject(r, 0);
  // The size check above ties the data to the end of the file; this one catches a root that closes
  // before its data does.
  if (r.Left() != 0) Fail("лишние байты после объекта: " + std::to_string(r.Left()));
  return root;
}

}  // namespace compres
