#pragma once
// The table manager's driver over cells kept in memory, for the table editors without a
// register: it takes every write and notes where each read and write went ("read 2.3.2",
// "write 2.5.2=text": table, row, field). It reports no table structures: the model is filled
// by the test (or the screenshot) itself.
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/TableManager.h"

namespace uitest {

class TMemoryTables final : public TTableDriver {
 public:
  std::map<std::tuple<int32_t, int32_t, int32_t>, std::string> Cells;
  std::vector<std::string> Calls;

  void SetTableNumber(int32_t value) override { table_ = value; }
  void SetRowNumber(int32_t value) override { row_ = value; }
  void SetFieldNumber(int32_t value) override { field_ = value; }
  void SetValueOfFieldString(const std::string& value) override { value_ = value; }
  int32_t GetTableStruct() override { return -1; }
  int32_t GetFieldStruct() override { return -1; }
  int32_t ReadTable() override {
    Calls.push_back("read " + Where());
    value_ = Cells[{table_, row_, field_}];
    return 0;
  }
  int32_t WriteTable() override {
    Calls.push_back("write " + Where() + "=" + value_);
    Cells[{table_, row_, field_}] = value_;
    return 0;
  }
  int32_t InitTable() override { return -1; }
  int32_t GetResultCode() override { return 0; }
  std::string GetResultCodeDescription() override { return "Ошибок нет"; }
  std::string GetTableName() override { return {}; }
  int32_t GetRowNumber() override { return 0; }
  int32_t GetFieldNumber() override { return 0; }
  std::string GetFieldName() override { return {}; }
  bool GetFieldType() override { return false; }
  int32_t GetFieldSize() override { return 0; }
  int32_t GetMINValueOfField() override { return 0; }
  int32_t GetMAXValueOfField() override { return 0; }
  std::string GetValueOfFieldString() override { return value_; }

 private:
  std::string Where() const {
    return std::to_string(table_) + "." + std::to_string(row_) + "." + std::to_string(field_);
  }
  int32_t table_ = 0, row_ = 0, field_ = 0;
  std::string value_;
};

}  // namespace uitest
