// The table model and its two file formats (see PrinterTable.h).
#include "engine/PrinterTable.h"

#include <cstdio>
#include <optional>
#include <set>
#include <system_error>

#include "platform/CodePage.h"
#include "platform/Text.h"
#include "Units/IniFile.h"

namespace fs = std::filesystem;

namespace {

std::string Format(const char* format, int32_t a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, static_cast<int>(a));
  return buf;
}

std::string Format(const char* format, int32_t a, int32_t b) {
  char buf[96];
  std::snprintf(buf, sizeof buf, format, static_cast<int>(a), static_cast<int>(b));
  return buf;
}

// The whole file; nullopt when there is none. Raises when it exists but cannot be read.
std::optional<std::string> ReadTableFile(const fs::path& path) {
  try {
    return ReadFileIfPresent(path);
  } catch (const EIniFileError& e) {
    throw ETableFileError(e.what());
  }
}

// Writes a temporary file beside the target and renames it into place: a failure on the way
// leaves the old file as it was.
void ReplaceFile(const fs::path& target, const std::string& bytes) {
  const std::optional<TReplaceFailure> failure = ReplaceFileContents(target, bytes);
  if (failure) throw ETableFileError(ReplaceFailureText(target, *failure));
}

// Lines ended by CR LF, LF or a lone CR; a final line end opens no further line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// A name between double quotes, its own quotes doubled, so that a comma or a quote in it
// moves no field after it.
std::string QuotedName(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// What a load found, applied to the model only when the whole file has been read.
struct TLoadedField {
  TPrinterTable* Table;
  TFieldRec Data;
  std::string Value;
};

void Commit(TPrinterTables& tables, std::vector<TLoadedField>& loaded) {
  for (int32_t i = 0; i < tables.Count(); ++i) {
    tables.Items(i).Fields.Clear();
    tables.Items(i).Selected = false;
  }
  for (TLoadedField& f : loaded) {
    f.Table->Selected = true;
    f.Table->Fields.Add(f.Data).Value = std::move(f.Value);
  }
}

const char kCsvHeader[] =
    "// Номер таблицы,Ряд,Поле,Размер поля,Тип поля,Мин. значение, Макс.значение, "
    "Название,Значение";
const char kStructureSection[] = "Структура";

}  // namespace

// ---- Model -----------------------------------------------------------------------------------

std::string TField::TypeText() const {
  const char* name = Data.FieldType == 0 ? "число" : Data.FieldType == 1 ? "строка" : "";
  return std::string("Тип: ") + name;
}

std::string TField::RangeText() const {
  if (Data.FieldType != 0) return std::string();
  return Format("Диапазон: %d..%d", Data.MinValue, Data.MaxValue);
}

std::string TField::SizeText() const {
  if (Data.FieldType == 1) return Format("Максимальная длина: %d", Data.Size);
  return Format("Размер, байт: %d", Data.Size);
}

TField& TFields::Add(const TFieldRec& data) {
  items_.push_back(std::make_unique<TField>(this, data));
  return *items_.back();
}

void TFields::Clear() { items_.clear(); }

void TFields::Delete(int32_t index) {
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

TField& TFields::Items(int32_t index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("TFields.Items");
  return *items_[static_cast<size_t>(index)];
}

const TField& TFields::Items(int32_t index) const {
  return const_cast<TFields*>(this)->Items(index);
}

TField* TFields::Find(int32_t field, int32_t row) {
  for (auto& f : items_)
    if (f->Data.Field == field && f->Data.Row == row) return f.get();
  return nullptr;
}

const TField* TFields::Find(int32_t field, int32_t row) const {
  return const_cast<TFields*>(this)->Find(field, row);
}

TPrinterTable& TPrinterTables::Add(const TPrinterTableRec& data) {
  items_.push_back(std::make_unique<TPrinterTable>(this, data));
  return *items_.back();
}

void TPrinterTables::Clear() { items_.clear(); }

void TPrinterTables::Delete(int32_t index) {
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

TPrinterTable& TPrinterTables::Items(int32_t index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("TPrinterTables.Items");
  return *items_[static_cast<size_t>(index)];
}

const TPrinterTable& TPrinterTables::Items(int32_t index) const {
  return const_cast<TPrinterTables*>(this)->Items(index);
}

TPrinterTable* TPrinterTables::FindByNumber(int32_t number) {
  for (auto& t : items_)
    if (t->Data.Number == number) return t.get();
  return nullptr;
}

const TPrinterTable* TPrinterTables::FindByNumber(int32_t number) const {
  return const_cast<TPrinterTables*>(this)->FindByNumber(number);
}

bool TPrinterTables::AnySelected() const {
  for (const auto& t : items_)
    if (t->Selected) return true;
  return false;
}

// ---- Format list ---------------------------------------------------------------------------

TPrinterTableFormat& TPrinterTableFormats::Add(std::unique_ptr<TPrinterTableFormat> format) {
  items_.push_back(std::move(format));
  return *items_.back();
}

TPrinterTableFormat& TPrinterTableFormats::Items(int32_t index) const {
  if (index < 0 || index >= Count()) throw ETableFileError("Неверный индекс формата файла");
  return *items_[static_cast<size_t>(index)];
}

// ---- Comma-separated format -----------------------------------------------------------------

namespace {

// Where field k (from 1) of a record begins and ends; nullopt when the record has fewer fields.
struct TCsvSpan {
  size_t Begin, End;
};

std::optional<TCsvSpan> CsvFieldSpan(std::string_view line, int k) {
  if (k < 1) return std::nullopt;
  bool quoted = false;
  int number = 1;
  size_t start = 0;
  size_t i = 0;
  for (; i < line.size(); ++i) {
    if (line[i] == '"') {
      quoted = !quoted;
    } else if (line[i] == ',' && !quoted) {
      if (number == k) break;
      ++number;
      start = i + 1;
    }
  }
  if (number != k) return std::nullopt;
  return TCsvSpan{start, i};
}

bool IsQuoted(std::string_view text) { return text.size() >= 2 && text.front() == '"' && text.back() == '"'; }

std::string_view WithoutOuterQuotes(std::string_view text) {
  return IsQuoted(text) ? text.substr(1, text.size() - 2) : text;
}

// The name of a record: field 8, and when it was written quoted (it holds a comma or a quote)
// its doubled quotes single again.
std::string CsvName(std::string_view line) {
  const std::optional<TCsvSpan> span = CsvFieldSpan(line, 8);
  if (!span) return std::string();
  const std::string_view raw = line.substr(span->Begin, span->End - span->Begin);
  if (!IsQuoted(raw)) return std::string(raw);
  const std::string_view text = WithoutOuterQuotes(raw);
  std::string out;
  out.reserve(text.size());
  for (size_t j = 0; j < text.size(); ++j) {
    out += text[j];
    if (text[j] == '"' && j + 1 < text.size() && text[j + 1] == '"') ++j;
  }
  return out;
}

// The value of a record: everything after the name's comma, less the pair of quotes it was
// written in. It is the last field, so a comma or a quote in it cannot move another one.
std::string CsvValue(std::string_view line) {
  const std::optional<TCsvSpan> span = CsvFieldSpan(line, 9);
  if (!span) return std::string();
  return std::string(WithoutOuterQuotes(line.substr(span->Begin)));
}

}  // namespace

std::string GetCsvField(std::string_view line, int k) {
  const std::optional<TCsvSpan> span = CsvFieldSpan(line, k);
  if (!span) return std::string();
  return std::string(WithoutOuterQuotes(line.substr(span->Begin, span->End - span->Begin)));
}

std::string TCsvPrinterTableFormat::GetFilter() const { return "Файлы таблиц (*.csv)|*.csv|"; }

void TCsvPrinterTableFormat::SaveToFile(const fs::path& fileName,
                                        const TPrinterTables& tables) const {
  std::string text;
  for (int32_t t = 0; t < tables.Count(); ++t) {
    const TPrinterTable& table = tables.Items(t);
    if (!table.Selected) continue;
    // The comment is never read back; a line break in the name must not start a record.
    std::string comment = Format("// Таблица %d, ", table.Data.Number) + table.Data.Name;
    for (char& c : comment)
      if (c == '\r' || c == '\n') c = ' ';
    text += comment + "\r\n";
    text += std::string(kCsvHeader) + "\r\n";
    for (int32_t i = 0; i < table.Fields.Count(); ++i) {
      const TField& f = table.Fields.Items(i);
      char numbers[160];
      std::snprintf(numbers, sizeof numbers, "%d,%d,%d,%d,%d,%d,%d,", int(f.Data.Table),
                    int(f.Data.Row), int(f.Data.Field), int(f.Data.Size), int(f.Data.FieldType),
                    int(f.Data.MinValue), int(f.Data.MaxValue));
      const std::string_view name = str::Trim(f.Data.Name, str::kControlAndBlank);
      // A record is one line: a line break in it would make a file that cannot be read back.
      if (name.find_first_of("\r\n") != std::string_view::npos ||
          f.Value.find_first_of("\r\n") != std::string::npos)
        throw ETableFileError("Значение поля " + std::to_string(f.Data.Field) + " ряда " +
                              std::to_string(f.Data.Row) + " таблицы " +
                              std::to_string(f.Data.Table) +
                              " содержит перевод строки; файл \"" + cp::PathText(fileName) +
                              "\" не записан");
      text += numbers;
      // Plain names stay as they always were; one with a comma or a quote is quoted so that
      // the fields after it keep their places.
      if (name.find_first_of(",\"") != std::string_view::npos)
        text += QuotedName(name);
      else
        text += name;
      text += ",\"" + f.Value + "\"\r\n";
    }
  }
  ReplaceFile(fileName, text);
}

void TCsvPrinterTableFormat::LoadFromFile(const fs::path& fileName, TPrinterTables& tables) const {
  const std::optional<std::string> text = ReadTableFile(fileName);
  if (!text) return;
  std::vector<TLoadedField> loaded;
  const std::vector<std::string_view> lines = SplitLines(*text);
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string_view line = str::Trim(lines[n], str::kControlAndBlank);
    // Blank lines carry no record: a hand-edited file often ends with some.
    if (line.empty() || line.substr(0, 2) == "//") continue;
    int32_t numbers[7];
    for (int k = 1; k <= 7; ++k) {
      const std::string field = GetCsvField(line, k);
      const std::optional<int32_t> value = str::ParseInt32(str::Trim(field, str::kControlAndBlank));
      if (!value)
        throw ETableFileError("Ошибка в файле \"" + cp::PathText(fileName) + "\", строка " +
                              std::to_string(n + 1) + ": \"" + field +
                              "\" не является целым числом");
      numbers[k - 1] = *value;
    }
    TPrinterTable* table = tables.FindByNumber(numbers[0]);
    if (!table) continue;
    TFieldRec rec;
    rec.Table = numbers[0];
    rec.Row = numbers[1];
    rec.Field = numbers[2];
    rec.Size = numbers[3];
    rec.FieldType = numbers[4];
    rec.MinValue = numbers[5];
    rec.MaxValue = numbers[6];
    rec.Name = CsvName(line);
    loaded.push_back({table, rec, CsvValue(line)});
  }
  Commit(tables, loaded);
}

// ---- INI-style format -----------------------------------------------------------------------

std::string TIniPrinterTableFormat::GetFilter() const { return "Файлы таблиц (*.txt)|*.txt|"; }

void TIniPrinterTableFormat::SaveToFile(const fs::path& fileName,
                                        const TPrinterTables& tables) const {
  if (!tables.AnySelected()) {
    // Nothing to write: the file the user named goes, as a save always replaces it.
    std::error_code ec;
    fs::remove(fileName, ec);
    if (fs::exists(fileName, ec))
      throw ETableFileError("Не удалось удалить файл \"" + cp::PathText(fileName) + "\"");
    return;
  }
  TIniFile ini;
  try {
    for (int32_t t = 0; t < tables.Count(); ++t) {
      const TPrinterTable& table = tables.Items(t);
      if (!table.Selected) continue;
      const std::string section = Format("%d", table.Data.Number);
      for (int32_t i = 0; i < table.Fields.Count(); ++i) {
        const TField& f = table.Fields.Items(i);
        ini.WriteString(section, Format("%.4d.%.4d", f.Data.Row, f.Data.Field),
                        f.IsString() ? "\"" + f.Value + "\"" : f.Value);
      }
    }
    for (int32_t t = 0; t < tables.Count(); ++t) {
      const TPrinterTable& table = tables.Items(t);
      if (!table.Selected) continue;
      ini.WriteString(kStructureSection, Format("%.4d", table.Data.Number), table.Data.Name);
      for (int32_t i = 0; i < table.Fields.Count(); ++i) {
        const TField& f = table.Fields.Items(i);
        std::string description = "\"" + f.Data.Name + "\"";
        if (f.IsString()) {
          description += ".1." + std::to_string(f.Data.Size);
        } else {
          description += ".0." + std::to_string(f.Data.Size) + "." +
                         std::to_string(f.Data.MinValue) + "." + std::to_string(f.Data.MaxValue);
        }
        ini.WriteString(kStructureSection, Format("%.4d.%.4d", table.Data.Number, f.Data.Field),
                        description);
      }
    }
  } catch (const EIniFileError& e) {
    throw ETableFileError(std::string(e.what()) + " (" + cp::PathText(fileName) + ")");
  }
  ReplaceFile(fileName, ini.SaveToString());
}

void TIniPrinterTableFormat::LoadFromFile(const fs::path& fileName, TPrinterTables& tables) const {
  TIniFile ini;
  try {
    if (!ini.LoadFromFile(fileName)) return;
  } catch (const EIniFileError& e) {
    throw ETableFileError(e.what());
  }
  if (ini.Damaged()) {
    const TIniFile::BadLine& bad = ini.BadLines().front();
    throw ETableFileError("Ошибка в файле \"" + cp::PathText(fileName) + "\", строка " +
                          std::to_string(bad.Number) + ": \"" + bad.Text + "\"");
  }
  std::vector<TLoadedField> loaded;
  std::set<std::string> sectionsSeen;
  for (const std::string& section : ini.ReadSections()) {
    // A second section of the same name reads as the first; take it once.
    if (!sectionsSeen.insert(cp::UpperCase1251(section)).second) continue;
    const std::optional<int32_t> number = str::ParseInt32(section);
    if (!number) continue;  // "Структура" and anything else that names no table
    TPrinterTable* table = tables.FindByNumber(*number);
    if (!table) continue;
    std::set<std::string> keysSeen;
    for (const std::string& key : ini.ReadSection(section)) {
      if (!keysSeen.insert(cp::UpperCase1251(key)).second) continue;
      // "rrrr.ffff": split at the point, so rows and fields of five digits read back too.
      const size_t point = key.find('.');
      if (point == std::string::npos) continue;
      const std::optional<int32_t> row = str::ParseInt32(std::string_view(key).substr(0, point));
      const std::optional<int32_t> field = str::ParseInt32(std::string_view(key).substr(point + 1));
      if (!row || !field) continue;
      TFieldRec rec;
      rec.Table = *number;
      rec.Row = *row;
      rec.Field = *field;
      loaded.push_back({table, rec, ini.ReadValue(section, key).value_or(std::string())});
    }
  }
  Commit(tables, loaded);
}
