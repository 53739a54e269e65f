#pragma once
// The register's internal tables in memory, and the two text files a set of tables is saved
// to and loaded from: comma-separated ("*.csv") and INI-style ("*.txt"). The table manager
// fills the model from the register and writes it back; the table editors show and edit it.
// The model itself never talks to the register. All texts are Windows-1251, in memory and in
// both files.
//
// Files are written to a temporary file beside the target and renamed into place, so a failed
// save keeps the old file. A damaged file is reported (ETableFileError naming the file and
// line) before anything in the model changes.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Failures of the table files and of the format list. The message is Windows-1251.
class ETableFileError : public std::runtime_error {
 public:
  explicit ETableFileError(const std::string& message) : std::runtime_error(message) {}
};

// Description of one table.
struct TPrinterTableRec {
  std::string Name;        // as shown to the user
  int32_t Number = 0;      // table number in the register, from 1
  int32_t RowCount = 0;
  int32_t FieldCount = 0;  // fields in each row
};

// Description of one field of one row.
struct TFieldRec {
  int32_t Table = 0;  // number of the table the field belongs to
  int32_t Row = 0;    // from 1
  int32_t Field = 0;  // from 1
  std::string Name;
  int32_t Size = 0;       // bytes in the register
  int32_t FieldType = 0;  // 0 number, 1 string
  int32_t MinValue = 0;   // number fields
  int32_t MaxValue = 0;
};

class TFields;
class TPrinterTables;

// One value of one row.
class TField {
 public:
  TField(TFields* owner, const TFieldRec& data) : Data(data), owner_(owner) {}
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  TFieldRec Data;
  // The value as the register reports it as a string; a number field's in decimal digits.
  std::string Value;

  TFields* Owner() const { return owner_; }
  bool IsString() const { return Data.FieldType == 1; }
  // "Тип: число" / "Тип: строка"; "Тип: " for another type.
  std::string TypeText() const;
  // "Диапазон: min..max" for a number field, empty otherwise.
  std::string RangeText() const;
  // "Максимальная длина: n" for a string field, "Размер, байт: n" otherwise.
  std::string SizeText() const;

 private:
  TFields* owner_;
};

// The fields of one table, in the order they were added; owns them.
class TFields {
 public:
  TFields() = default;
  TFields(const TFields&) = delete;
  TFields& operator=(const TFields&) = delete;

  // Appends a field with an empty Value.
  TField& Add(const TFieldRec& data);
  void Clear();
  // Removes and destroys the item at the index (no effect for a bad index).
  void Delete(int32_t index);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // Raises std::out_of_range for a bad index.
  TField& Items(int32_t index);
  const TField& Items(int32_t index) const;
  // The first item with that field and row number.
  TField* Find(int32_t field, int32_t row);
  const TField* Find(int32_t field, int32_t row) const;

 private:
  std::vector<std::unique_ptr<TField>> items_;
};

// One table: its description, its values and whether it takes part in batch reading,
// writing, saving and loading.
class TPrinterTable {
 public:
  TPrinterTable(TPrinterTables* owner, const TPrinterTableRec& data) : Data(data), owner_(owner) {}
  TPrinterTable(const TPrinterTable&) = delete;
  TPrinterTable& operator=(const TPrinterTable&) = delete;

  TPrinterTableRec Data;
  TFields Fields;
  bool Selected = true;

  TPrinterTables* Owner() const { return owner_; }

 private:
  TPrinterTables* owner_;
};

// The tables, in the order they were added; owns them.
class TPrinterTables {
 public:
  TPrinterTables() = default;
  TPrinterTables(const TPrinterTables&) = delete;
  TPrinterTables& operator=(const TPrinterTables&) = delete;

  // Appends a table with no fields and Selected set.
  TPrinterTable& Add(const TPrinterTableRec& data);
  void Clear();
  void Delete(int32_t index);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TPrinterTable& Items(int32_t index);
  const TPrinterTable& Items(int32_t index) const;
  // The first table with that number.
  TPrinterTable* FindByNumber(int32_t number);
  const TPrinterTable* FindByNumber(int32_t number) const;
  bool AnySelected() const;

 private:
  std::vector<std::unique_ptr<TPrinterTable>> items_;
};

// One file format.
class TPrinterTableFormat {
 public:
  virtual ~TPrinterTableFormat() = default;
  // The file-dialog filter, ending with the separator "|" so that filters join by
  // concatenation.
  virtual std::string GetFilter() const = 0;
  // Writes the selected tables. Raises ETableFileError.
  virtual void SaveToFile(const std::filesystem::path& fileName,
                          const TPrinterTables& tables) const = 0;
  // Reads the file into the tables: every table loses its fields and its Selected flag, the
  // tables found in the file get their values and Selected. A missing file changes nothing.
  // Raises ETableFileError for a file that cannot be read or is damaged; the model is then
  // unchanged.
  virtual void LoadFromFile(const std::filesystem::path& fileName,
                            TPrinterTables& tables) const = 0;
};

// Comma-separated: a comment line and a header line per table, then one record per field:
// seven numbers, the name and the value. The value is written between one pair of double
// quotes with its own characters unchanged, as other programs write and read it; on reading
// the value is everything after the name's comma, less that pair, so any value without a
// line break reads back as it was written, quotes and commas included. A name that holds a
// comma or a double quote is written between double quotes with its own quotes doubled, so
// that no field after it moves; reading undoes both. Blank lines are skipped like comments.
class TCsvPrinterTableFormat : public TPrinterTableFormat {
 public:
  std::string GetFilter() const override;
  void SaveToFile(const std::filesystem::path& fileName,
                  const TPrinterTables& tables) const override;
  void LoadFromFile(const std::filesystem::path& fileName, TPrinterTables& tables) const override;
};

// INI-style: a section per table with a key "rrrr.ffff" per value, and a section "Структура"
// with the names and descriptions (not read back: the register has them). A string value is
// written between double quotes, a number as it stands; reading takes the value less blanks at
// both ends and, when it is enclosed in double quotes, that pair. Keys are split at the point,
// so rows and fields of more than four digits read back too. The file is read once, in time
// proportional to its size.
class TIniPrinterTableFormat : public TPrinterTableFormat {
 public:
  std::string GetFilter() const override;
  void SaveToFile(const std::filesystem::path& fileName,
                  const TPrinterTables& tables) const override;
  void LoadFromFile(const std::filesystem::path& fileName, TPrinterTables& tables) const override;
};

// The formats, in the order they were added; owns them.
class TPrinterTableFormats {
 public:
  TPrinterTableFormats() = default;
  TPrinterTableFormats(const TPrinterTableFormats&) = delete;
  TPrinterTableFormats& operator=(const TPrinterTableFormats&) = delete;

  TPrinterTableFormat& Add(std::unique_ptr<TPrinterTableFormat> format);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // Raises ETableFileError "Неверный индекс формата файла" for a bad index.
  TPrinterTableFormat& Items(int32_t index) const;

 private:
  std::vector<std::unique_ptr<TPrinterTableFormat>> items_;
};

// Field k (from 1) of a comma-separated record. A double quote switches an inside-quotes state
// on and off; a comma outside quotes separates fields. A field enclosed in double quotes loses
// that outer pair; quotes further inside stay as they are. A field beyond the last gives an
// empty text.
std::string GetCsvField(std::string_view line, int k);
