#pragma once
// Small helpers for report-style list views (the time-out page, the table dialogs).
#include <windows.h>

#include <string>

namespace ui {

void AddListColumn(HWND list, int index, const wchar_t* caption, int width);
// Appends a row with the caption in column 0 and data as its item data; the row's index.
int AddListRow(HWND list, const std::wstring& caption, LPARAM data = 0);
void SetListCell(HWND list, int row, int column, const std::wstring& text);
std::wstring ListCell(HWND list, int row, int column);
LPARAM ListRowData(HWND list, int row);
void SetListCheck(HWND list, int row, bool checked);
bool ListCheck(HWND list, int row);
// Selects and focuses the row (every other row loses its selection) and scrolls it into view.
void SelectListRow(HWND list, int row);
// The first selected row, or -1.
int SelectedListRow(HWND list);
int ListColumnCount(HWND list);
// The last column takes what is left of the client width (never below zero).
void FitLastColumn(HWND list);

}  // namespace ui
