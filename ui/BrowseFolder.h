#pragma once
// TBrowseFolderDlg: the system's folder browser, for a folder or a computer of the network.
#include <windows.h>

#include <functional>
#include <string>

namespace ui {

enum class TBrowseKind { bfFolders, bfComputers };
enum class TDialogPosition { dpDefault, dpScreenCenter };

class TBrowseFolderDlg {
 public:
  explicit TBrowseFolderDlg(HWND owner = nullptr) : Owner(owner) {}

  TBrowseKind BrowseKind = TBrowseKind::bfFolders;
  bool DesktopRoot = true;        // folders: from the desktop, else from the drives
  std::wstring DialogText;        // above the tree
  std::wstring FolderName;        // in: the first selection; out: the chosen path or name
  // A help button that opens the topic HelpContext of HelpFile, shown only when both are
  // given: a button that opens nothing is not shown (the driver has no help file).
  DWORD HelpContext = 0;
  std::wstring HelpFile;
  TDialogPosition Position = TDialogPosition::dpScreenCenter;
  std::function<void(TBrowseFolderDlg&)> OnInitialized;
  std::function<void(TBrowseFolderDlg&)> OnSelChanged;
  HWND Owner = nullptr;

  // Shows the browser; true when the user chose an item. Raises EOleError when the system
  // cannot prepare it (root folder, path of the chosen item).
  bool Execute();

  // While the browser is open: its window and the path (or name) of the selection.
  HWND Window() const { return window_; }
  const std::wstring& SelectionPath() const { return selection_; }
  int ImageIndex() const { return imageIndex_; }

 private:
  static int CALLBACK Callback(HWND window, UINT message, LPARAM lParam, LPARAM data);
  static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Initialized(HWND window);
  void SelectionChanged(HWND window, LPARAM item);

  HWND window_ = nullptr;
  WNDPROC oldProc_ = nullptr;
  HWND helpButton_ = nullptr;
  std::wstring selection_;
  int imageIndex_ = 0;
};

// A chosen folder as FolderName keeps it: without a trailing separator, except for a drive
// root ("C:\").
std::wstring NormalizeFolderName(std::wstring path);

// Picks a computer of the network; on success name becomes the chosen one. The help context
// names a topic of no help file: no help button is shown.
bool BrowseForComputer(HWND owner, std::wstring& name, const std::wstring& title, DWORD helpContext);

}  // namespace ui
