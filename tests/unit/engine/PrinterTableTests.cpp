// The table model and its two files: the texts of a field, the CSV field splitter, byte-exact
// files of both formats, loading back (quotes, commas, blank lines, long row numbers), damaged
// files that leave the model and the file alone, and saves that fail without losing the old
// file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/PrinterTable.h"
#include "fakes/TempFolder.h"

namespace tamok_test {
namespace {

TFieldRec Rec(int32_t table, int32_t row, int32_t field, const std::string& name, int32_t size,
              int32_t type, int32_t minValue = 0, int32_t maxValue = 0) {
  TFieldRec r;
  r.Table = table;
  r.Row = row;
  r.Field = field;
  r.Name = name;
  r.Size = size;
  r.FieldType = type;
  r.MinValue = minValue;
  r.MaxValue = maxValue;
  return r;
}

TPrinterTable& AddTable(TPrinterTables& tables, int32_t number, const std::string& name,
                        int32_t rows, int32_t fields) {
  TPrinterTableRec r;
  r.Name = name;
  r.Number = number;
  r.RowCount = rows;
  r.FieldCount = fields;
  return tables.Add(r);
}

void AddField(TPrinterTable& t, const TFieldRec& rec, const std::string& value) {
  t.Fields.Add(rec).Value = value;
}

// Table 1 with two rows of a number and a text field, column by column as the manager reads
// it; table 3 is not selected and must not appear in any file.
void FillSample(TPrinterTables& tables) {
  TPrinterTable& t1 = AddTable(tables, 1, "Тип и режим кассы", 2, 2);
  AddField(t1, Rec(1, 1, 1, "  Номер кассы ", 1, 0, 1, 99), "7");
  AddField(t1, Rec(1, 2, 1, "  Номер кассы ", 1, 0, 1, 99), "8");
  AddField(t1, Rec(1, 1, 2, "Имя, фамилия", 40, 1), "Привет, мир");
  AddField(t1, Rec(1, 2, 2, "Имя, фамилия", 40, 1), "a\"b");
  TPrinterTable& t3 = AddTable(tables, 3, "Налоги", 1, 1);
  AddField(t3, Rec(3, 1, 1, "Ставка", 2, 0, 0, 9999), "1800");
  t3.Selected = false;
}

struct Loaded {
  int32_t Table, Row, Field;
  std::string Name;
  int32_t Size, Type, Min, Max;
  std::string Value;
  bool operator==(const Loaded&) const = default;
};

std::vector<Loaded> Dump(const TPrinterTable& t) {
  std::vector<Loaded> out;
  for (int32_t i = 0; i < t.Fields.Count(); ++i) {
    const TField& f = t.Fields.Items(i);
    out.push_back({f.Data.Table, f.Data.Row, f.Data.Field, f.Data.Name, f.Data.Size,
                   f.Data.FieldType, f.Data.MinValue, f.Data.MaxValue, f.Value});
  }
  return out;
}

const char kCsvSample[] =
    "// Таблица 1, Тип и режим кассы\r\n"
    "// Номер таблицы,Ряд,Поле,Размер поля,Тип поля,Мин. значение, Макс.значение, "
    "Название,Значение\r\n"
    "1,1,1,1,0,1,99,Номер кассы,\"7\"\r\n"
    "1,2,1,1,0,1,99,Номер кассы,\"8\"\r\n"
    "1,1,2,40,1,0,0,\"Имя, фамилия\",\"Привет, мир\"\r\n"
    "1,2,2,40,1,0,0,\"Имя, фамилия\",\"a\"b\"\r\n";

const char kIniSample[] =
    "[1]\r\n"
    "0001.0001=7\r\n"
    "0002.0001=8\r\n"
    "0001.0002=\"Привет, мир\"\r\n"
    "0002.0002=\"a\"b\"\r\n"
    "\r\n"
    "[Структура]\r\n"
    "0001=Тип и режим кассы\r\n"
    "0001.0001=\"  Номер кассы \".0.1.1.99\r\n"
    "0001.0002=\"Имя, фамилия\".1.40\r\n";

// ---- Model -------------------------------------------------------------------------------------

TEST(PrinterTableModel, FieldTextsFollowTheType) {
  struct Case {
    int32_t type, size, min, max;
    const char* typeText;
    const char* rangeText;
    const char* sizeText;
  } cases[] = {
      {0, 2, -5, 9999, "Тип: число", "Диапазон: -5..9999", "Размер, байт: 2"},
      {1, 40, 0, 0, "Тип: строка", "", "Максимальная длина: 40"},
      {7, 3, 1, 2, "Тип: ", "", "Размер, байт: 3"},
  };
  for (const Case& c : cases) {
    TFields fields;
    const TField& f = fields.Add(Rec(1, 1, 1, "x", c.size, c.type, c.min, c.max));
    EXPECT_EQ(f.TypeText(), c.typeText);
    EXPECT_EQ(f.RangeText(), c.rangeText);
    EXPECT_EQ(f.SizeText(), c.sizeText);
    EXPECT_EQ(f.IsString(), c.type == 1);
  }
}

TEST(PrinterTableModel, ListsOwnFindAndSelect) {
  TPrinterTables tables;
  EXPECT_EQ(tables.Count(), 0);
  EXPECT_FALSE(tables.AnySelected());
  FillSample(tables);
  ASSERT_EQ(tables.Count(), 2);
  TPrinterTable* t1 = tables.FindByNumber(1);
  ASSERT_NE(t1, nullptr);
  EXPECT_TRUE(t1->Selected);
  EXPECT_EQ(t1->Owner(), &tables);
  EXPECT_EQ(tables.FindByNumber(2), nullptr);
  TField* f = t1->Fields.Find(2, 1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Value, "Привет, мир");
  EXPECT_EQ(f->Owner(), &t1->Fields);
  EXPECT_EQ(t1->Fields.Find(3, 1), nullptr);
  // Row 1 of field f sits at RowCount * (f - 1).
  EXPECT_EQ(&t1->Fields.Items(2), f);
  EXPECT_THROW(t1->Fields.Items(4), std::out_of_range);

  t1->Selected = false;
  EXPECT_FALSE(tables.AnySelected());
  t1->Fields.Delete(0);
  EXPECT_EQ(t1->Fields.Count(), 3);
  tables.Clear();
  EXPECT_EQ(tables.Count(), 0);
}

TEST(PrinterTableModel, FormatListRefusesBadIndex) {
  TPrinterTableFormats formats;
  formats.Add(std::make_unique<TCsvPrinterTableFormat>());
  formats.Add(std::make_unique<TIniPrinterTableFormat>());
  EXPECT_EQ(formats.Items(0).GetFilter(), "Файлы таблиц (*.csv)|*.csv|");
  EXPECT_EQ(formats.Items(1).GetFilter(), "Файлы таблиц (*.txt)|*.txt|");
  for (int32_t bad : {-1, 2}) {
    try {
      formats.Items(bad);
      ADD_FAILURE() << bad;
    } catch (const ETableFileError& e) {
      EXPECT_STREQ(e.what(), "Неверный индекс формата файла");
    }
  }
}

// ---- CSV --------------------------------------------------------------------------------------

TEST(CsvField, SplitsOutsideQuotesOnly) {
  struct Case {
    const char* line;
    int k;
    const char* field;
  } cases[] = {
      {"1,2,3", 1, "1"},
      {"1,2,3", 3, "3"},
      {"1,2,3", 4, ""},
      {"1,2,3", 0, ""},
      {"a,\"b,c\",d", 2, "b,c"},
      {"a,\"b,c\",d", 3, "d"},
      {"\"a\"\"b\"", 1, "a\"\"b"},  // quotes inside stay as they are
      {"x\"y\"z,w", 1, "x\"y\"z"},
      {"\"\"", 1, ""},
      {"", 1, ""},
      {",", 2, ""},
      {"\"12\"3\"", 1, "12\"3"},  // an odd quote of an older file stays in the value
  };
  for (const Case& c : cases) EXPECT_EQ(GetCsvField(c.line, c.k), c.field) << c.line << " " << c.k;
}

TEST(CsvFormat, SavesSelectedTablesByteForByteAndReadsThemBack) {
  TempFolder dir;
  TPrinterTables tables;
  FillSample(tables);
  TCsvPrinterTableFormat csv;
  csv.SaveToFile(dir / "t.csv", tables);
  EXPECT_EQ(TempFolder::Read(dir / "t.csv"), kCsvSample);

  // Loading marks exactly the tables in the file; the others lose their values and the mark.
  const std::vector<Loaded> before = Dump(*tables.FindByNumber(1));
  TPrinterTable& t3 = *tables.FindByNumber(3);
  t3.Selected = true;
  tables.FindByNumber(1)->Fields.Clear();
  tables.FindByNumber(1)->Selected = false;
  csv.LoadFromFile(dir / "t.csv", tables);
  std::vector<Loaded> expected = before;
  for (Loaded& l : expected) l.Name = l.Name == "  Номер кассы " ? "Номер кассы" : l.Name;
  EXPECT_EQ(Dump(*tables.FindByNumber(1)), expected);
  EXPECT_TRUE(tables.FindByNumber(1)->Selected);
  EXPECT_FALSE(t3.Selected);
  EXPECT_EQ(t3.Fields.Count(), 0);

  csv.SaveToFile(dir / "again.csv", tables);
  EXPECT_EQ(TempFolder::Read(dir / "again.csv"), kCsvSample);
}

TEST(CsvFormat, LoadSkipsCommentsBlankLinesAndUnknownTables) {
  TempFolder dir;
  TempFolder::Write(dir / "t.csv",
                    "\r\n  // a comment\n"
                    "9,1,1,1,0,0,9,Чужая,\"5\"\r\n"
                    "  3,1,1,2,0,0,9999,Ставка,\"1000\"  \r\n"
                    "\r\n"
                    "3,1,2,1,0,0,9\r"  // fewer than nine fields: no name, no value
                    "\r\n\r\n");
  TPrinterTables tables;
  FillSample(tables);
  TCsvPrinterTableFormat().LoadFromFile(dir / "t.csv", tables);
  EXPECT_FALSE(tables.FindByNumber(1)->Selected);
  EXPECT_EQ(tables.FindByNumber(1)->Fields.Count(), 0);
  EXPECT_TRUE(tables.FindByNumber(3)->Selected);
  const std::vector<Loaded> expected = {{3, 1, 1, "Ставка", 2, 0, 0, 9999, "1000"},
                                        {3, 1, 2, "", 1, 0, 0, 9, ""}};
  EXPECT_EQ(Dump(*tables.FindByNumber(3)), expected);
}

TEST(CsvFormat, DamagedFileIsReportedWithItsLineAndChangesNothing) {
  TempFolder dir;
  const std::string text = std::string(kCsvSample) + "1,1,x,1,0,0,9,Имя,\"1\"\r\n";
  TempFolder::Write(dir / "t.csv", text);
  TPrinterTables tables;
  FillSample(tables);
  const std::vector<Loaded> before = Dump(*tables.FindByNumber(3));
  try {
    TCsvPrinterTableFormat().LoadFromFile(dir / "t.csv", tables);
    ADD_FAILURE() << "no error";
  } catch (const ETableFileError& e) {
    EXPECT_NE(std::string(e.what()).find("строка 7"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("\"x\""), std::string::npos) << e.what();
  }
  EXPECT_EQ(Dump(*tables.FindByNumber(3)), before);
  EXPECT_FALSE(tables.FindByNumber(3)->Selected);
  EXPECT_EQ(tables.FindByNumber(1)->Fields.Count(), 4);
  EXPECT_EQ(TempFolder::Read(dir / "t.csv"), text);
}

TEST(CsvFormat, MissingFileChangesNothing) {
  TempFolder dir;
  TPrinterTables tables;
  FillSample(tables);
  TCsvPrinterTableFormat().LoadFromFile(dir / "none.csv", tables);
  TIniPrinterTableFormat().LoadFromFile(dir / "none.txt", tables);
  EXPECT_EQ(tables.FindByNumber(1)->Fields.Count(), 4);
  EXPECT_TRUE(tables.FindByNumber(1)->Selected);
}

// ---- INI ---------------------------------------------------------------------------------------

TEST(IniFormat, SavesSelectedTablesByteForByteAndReadsValuesBack) {
  TempFolder dir;
  TPrinterTables tables;
  FillSample(tables);
  TIniPrinterTableFormat ini;
  ini.SaveToFile(dir / "t.txt", tables);
  EXPECT_EQ(TempFolder::Read(dir / "t.txt"), kIniSample);

  TPrinterTable& t3 = *tables.FindByNumber(3);
  t3.Selected = true;
  ini.LoadFromFile(dir / "t.txt", tables);
  // Values only: names, sizes, types and limits come from the register again.
  const std::vector<Loaded> expected = {{1, 1, 1, "", 0, 0, 0, 0, "7"},
                                        {1, 2, 1, "", 0, 0, 0, 0, "8"},
                                        {1, 1, 2, "", 0, 0, 0, 0, "Привет, мир"},
                                        {1, 2, 2, "", 0, 0, 0, 0, "a\"b"}};
  EXPECT_EQ(Dump(*tables.FindByNumber(1)), expected);
  EXPECT_TRUE(tables.FindByNumber(1)->Selected);
  EXPECT_FALSE(t3.Selected);
  EXPECT_EQ(t3.Fields.Count(), 0);
}

TEST(IniFormat, LongRowNumbersReadBackAndForeignEntriesAreIgnored) {
  TempFolder dir;
  TPrinterTables tables;
  TPrinterTable& t = AddTable(tables, 3, "Большая", 10001, 1);
  AddField(t, Rec(3, 9999, 1, "Код", 2, 0, 0, 9999), "1");
  AddField(t, Rec(3, 10000, 1, "Код", 2, 0, 0, 9999), "2");
  AddField(t, Rec(3, 10001, 12345, "Текст", 10, 1), " x ");
  TIniPrinterTableFormat ini;
  ini.SaveToFile(dir / "t.txt", tables);
  std::string text = TempFolder::Read(dir / "t.txt");
  text += "\r\n[7]\r\n0001.0001=5\r\n[3x]\r\n0001.0001=6\r\n[3]\r\nabcd=1\r\n";
  TempFolder::Write(dir / "t.txt", text);
  ini.LoadFromFile(dir / "t.txt", tables);
  const std::vector<Loaded> expected = {{3, 9999, 1, "", 0, 0, 0, 0, "1"},
                                        {3, 10000, 1, "", 0, 0, 0, 0, "2"},
                                        {3, 10001, 12345, "", 0, 0, 0, 0, " x "}};
  EXPECT_EQ(Dump(t), expected);
}

TEST(IniFormat, DamagedFileIsReportedAndChangesNothing) {
  TempFolder dir;
  const std::string text = "[1]\r\n0001.0001=7\r\nnot a key\r\n";
  TempFolder::Write(dir / "t.txt", text);
  TPrinterTables tables;
  FillSample(tables);
  try {
    TIniPrinterTableFormat().LoadFromFile(dir / "t.txt", tables);
    ADD_FAILURE() << "no error";
  } catch (const ETableFileError& e) {
    EXPECT_NE(std::string(e.what()).find("строка 3"), std::string::npos) << e.what();
  }
  EXPECT_EQ(tables.FindByNumber(1)->Fields.Count(), 4);
  EXPECT_EQ(TempFolder::Read(dir / "t.txt"), text);
}

// ---- Files of other programs ------------------------------------------------------------------

// Table 2 as a program that follows the formats to the letter writes it: each value between one
// pair of quotes (CSV) or a string value between quotes (INI), its own characters unchanged;
// plain names without quotes. The values hold doubled quotes, a quote before a comma, quotes
// at both ends and nothing at all.
const char kForeignCsv[] =
    "// Таблица 2, Операторы\r\n"
    "// Номер таблицы,Ряд,Поле,Размер поля,Тип поля,Мин. значение, Макс.значение, "
    "Название,Значение\r\n"
    "2,1,1,4,0,0,9999,Пароль,\"1\"\r\n"
    "2,2,1,4,0,0,9999,Пароль,\"22\"\r\n"
    "2,3,1,4,0,0,9999,Пароль,\"30\"\r\n"
    "2,4,1,4,0,0,9999,Пароль,\"4\"\r\n"
    "2,1,2,21,1,0,0,Имя,\"a\"\"b\"\r\n"
    "2,2,2,21,1,0,0,Имя,\"x\",y\"\r\n"
    "2,3,2,21,1,0,0,Имя,\"\"в кавычках\"\"\r\n"
    "2,4,2,21,1,0,0,Имя,\"\"\r\n";

const char kForeignIni[] =
    "[2]\r\n"
    "0001.0001=1\r\n"
    "0002.0001=22\r\n"
    "0003.0001=30\r\n"
    "0004.0001=4\r\n"
    "0001.0002=\"a\"\"b\"\r\n"
    "0002.0002=\"x\",y\"\r\n"
    "0003.0002=\"\"в кавычках\"\"\r\n"
    "0004.0002=\"\"\r\n"
    "\r\n"
    "[Структура]\r\n"
    "0002=Операторы\r\n"
    "0002.0001=\"Пароль\".0.4.0.9999\r\n"
    "0002.0002=\"Имя\".1.21\r\n";

const char* const kForeignValues[] = {"1", "22", "30", "4", "a\"\"b", "x\",y", "\"в кавычках\"", ""};

std::vector<std::string> Values(const TPrinterTable& t) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < t.Fields.Count(); ++i) out.push_back(t.Fields.Items(i).Value);
  return out;
}

TEST(TableFilesOfOtherPrograms, ValuesLoadAsWrittenAndSaveBackByteForByte) {
  TempFolder dir;
  TempFolder::Write(dir / "in.csv", kForeignCsv);
  TempFolder::Write(dir / "in.txt", kForeignIni);
  TPrinterTables tables;
  TPrinterTable& t = AddTable(tables, 2, "Операторы", 4, 2);
  const std::vector<std::string> expected(std::begin(kForeignValues), std::end(kForeignValues));

  TCsvPrinterTableFormat csv;
  TIniPrinterTableFormat ini;
  csv.LoadFromFile(dir / "in.csv", tables);
  EXPECT_EQ(Values(t), expected);
  EXPECT_EQ(t.Fields.Items(4).Data.Name, "Имя");
  csv.SaveToFile(dir / "out.csv", tables);
  EXPECT_EQ(TempFolder::Read(dir / "out.csv"), kForeignCsv);
  ini.SaveToFile(dir / "out.txt", tables);
  EXPECT_EQ(TempFolder::Read(dir / "out.txt"), kForeignIni);

  ini.LoadFromFile(dir / "in.txt", tables);
  EXPECT_EQ(Values(t), expected);
}

TEST(TableFilesOfOtherPrograms, AQuotedNameKeepsTheFieldsAfterItInPlace) {
  TempFolder dir;
  TPrinterTables tables;
  TPrinterTable& t = AddTable(tables, 5, "Шрифты", 1, 3);
  AddField(t, Rec(5, 1, 1, "Шрифт \"А\"", 1, 0, 1, 7), "3");
  AddField(t, Rec(5, 1, 2, "Ширина, мм", 2, 0, 0, 80), "57");
  AddField(t, Rec(5, 1, 3, "\"", 10, 1), "\"");
  TCsvPrinterTableFormat csv;
  csv.SaveToFile(dir / "t.csv", tables);
  const std::string text = TempFolder::Read(dir / "t.csv");
  const std::vector<std::string> records = {"5,1,1,1,0,1,7,\"Шрифт \"\"А\"\"\",\"3\"",
                                            "5,1,2,2,0,0,80,\"Ширина, мм\",\"57\"",
                                            "5,1,3,10,1,0,0,\"\"\"\",\"\"\""};
  for (const std::string& record : records)
    EXPECT_NE(text.find("\r\n" + record + "\r\n"), std::string::npos) << record;
  // A reader that strips the outer quotes and nothing else still finds every field in place.
  EXPECT_EQ(GetCsvField(records[0], 7), "7");
  EXPECT_EQ(GetCsvField(records[0], 9), "3");
  EXPECT_EQ(GetCsvField(records[1], 8), "Ширина, мм");
  EXPECT_EQ(GetCsvField(records[1], 9), "57");
  EXPECT_EQ(GetCsvField(records[2], 9), "\"");

  t.Fields.Clear();
  csv.LoadFromFile(dir / "t.csv", tables);
  const std::vector<Loaded> expected = {{5, 1, 1, "Шрифт \"А\"", 1, 0, 1, 7, "3"},
                                        {5, 1, 2, "Ширина, мм", 2, 0, 0, 80, "57"},
                                        {5, 1, 3, "\"", 10, 1, 0, 0, "\""}};
  EXPECT_EQ(Dump(t), expected);
}

// ---- Both formats ------------------------------------------------------------------------------

TEST(TableFiles, NothingSelectedLeavesAnEmptyCsvAndNoIni) {
  TempFolder dir;
  TPrinterTables tables;
  FillSample(tables);
  tables.FindByNumber(1)->Selected = false;
  TempFolder::Write(dir / "t.csv", "old");
  TempFolder::Write(dir / "t.txt", "old");
  TCsvPrinterTableFormat().SaveToFile(dir / "t.csv", tables);
  TIniPrinterTableFormat().SaveToFile(dir / "t.txt", tables);
  EXPECT_TRUE(std::filesystem::exists(dir / "t.csv"));
  EXPECT_EQ(TempFolder::Read(dir / "t.csv"), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "t.txt"));
}

TEST(TableFiles, FailedSaveKeepsWhatStandsThereAndLeavesNoScratchFile) {
  TempFolder dir;
  TPrinterTables tables;
  FillSample(tables);
  // A folder in the file's place cannot be replaced by a file.
  std::filesystem::create_directory(dir / "t.csv");
  TempFolder::Write(dir / "t.csv" / "keep", "x");
  std::filesystem::create_directory(dir / "t.txt");
  TempFolder::Write(dir / "t.txt" / "keep", "x");
  EXPECT_THROW(TCsvPrinterTableFormat().SaveToFile(dir / "t.csv", tables), ETableFileError);
  EXPECT_THROW(TIniPrinterTableFormat().SaveToFile(dir / "t.txt", tables), ETableFileError);
  EXPECT_EQ(TempFolder::Read(dir / "t.csv" / "keep"), "x");
  EXPECT_EQ(TempFolder::Read(dir / "t.txt" / "keep"), "x");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2);
  // A value that would break its record's line is refused before anything is written.
  TempFolder::Write(dir / "old.csv", "old");
  TempFolder::Write(dir / "old.txt", "old");
  tables.FindByNumber(1)->Fields.Items(2).Value = "две\r\nстроки";
  EXPECT_THROW(TCsvPrinterTableFormat().SaveToFile(dir / "old.csv", tables), ETableFileError);
  EXPECT_THROW(TIniPrinterTableFormat().SaveToFile(dir / "old.txt", tables), ETableFileError);
  EXPECT_EQ(TempFolder::Read(dir / "old.csv"), "old");
  EXPECT_EQ(TempFolder::Read(dir / "old.txt"), "old");
  // A missing folder: nothing to keep, and an error rather than silence.
  EXPECT_THROW(TCsvPrinterTableFormat().SaveToFile(dir / "no" / "t.csv", tables), ETableFileError);
}

}  // namespace
}  // namespace tamok_test
