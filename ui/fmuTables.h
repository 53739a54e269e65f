#pragma once
// TfmTables: the device table editors ("Таблицы"): the list of the register's tables, the
// one-table and one-row editors, saving and loading table files, initialising. Everything goes
// through a table manager over the driver's automation interface; long runs show the progress
// window, whose "Отмена" stops them.
#include <windows.h>

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/TableManager.h"
#include "ui/Anchors.h"
#include "ui/SizeableForm.h"
#include "ui/TamokDriver.h"
#include "ui/fmuProgress.h"

namespace ui {

// Shows the table editors modally, owned by parent, over the driver: reads the structures of
// the register's tables first; when that run was stopped, nothing is shown. Raises what the
// driver's interface raises, -9 for a parent that is no window (before anything is read) and
// E_UNKNOWN when the dialog cannot be shown: an editor that never showed is no success.
void ShowTablesDlg(HWND parent, ITamok48* driver);

// The table manager's driver: the automation interface.
class TInterfaceTableDriver : public TTableDriver {
 public:
  explicit TInterfaceTableDriver(TDriver driver) : d_(std::move(driver)) {}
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
  TDriver d_;
};

// The manager's progress window and questions.
class TTableManagerWindows : public TTableManagerUI {
 public:
  void StartProgress(const std::string& caption, int32_t maximum, int32_t parentWnd) override;
  void StepProgress() override { progress_.UpdateProgress(); }
  void HideProgress() override { progress_.HideProgress(); }
  bool CancelRequested() override { return progress_.Cancelled; }
  void ClearCancel() override { progress_.Cancelled = false; }
  bool AskYesNo(const std::string& caption, const std::string& text, TOwner owner) override;
  TfmProgress& Progress() { return progress_; }

 private:
  TfmProgress progress_;
};

namespace fmTables {
enum : int { ListView = 101, btnOpen, btnInit, btnSave, btnLoad, btnClose = IDCANCEL };
}

class TfmTables : public TSizeableForm {
 public:
  explicit TfmTables(TTableManager& manager);
  static std::span<const TControlDef> Controls();

  // The file dialogs: the file name (in: the proposal; out: the choice) and the 1-based filter
  // index; false when the user cancelled. Replaceable (tests answer it).
  using TFilePrompt = std::function<bool(HWND owner, bool save, std::wstring& fileName, int& filterIndex)>;
  TFilePrompt PromptFile;
  // The common file dialogs with the manager's filter, "txt" as the default extension and
  // the host program's folder to start in.
  bool CommonFileDialog(HWND owner, bool save, std::wstring& fileName, int& filterIndex) const;

 protected:
  void OnCreate() override;
  bool OnCommand(int id, int code, HWND control) override;
  bool OnNotify(NMHDR* header, LRESULT* result) override;
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void FillList();
  void OpenTable();
  void SaveTables();
  void LoadTables();
  void InitTables();

  TTableManager& manager_;
  std::wstring folder_;  // where the file dialogs start
  TAnchorLayout anchors_;
  SIZE minSize_{};
};

}  // namespace ui
