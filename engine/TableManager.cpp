// The table manager (see TableManager.h).
#include "engine/TableManager.h"

#include <cstdio>
#include <limits>
#include <memory>

#include "engine/FiscalPrinter.h"
#include "link/DriverError.h"
#include "link/StringUtils.h"

namespace {

constexpr int32_t kTableUndefined = 93;  // 5Dh "Таблица не определена": no more tables
constexpr int32_t kFieldReadOnly = 122;  // 7Ah "Поле не редактируется"
// Table numbers go to the register in one byte.
constexpr int32_t kLastTableNumber = 255;

const char kCaption[] = "Тамок";

// Hides the progress window when a run ends, whichever way it ends.
class TProgressRun {
 public:
  explicit TProgressRun(TTableManagerUI* ui) : ui_(ui) {}
  ~TProgressRun() {
    if (!ui_) return;
    try {
      ui_->HideProgress();
    } catch (...) {
      // Hiding a window must not replace the error that ended the run.
    }
  }
  TProgressRun(const TProgressRun&) = delete;
  TProgressRun& operator=(const TProgressRun&) = delete;

 private:
  TTableManagerUI* ui_;
};

}  // namespace

// ---- The engine as the manager's driver ------------------------------------------------------

void TEngineTableDriver::SetTableNumber(int32_t value) { e_.TableNumber = value; }
void TEngineTableDriver::SetRowNumber(int32_t value) { e_.RowNumber = value; }
void TEngineTableDriver::SetFieldNumber(int32_t value) { e_.FieldNumber = value; }
void TEngineTableDriver::SetValueOfFieldString(const std::string& value) {
  e_.ValueOfFieldString = value;
}
int32_t TEngineTableDriver::GetTableStruct() { return e_.GetTableStruct(); }
int32_t TEngineTableDriver::GetFieldStruct() { return e_.GetFieldStruct(); }
int32_t TEngineTableDriver::ReadTable() { return e_.ReadTable(); }
int32_t TEngineTableDriver::WriteTable() { return e_.WriteTable(); }
int32_t TEngineTableDriver::InitTable() { return e_.InitTable(); }
int32_t TEngineTableDriver::GetResultCode() { return e_.ResultCode; }
std::string TEngineTableDriver::GetResultCodeDescription() { return e_.ResultCodeDescription; }
std::string TEngineTableDriver::GetTableName() { return e_.TableName; }
int32_t TEngineTableDriver::GetRowNumber() { return e_.RowNumber; }
int32_t TEngineTableDriver::GetFieldNumber() { return e_.FieldNumber; }
std::string TEngineTableDriver::GetFieldName() { return e_.FieldName; }
bool TEngineTableDriver::GetFieldType() { return e_.FieldType; }
int32_t TEngineTableDriver::GetFieldSize() { return e_.FieldSize; }
int32_t TEngineTableDriver::GetMINValueOfField() { return e_.MINValueOfField; }
int32_t TEngineTableDriver::GetMAXValueOfField() { return e_.MAXValueOfField; }
std::string TEngineTableDriver::GetValueOfFieldString() { return e_.ValueOfFieldString; }

// ---- Manager ---------------------------------------------------------------------------------

TTableManager::TTableManager(TTableDriver& driver, TTableManagerUI* ui)
    : driver_(driver), ui_(ui) {
  formats_.Add(std::make_unique<TCsvPrinterTableFormat>());
  formats_.Add(std::make_unique<TIniPrinterTableFormat>());
}

bool TTableManager::CheckContinue() {
  if (!ui_ || !ui_->CancelRequested()) return true;
  if (ui_->AskYesNo(kCaption, "Прервать выполнение ?", TTableManagerUI::TOwner::Progress))
    return false;
  ui_->ClearCancel();
  return true;
}

bool TTableManager::AskContinueOnError() {
  if (!ui_) return false;
  char head[48];
  std::snprintf(head, sizeof head, "Ошибка: (%d) ", static_cast<int>(driver_.GetResultCode()));
  const std::string text = head + driver_.GetResultCodeDescription() + "\r\n" +
                           "Продолжить выполнение ?";
  return ui_->AskYesNo(kCaption, text, TTableManagerUI::TOwner::ActiveWindow);
}

void TTableManager::Check(int32_t result) {
  if (result != 0) throw EDriverError(result, driver_.GetResultCodeDescription());
}

void TTableManager::StartProgress(const std::string& caption, int64_t maximum) {
  if (!ui_) return;
  if (maximum > std::numeric_limits<int32_t>::max()) maximum = std::numeric_limits<int32_t>::max();
  ui_->StartProgress(caption, static_cast<int32_t>(maximum), ParentWnd);
}

void TTableManager::Step() {
  if (ui_) ui_->StepProgress();
}

int64_t TTableManager::SelectedCells() const {
  int64_t total = 0;
  for (int32_t i = 0; i < tables_.Count(); ++i) {
    const TPrinterTable& t = tables_.Items(i);
    if (t.Selected && t.Data.RowCount > 0 && t.Data.FieldCount > 0)
      total += int64_t(t.Data.RowCount) * t.Data.FieldCount;
  }
  return total;
}

bool TTableManager::ReadTableStructures() {
  tables_.Clear();
  int32_t n = 1;
  for (;;) {
    // A register that never reports the end would otherwise be asked for table 256, which
    // the one-byte number cannot carry.
    if (n > kLastTableNumber) return true;
    if (!CheckContinue()) return false;
    driver_.SetTableNumber(n);
    const int32_t result = driver_.GetTableStruct();
    if (result == 0) {
      TPrinterTableRec rec;
      rec.Name = Capitalize(driver_.GetTableName());
      rec.Number = n;
      rec.RowCount = driver_.GetRowNumber();
      rec.FieldCount = driver_.GetFieldNumber();
      tables_.Add(rec);
      ++n;
    } else if (result == kTableUndefined) {
      return true;
    } else if (!AskContinueOnError()) {
      return false;
    }
  }
}

bool TTableManager::ReadTableValues(TPrinterTable& table) {
  table.Fields.Clear();
  // A table without rows or fields has no value to read.
  if (table.Data.RowCount <= 0 || table.Data.FieldCount <= 0) return true;
  int32_t row = 1, field = 1;
  while (field <= table.Data.FieldCount) {
    if (!CheckContinue()) return false;
    driver_.SetRowNumber(row);
    driver_.SetFieldNumber(field);
    driver_.SetTableNumber(table.Data.Number);
    const int32_t result = driver_.ReadTable();
    if (result == 0) {
      TFieldRec rec;
      rec.Table = table.Data.Number;
      rec.Row = row;
      rec.Field = field;
      rec.Name = Capitalize(driver_.GetFieldName());
      rec.Size = driver_.GetFieldSize();
      rec.FieldType = driver_.GetFieldType() ? 1 : 0;
      rec.MinValue = driver_.GetMINValueOfField();
      rec.MaxValue = driver_.GetMAXValueOfField();
      table.Fields.Add(rec).Value = driver_.GetValueOfFieldString();
      if (++row > table.Data.RowCount) {
        row = 1;
        ++field;
      }
    } else if (!AskContinueOnError()) {
      return false;
    }
    Step();
  }
  return true;
}

bool TTableManager::WriteTableValues(TPrinterTable& table) {
  int32_t i = 0;
  while (i < table.Fields.Count()) {
    if (!CheckContinue()) return false;
    const TField& f = table.Fields.Items(i);
    driver_.SetTableNumber(f.Data.Table);
    driver_.SetRowNumber(f.Data.Row);
    driver_.SetFieldNumber(f.Data.Field);
    driver_.SetValueOfFieldString(f.Value);
    const int32_t result = driver_.WriteTable();
    if (result == 0 || result == kFieldReadOnly) {
      ++i;
      Step();
    } else if (!AskContinueOnError()) {
      return false;
    }
  }
  return true;
}

bool TTableManager::ReadOneTable(TPrinterTable& table) {
  TProgressRun run(ui_);
  const int64_t cells = table.Data.RowCount > 0 && table.Data.FieldCount > 0
                            ? int64_t(table.Data.RowCount) * table.Data.FieldCount
                            : 0;
  StartProgress("Чтение таблицы", cells);
  return ReadTableValues(table);
}

bool TTableManager::ReadSelectedTables() {
  const int64_t total = SelectedCells();
  if (total == 0) return true;
  TProgressRun run(ui_);
  StartProgress("Чтение таблиц", total);
  for (int32_t i = 0; i < tables_.Count(); ++i) {
    TPrinterTable& t = tables_.Items(i);
    if (t.Selected && !ReadTableValues(t)) return false;
  }
  return true;
}

bool TTableManager::WriteSelectedTables() {
  const int64_t total = SelectedCells();
  if (total == 0) return true;
  TProgressRun run(ui_);
  StartProgress("Запись таблиц", total);
  for (int32_t i = 0; i < tables_.Count(); ++i) {
    TPrinterTable& t = tables_.Items(i);
    if (t.Selected && !WriteTableValues(t)) return false;
  }
  return true;
}

void TTableManager::ReadField(TField& field) {
  driver_.SetRowNumber(field.Data.Row);
  driver_.SetTableNumber(field.Data.Table);
  driver_.SetFieldNumber(field.Data.Field);
  Check(driver_.ReadTable());
  field.Value = driver_.GetValueOfFieldString();
}

void TTableManager::WriteField(TField& field, const std::string& value) {
  driver_.SetRowNumber(field.Data.Row);
  driver_.SetTableNumber(field.Data.Table);
  driver_.SetFieldNumber(field.Data.Field);
  driver_.SetValueOfFieldString(value);
  Check(driver_.WriteTable());
  field.Value = value;
}

void TTableManager::InitTables() { Check(driver_.InitTable()); }

void TTableManager::LoadFromFile(const std::filesystem::path& fileName, int32_t formatIndex) {
  formats_.Items(formatIndex).LoadFromFile(fileName, tables_);
}

void TTableManager::SaveToFile(const std::filesystem::path& fileName, int32_t formatIndex) {
  formats_.Items(formatIndex).SaveToFile(fileName, tables_);
}

std::string TTableManager::GetFilter() const {
  std::string filter;
  for (int32_t i = 0; i < formats_.Count(); ++i) filter += formats_.Items(i).GetFilter();
  return filter;
}
