// The cash link's settings set and its file.
#include "cashlink/CashParams.h"

#include <climits>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <system_error>

#include "platform/CodePage.h"
#include "Units/ComponentResource.h"
#include "Units/IniFile.h"
#include "platform/Platform.h"

namespace {

using compres::TObject;
using compres::TValue;

const char* const SetClass = "TCashParams";
const char* const ItemClass = "TCashParam";

bool SameName(const std::string& a, const char* b) { return cp::UpperCase1251(a) == cp::UpperCase1251(b); }

[[noreturn]] void BadValue(const std::string& className, const std::string& property) {
  throw ECashParamsError("неверное значение свойства " + className + "." + property);
}

int32_t IntegerOf(const compres::TProperty& p, const std::string& className) {
  if (p.value.kind != TValue::Kind::Integer || p.value.integer < INT32_MIN || p.value.integer > INT32_MAX)
    BadValue(className, p.name);
  return static_cast<int32_t>(p.value.integer);
}

std::string TextOf(const compres::TProperty& p, const std::string& className) {
  if (p.value.kind != TValue::Kind::Text) BadValue(className, p.name);
  return p.value.text;
}

// An enumeration value by its name, as the class library reads it (without regard to case).
int32_t EnumOf(const compres::TProperty& p, const std::string& className, std::initializer_list<const char*> names) {
  if (p.value.kind == TValue::Kind::Ident) {
    int32_t index = 0;
    for (const char* name : names) {
      if (SameName(p.value.text, name)) return index;
      ++index;
    }
  }
  BadValue(className, p.name);
}

bool BooleanOf(const compres::TProperty& p, const std::string& className) {
  if (p.value.kind == TValue::Kind::Boolean) return p.value.boolean;
  return EnumOf(p, className, {"False", "True"}) != 0;
}

const char* const ModeNames[] = {"cmCommonParams", "cmPortParams"};
const char* const NetNames[] = {"npUDP", "npTCP"};
const char* const ProtocolNames[] = {"cpCashControl", "cpPOSControl"};

// The set from the component stream; what the stream leaves out keeps its default.
void ReadStream(const TObject& root, TCashParams& set) {
  if (!SameName(root.className, SetClass)) throw ECashParamsError("класс " + root.className + " вместо TCashParams");
  const std::string& c = root.className;
  for (const compres::TProperty& p : root.properties) {
    if (SameName(p.name, "Mode")) set.Mode = TCashControlMode(EnumOf(p, c, {ModeNames[0], ModeNames[1]}));
    else if (SameName(p.name, "Enabled")) set.Enabled = BooleanOf(p, c);
    else if (SameName(p.name, "ItemIndex")) set.ItemIndex = IntegerOf(p, c);
    else throw ECashParamsError("неизвестное свойство " + c + "." + p.name);
  }
  for (const TObject& child : root.children) {
    if (!SameName(child.className, ItemClass)) throw ECashParamsError("класс " + child.className + " вместо TCashParam");
    if (!child.children.empty()) throw ECashParamsError("объект внутри TCashParam");
    const std::string& k = child.className;
    TCashParam& item = set.AddParam();
    for (const compres::TProperty& p : child.properties) {
      if (SameName(p.name, "Port")) item.Port = TextOf(p, k);
      else if (SameName(p.name, "Host")) item.Host = TextOf(p, k);
      else if (SameName(p.name, "Caption")) item.Caption = TextOf(p, k);
      else if (SameName(p.name, "Password")) item.Password = IntegerOf(p, k);
      else if (SameName(p.name, "NetProtocol")) item.NetProtocol = TNetProtocol(EnumOf(p, k, {NetNames[0], NetNames[1]}));
      else if (SameName(p.name, "HeaderLineCount")) item.HeaderLineCount = IntegerOf(p, k);
      else if (SameName(p.name, "CashProtocol"))
        item.CashProtocol = TCashProtocolKind(EnumOf(p, k, {ProtocolNames[0], ProtocolNames[1]}));
      else if (SameName(p.name, "UseTextAsWareName")) item.UseTextAsWareName = BooleanOf(p, k);
      else if (SameName(p.name, "WareNameLineNumber")) item.WareNameLineNumber = IntegerOf(p, k);
      else throw ECashParamsError("неизвестное свойство " + k + "." + p.name);
    }
  }
}

TObject WriteStream(const TCashParams& set) {
  TObject root{SetClass, "", {}, {}};
  root.properties = {{"Mode", TValue::Identifier(ModeNames[set.Mode == cmPortParams])},
                     {"Enabled", TValue::Bool(set.Enabled)},
                     {"ItemIndex", TValue::Int(set.ItemIndex)}};
  for (int i = 0; i < set.Count(); ++i) {
    const TCashParam& p = set.Items(i);
    root.children.push_back(
        {ItemClass,
         "",
         {{"Port", TValue::Str(p.Port)},
          {"Host", TValue::Str(p.Host)},
          {"Caption", TValue::Str(p.Caption)},
          {"Password", TValue::Int(p.Password)},
          {"NetProtocol", TValue::Identifier(NetNames[p.NetProtocol == npTCP])},
          {"HeaderLineCount", TValue::Int(p.HeaderLineCount)},
          {"CashProtocol", TValue::Identifier(ProtocolNames[p.CashProtocol == cpPOSControl])},
          {"UseTextAsWareName", TValue::Bool(p.UseTextAsWareName)},
          {"WareNameLineNumber", TValue::Int(p.WareNameLineNumber)}},
         {}});
  }
  return root;
}

// ---- The INI form that earlier builds of this driver wrote ----------------------------------

const char* const IniMainSection = "CashParams";

int32_t ReadRequired(const TIniFile& ini, const std::string& section, const char* key, int32_t low, int32_t high) {
  const std::optional<int32_t> v = ini.ReadIntegerValue(section, key);
  if (!v || *v < low || *v > high) throw ECashParamsError("неверное значение " + section + "." + key);
  return *v;
}

std::string ReadText(const TIniFile& ini, const std::string& section, const char* key) {
  const std::optional<std::string> v = ini.ReadValue(section, key);
  if (!v) throw ECashParamsError("нет значения " + section + "." + key);
  return *v;
}

void ReadIniForm(const TIniFile& ini, TCashParams& set) {
  if (ini.Damaged())
    throw ECashParamsError("строка " + std::to_string(ini.BadLines().front().Number) + " не разобрана");
  set.Mode = TCashControlMode(ReadRequired(ini, IniMainSection, "Mode", 0, 1));
  set.Enabled = ReadRequired(ini, IniMainSection, "Enabled", 0, 1) != 0;
  set.ItemIndex = ini.ReadInteger(IniMainSection, "ItemIndex", 0);
  const int32_t count = ReadRequired(ini, IniMainSection, "Count", 0, 100000);
  for (int i = 0; i < count; ++i) {
    const std::string s = "Item" + std::to_string(i);
    TCashParam& p = set.AddParam();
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
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ECashParamsError("файл не открывается");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw ECashParamsError("файл не читается");
  return bytes;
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
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;
  std::optional<std::string> read;
  try {
    read = ReadWholeFile(path);
    const std::string& bytes = *read;
    TCashParams loaded;
    loaded.FItems.clear();
    if (!bytes.empty() && static_cast<uint8_t>(bytes[0]) == 0xFF) {
      ReadStream(compres::ReadComponentResource(bytes), loaded);
    } else {
      TIniFile ini;
      ini.LoadFromString(bytes);
      if (!ini.SectionExists(IniMainSection)) throw ECashParamsError("неизвестный формат файла");
      ReadIniForm(ini, loaded);
    }
    // Without the common item nothing could be looked up.
    if (loaded.Count() == 0) throw ECashParamsError("нет ни одного набора параметров");
    Assign(loaded);
    ItemIndex = loaded.ItemIndex;
  } catch (const std::exception& e) {
    SetDefaults();
    FLoadError = "Файл настроек поврежден: " + cp::Utf16ToCp1251(path.u16string()) + ": " + e.what();
    // The damaged file stays where it is; a copy, as private as the file, survives the next save.
    std::filesystem::path bad = path;
    bad += ".bad";
    if (read) ReplaceFileContents(bad, *read, path);
  }
}

void TCashParams::Save() const { WriteFileReplacing(GetFileName(), compres::WriteComponentResource(WriteStream(*this))); }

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
