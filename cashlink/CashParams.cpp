// The cash link's settings set and its file.
#include "cashlink/CashParams.h"

#include <system_error>

#include "Units/CodePage.h"
#include "Units/IniFile.h"
#include "platform/Platform.h"

namespace {

const char* const MainSection = "CashParams";

std::string ItemSection(int index) { return "Item" + std::to_string(index); }

int32_t ReadRequired(const TIniFile& ini, const std::string& section, const char* key,
                     int32_t low, int32_t high) {
  const std::optional<int32_t> v = ini.ReadIntegerValue(section, key);
  if (!v || *v < low || *v > high)
    throw ECashParamsError("неверное значение " + section + "." + key);
  return *v;
}

std::string ReadText(const TIniFile& ini, const std::string& section, const char* key) {
  const std::optional<std::string> v = ini.ReadValue(section, key);
  if (!v) throw ECashParamsError("нет значения " + section + "." + key);
  return *v;
}

}  // namespace

void TCashParams::SetDefaults() {
  Enabled = false;
  Mode = cmCommonParams;
  FItems.clear();
  AddParam().Caption = "Общие";
  for (int i = 1; i <= PortCount; ++i) AddParam().Caption = "COM" + std::to_string(i);
}

TCashParam& TCashParams::Items(int index) { return *FItems.at(size_t(index)); }
const TCashParam& TCashParams::Items(int index) const { return *FItems.at(size_t(index)); }

TCashParam& TCashParams::AddParam() {
  FItems.push_back(std::make_unique<TCashParam>());
  return *FItems.back();
}

std::filesystem::path TCashParams::GetFileName() const {
  if (!FFileName.empty()) return FFileName;
  return platform::ModuleFileName().parent_path() / FileNameOnly;
}

void TCashParams::Load() {
  SetDefaults();
  FLoadError.clear();
  const std::filesystem::path path = GetFileName();
  try {
    TIniFile ini;
    if (!ini.LoadFromFile(path)) return;
    if (ini.Damaged())
      throw ECashParamsError("строка " + std::to_string(ini.BadLines().front().Number) +
                             " не разобрана");
    TCashParams loaded;
    loaded.Mode = TCashControlMode(ReadRequired(ini, MainSection, "Mode", 0, 1));
    loaded.Enabled = ReadRequired(ini, MainSection, "Enabled", 0, 1) != 0;
    loaded.ItemIndex = ini.ReadInteger(MainSection, "ItemIndex", 0);
    const int32_t count = ReadRequired(ini, MainSection, "Count", 0, 100000);
    loaded.FItems.clear();
    for (int i = 0; i < count; ++i) {
      const std::string s = ItemSection(i);
      TCashParam& p = loaded.AddParam();
      p.Port = ReadText(ini, s, "Port");
      p.Host = ReadText(ini, s, "Host");
      p.Caption = ReadText(ini, s, "Caption");
      p.Password = ReadRequired(ini, s, "Password", INT32_MIN, INT32_MAX);
      p.NetProtocol = TNetProtocol(ReadRequired(ini, s, "NetProtocol", 0, 1));
      p.HeaderLineCount = ReadRequired(ini, s, "HeaderLineCount", INT32_MIN, INT32_MAX);
      p.CashProtocol = TCashProtocolKind(ReadRequired(ini, s, "CashProtocol", 0, 1));
      p.UseTextAsWareName = ReadRequired(ini, s, "UseTextAsWareName", 0, 1) != 0;
      p.WareNameLineNumber = ReadRequired(ini, s, "WareNameLineNumber", INT32_MIN, INT32_MAX);
    }
    Assign(loaded);
    ItemIndex = loaded.ItemIndex;
  } catch (const std::exception& e) {
    SetDefaults();
    FLoadError = "Файл настроек поврежден: " + cp::Utf16ToCp1251(path.u16string()) + ": " +
                 e.what();
    // The damaged file stays where it is; a copy survives the next save.
    std::error_code ec;
    std::filesystem::path bad = path;
    bad += ".bad";
    std::filesystem::copy_file(path, bad, std::filesystem::copy_options::overwrite_existing, ec);
  }
}

void TCashParams::Save() const {
  TIniFile ini;
  ini.WriteInteger(MainSection, "Mode", Mode);
  ini.WriteInteger(MainSection, "Enabled", Enabled ? 1 : 0);
  ini.WriteInteger(MainSection, "ItemIndex", ItemIndex);
  ini.WriteInteger(MainSection, "Count", Count());
  for (int i = 0; i < Count(); ++i) {
    const TCashParam& p = Items(i);
    const std::string s = ItemSection(i);
    ini.WriteString(s, "Port", p.Port);
    ini.WriteString(s, "Host", p.Host);
    ini.WriteString(s, "Caption", p.Caption);
    ini.WriteInteger(s, "Password", p.Password);
    ini.WriteInteger(s, "NetProtocol", p.NetProtocol);
    ini.WriteInteger(s, "HeaderLineCount", p.HeaderLineCount);
    ini.WriteInteger(s, "CashProtocol", p.CashProtocol);
    ini.WriteInteger(s, "UseTextAsWareName", p.UseTextAsWareName ? 1 : 0);
    ini.WriteInteger(s, "WareNameLineNumber", p.WareNameLineNumber);
  }
  ini.SaveToFile(GetFileName());
}

void TCashParams::Assign(const TCashParams& source) {
  if (&source == this) return;
  FItems.clear();
  Mode = source.Mode;
  Enabled = source.Enabled;
  for (int i = 0; i < source.Count(); ++i) AddParam().Assign(source.Items(i));
}

TCashParam& TCashParams::GetPortParams(int32_t portNumber) {
  if (Mode == cmCommonParams) return Items(0);
  return FindParam("COM" + std::to_string(portNumber));
}

TCashParam& TCashParams::FindParam(const std::string& caption) {
  const std::string wanted = cp::UpperCase1251(caption);
  for (auto& item : FItems) {
    if (cp::UpperCase1251(item->Caption) == wanted) return *item;
  }
  throw ECashParamsError("Параметры для порта " + caption + " не найдены.");
}
