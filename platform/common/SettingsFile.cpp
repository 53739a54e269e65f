#include "platform/common/SettingsFile.h"

#include <cstdio>

#include "platform/CodePage.h"
#include "platform/Text.h"

namespace platform::detail {
namespace {

const char kHeader[] =
    "; Tamok settings (UTF-8). The driver rewrites this file; edit it only while no program "
    "uses the driver.\n";

// 1251 text to the file's UTF-8, escaping what would break a line or a quote. 98h has no
// character in 1251 and is escaped as well, so that the file shows it plainly.
std::string QuoteText(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    unsigned char b = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (b < 0x20 || b == 0x7F || b == 0x98) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", b);
      out += buf;
    } else if (b < 0x80) {
      out.push_back(c);
    } else {
      out += cp::Cp1251ToUtf8(std::string(1, c));
    }
  }
  out += '"';
  return out;
}

std::string HexBytes(const std::string& s) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < s.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(s[i]));
    if (i) out.push_back(',');
    out += buf;
  }
  return out;
}

std::string ValueName(const std::string& name) { return name.empty() ? "@" : QuoteText(name); }

void FormatValues(const SettingsNode& node, std::string& out) {
  for (const auto& [name, v] : node.Values()) {
    out += ValueName(name) + "=";
    char buf[32];
    switch (v.kind) {
      case ValueKind::Integer:
        std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<uint32_t>(v.integer));
        out += buf;
        break;
      case ValueKind::String: out += QuoteText(v.bytes); break;
      case ValueKind::Binary: out += "hex:" + HexBytes(v.bytes); break;
      default:
        std::snprintf(buf, sizeof buf, "hex(%x):", v.rawType);
        out += buf + HexBytes(v.bytes);
        break;
    }
    out += '\n';
  }
}

// Every key gets its line, empty ones too, parents before children: reading the file back
// gives the same keys in the same order.
void FormatNode(const SettingsNode& node, const std::string& path, std::string& out) {
  for (const auto& child : node.Children()) {
    std::string childPath = path.empty() ? child->Name() : path + "\\" + child->Name();
    out += "\n[" + cp::Cp1251ToUtf8(childPath) + "]\n";
    FormatValues(*child, out);
    FormatNode(*child, childPath, out);
  }
}

class LineParser {
 public:
  LineParser(std::string_view line, int number) : s_(line), line_(number) {}

  [[noreturn]] void Fail(const std::string& what) const { throw SettingsFileError(line_, what); }

  bool AtEnd() const { return pos_ >= s_.size(); }
  char Peek() const { return AtEnd() ? '\0' : s_[pos_]; }
  bool Take(std::string_view t) {
    if (s_.substr(pos_, t.size()) != t) return false;
    pos_ += t.size();
    return true;
  }
  void Expect(std::string_view t) {
    if (!Take(t)) Fail("expected " + std::string(t));
  }

  // A quoted text, returned in 1251.
  std::string Quoted() {
    Expect("\"");
    std::string out;
    std::string utf8;  // a run of plain characters, converted at once
    auto flush = [&] {
      out += cp::Utf8ToCp1251(utf8);
      utf8.clear();
    };
    while (true) {
      if (AtEnd()) Fail("unterminated text");
      char c = s_[pos_++];
      if (c == '"') break;
      if (c != '\\') {
        utf8.push_back(c);
        continue;
      }
      flush();
      if (AtEnd()) Fail("unterminated text");
      char e = s_[pos_++];
      switch (e) {
        case '\\': out.push_back('\\'); break;
        case '"': out.push_back('"'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'x': {
          int hi = pos_ < s_.size() ? str::HexDigitValue(s_[pos_]) : -1;
          int lo = pos_ + 1 < s_.size() ? str::HexDigitValue(s_[pos_ + 1]) : -1;
          if (hi < 0 || lo < 0) Fail("bad \\x escape");
          out.push_back(static_cast<char>(hi * 16 + lo));
          pos_ += 2;
          break;
        }
        default: Fail(std::string("unknown escape \\") + e);
      }
    }
    flush();
    return out;
  }

  uint32_t HexNumber(size_t maxDigits) {
    size_t start = pos_;
    uint32_t v = 0;
    while (!AtEnd() && str::HexDigitValue(Peek()) >= 0 && pos_ - start < maxDigits)
      v = v * 16 + str::HexDigitValue(s_[pos_++]);
    if (pos_ == start) Fail("expected a hexadecimal number");
    return v;
  }

  std::string HexList() {
    std::string out;
    if (AtEnd()) return out;
    while (true) {
      size_t start = pos_;
      uint32_t b = HexNumber(2);
      if (pos_ - start != 2) Fail("expected two hexadecimal digits");
      out.push_back(static_cast<char>(b));
      if (AtEnd()) break;
      Expect(",");
    }
    return out;
  }

 private:
  std::string_view s_;
  int line_;
  size_t pos_ = 0;
};

}  // namespace

std::string FormatSettingsFile(const SettingsNode& root) {
  std::string out = kHeader;
  // Values of the root itself (the registry's roots hold none, a memory tree may).
  if (!root.Values().empty()) {
    out += "\n[\\]\n";
    FormatValues(root, out);
  }
  FormatNode(root, "", out);
  return out;
}

SettingsNode ParseSettingsFile(std::string_view text) {
  SettingsNode root;
  SettingsNode* current = nullptr;
  int number = 0;
  // A UTF-8 byte order mark, left by an editor, is not part of the first line.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view raw = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    ++number;
    // The line has no line feed; a carriage return before it goes with the trailing blanks.
    std::string_view line = str::TrimRight(raw, str::kWhiteSpace);
    size_t first = line.find_first_not_of(str::kBlanks);
    if (first == std::string_view::npos) continue;
    line.remove_prefix(first);
    if (line[0] == ';' || line[0] == '#') continue;
    LineParser p(line, number);
    if (line[0] == '[') {
      if (line.back() != ']') p.Fail("a key line must end with ]");
      auto parts = SplitKeyPath(cp::Utf8ToCp1251(line.substr(1, line.size() - 2)));
      if (!parts) p.Fail("bad key name");
      current = &CreateNode(root, *parts);
      continue;
    }
    if (!current) p.Fail("a value before the first key");
    std::string name;
    if (p.Take("@")) {
      name.clear();
    } else {
      name = p.Quoted();
    }
    p.Expect("=");
    SettingsValue v;
    if (p.Peek() == '"') {
      v.kind = ValueKind::String;
      v.bytes = p.Quoted();
    } else if (p.Take("dword:")) {
      v.kind = ValueKind::Integer;
      v.integer = static_cast<int32_t>(p.HexNumber(8));
    } else if (p.Take("hex:")) {
      v.kind = ValueKind::Binary;
      v.bytes = p.HexList();
    } else if (p.Take("hex(")) {
      v.kind = ValueKind::Other;
      v.rawType = p.HexNumber(8);
      p.Expect("):");
      v.bytes = p.HexList();
    } else {
      p.Fail("unknown value form");
    }
    if (!p.AtEnd()) p.Fail("unexpected text after the value");
    current->SetValue(name, std::move(v));
  }
  return root;
}

}  // namespace platform::detail
