// Reads and writes the cash link's settings file from a process of its own, so that a script
// can hold it against another reader and writer of the same form.
//   cashcfgtool dump FILE        prints the settings read from FILE (exit 1 when damaged)
//   cashcfgtool copy FROM TO     reads FROM and saves it to TO
//   cashcfgtool defaults TO      saves the default settings to TO
// The dump: "Mode=m Enabled=e ItemIndex=i Count=n", then one line per item,
// "Port=<hex> Host=<hex> Caption=<hex> Password=p NetProtocol=n HeaderLineCount=h
// CashProtocol=c UseTextAsWareName=u WareNameLineNumber=w", texts as upper-case hex of their
// Windows-1251 bytes, enumerations and booleans as numbers.
#include <cstdio>
#include <string>

#include "cashlink/CashParams.h"

namespace {

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

bool Load(TCashParams& s, const char* file) {
  s.SetFileName(file);
  s.Load();
  if (s.LoadError().empty()) return true;
  std::fprintf(stderr, "cashcfgtool: %s\n", s.LoadError().c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string verb = argc > 1 ? argv[1] : "";
  try {
    TCashParams s;
    if (verb == "dump" && argc == 3) {
      if (!Load(s, argv[2])) return 1;
      std::printf("Mode=%d Enabled=%d ItemIndex=%d Count=%d\n", int(s.Mode), int(s.Enabled), int(s.ItemIndex),
                  s.Count());
      for (int i = 0; i < s.Count(); ++i) {
        const TCashParam& p = s.Items(i);
        std::printf(
            "Port=%s Host=%s Caption=%s Password=%d NetProtocol=%d HeaderLineCount=%d CashProtocol=%d "
            "UseTextAsWareName=%d WareNameLineNumber=%d\n",
            Hex(p.Port).c_str(), Hex(p.Host).c_str(), Hex(p.Caption).c_str(), int(p.Password), int(p.NetProtocol),
            int(p.HeaderLineCount), int(p.CashProtocol), int(p.UseTextAsWareName), int(p.WareNameLineNumber));
      }
      return 0;
    }
    if (verb == "copy" && argc == 4) {
      if (!Load(s, argv[2])) return 1;
      s.SetFileName(argv[3]);
      s.Save();
      return 0;
    }
    if (verb == "defaults" && argc == 3) {
      s.SetFileName(argv[2]);
      s.Save();
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cashcfgtool: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: cashcfgtool dump FILE | copy FROM TO | defaults TO\n");
  return 2;
}
