#pragma once
// The table manager moves the register's internal tables between the register and the table
// model: it finds the tables the register has, reads and writes their values (one table, the
// selected ones, or a single field), initialises the tables, and saves and loads the model
// through the file formats. It builds no command itself: it goes through the few driver
// operations of TTableDriver (over the engine: TEngineTableDriver). Long runs show progress
// and ask the user what to do through TTableManagerUI, which the settings interface provides.
#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/PrinterTable.h"

class TFiscalPrinter;

// The driver properties and methods the manager works with.
class TTableDriver {
 public:
  virtual ~TTableDriver() = default;
  virtual void SetTableNumber(int32_t value) = 0;
  virtual void SetRowNumber(int32_t value) = 0;
  virtual void SetFieldNumber(int32_t value) = 0;
  virtual void SetValueOfFieldString(const std::string& value) = 0;

  virtual int32_t GetTableStruct() = 0;  // TableName, RowNumber, FieldNumber of TableNumber
  virtual int32_t GetFieldStruct() = 0;  // FieldName, FieldType, FieldSize, limits
  virtual int32_t ReadTable() = 0;       // ValueOfFieldString and the field's structure
  virtual int32_t WriteTable() = 0;      // ValueOfFieldString into the field
  virtual int32_t InitTable() = 0;

  virtual int32_t GetResultCode() = 0;
  virtual std::string GetResultCodeDescription() = 0;
  virtual std::string GetTableName() = 0;
  virtual int32_t GetRowNumber() = 0;
  virtual int32_t GetFieldNumber() = 0;
  virtual std::string GetFieldName() = 0;
  virtual bool GetFieldType() = 0;  // true for a string field
  virtual int32_t GetFieldSize() = 0;
  virtual int32_t GetMINValueOfField() = 0;
  virtual int32_t GetMAXValueOfField() = 0;
  virtual std::string GetValueOfFieldString() = 0;
};

// TTableDriver over the engine itself.
class TEngineTableDriver : public TTableDriver {
 public:
  explicit TEngineTableDriver(TFiscalPrinter& engine) : e_(engine) {}

  void SetTableNumber(int32_t value) override;
  void SetRowNumber(int32_t value) override;
  void SetFieldNumber(int32_t value) override;
  void SetValueOfFieldString(const std::string& value) override;
  int32_t GetTableStruct() override;
  int32_t GetFieldStruct() override;
  int32_t ReadTable() override;
  int32_t WriteTable() override;
  int32_t InitTable() override;
  int32_t GetResultCode() override;
  std::string GetResultCodeDescription() override;
  std::string GetTableName() override;
  int32_t GetRowNumber() override;
  int32_t GetFieldNumber() override;
  std::string GetFieldName() override;
  bool GetFieldType() override;
  int32_t GetFieldSize() override;
  int32_t GetMINValueOfField() override;
  int32_t GetMAXValueOfField() override;
  std::string GetValueOfFieldString() override;

 private:
  TFiscalPrinter& e_;
};

// Progress and questions of the long runs. All texts are Windows-1251.
class TTableManagerUI {
 public:
  // Who owns a question's message box.
  enum class TOwner { Progress, ActiveWindow };

  virtual ~TTableManagerUI() = default;
  // Shows the progress window with the caption and the bar's maximum, owned by parentWnd;
  // clears the cancel flag.
  virtual void StartProgress(const std::string& caption, int32_t maximum, int32_t parentWnd) = 0;
  // Advances the bar by one and lets pending window messages run (the cancel button acts).
  virtual void StepProgress() = 0;
  virtual void HideProgress() = 0;
  // The progress window's cancel flag.
  virtual bool CancelRequested() = 0;
  virtual void ClearCancel() = 0;
  // A message box with the caption, Yes and No and the warning icon; true for Yes.
  virtual bool AskYesNo(const std::string& caption, const std::string& text, TOwner owner) = 0;
};

class TTableManager {
 public:
  // Without a user interface nothing is shown, no run is ever cancelled and the first
  // register error of a run ends it (false). Neither argument is owned.
  explicit TTableManager(TTableDriver& driver, TTableManagerUI* ui = nullptr);
  TTableManager(const TTableManager&) = delete;
  TTableManager& operator=(const TTableManager&) = delete;

  // Window that owns the progress window.
  int32_t ParentWnd = 0;

  TPrinterTables& Tables() { return tables_; }
  const TPrinterTables& Tables() const { return tables_; }
  // Index 0 comma-separated, 1 INI-style.
  const TPrinterTableFormats& Formats() const { return formats_; }

  // Rebuilds the tables from the register; true when it reported the end of its tables.
  bool ReadTableStructures();
  // Reads all values of one table; false when the user stopped the run.
  bool ReadOneTable(TPrinterTable& table);
  bool ReadSelectedTables();
  bool WriteSelectedTables();
  // Raise EDriverError with the driver's code and text. WriteField stores the text in the
  // field only when the register took it.
  void ReadField(TField& field);
  void WriteField(TField& field, const std::string& value);
  void InitTables();
  // Raise ETableFileError (a bad format index included).
  void LoadFromFile(const std::filesystem::path& fileName, int32_t formatIndex);
  void SaveToFile(const std::filesystem::path& fileName, int32_t formatIndex);
  // The filters of all formats, in list order.
  std::string GetFilter() const;

 private:
  bool CheckContinue();
  bool AskContinueOnError();
  void Check(int32_t result);
  void StartProgress(const std::string& caption, int64_t maximum);
  void Step();
  bool ReadTableValues(TPrinterTable& table);
  bool WriteTableValues(TPrinterTable& table);
  int64_t SelectedCells() const;

  TTableDriver& driver_;
  TTableManagerUI* ui_;
  TPrinterTables tables_;
  TPrinterTableFormats formats_;
};
