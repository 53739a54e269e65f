#include "ui/ParamPage.h"

#include <commctrl.h>

#include <algorithm>

namespace ui {

TParamPage::~TParamPage() { SetPages(nullptr); }

void TParamPage::SetPages(TParamPages* pages) {
  if (pages_) pages_->RemovePage(this);
  if (pages) pages->InsertPage(this);
}

TDriver TParamPage::GetDriver() const {
  if (!pages_) throw EUiError(L"Страница не подключена к драйверу");
  return pages_->Driver();
}

bool TParamPage::OnCommand(int id, int code, HWND control) {
  if (IsChangeNotification(code, control) && pages_ && pages_->Changed) pages_->Changed();
  return TSizeableForm::OnCommand(id, code, control);
}

int32_t TParamPage::IntField(int id, const wchar_t* name) {
  const std::wstring text = Text(id);
  int32_t value = 0;
  if (TryStrToInt(text, value)) return value;
  FocusField(id);
  return FieldToInt(name, text);  // raises
}

int32_t TParamPage::IntValue(int id) {
  const std::wstring text = Text(id);
  int32_t value = 0;
  if (TryStrToInt(text, value)) return value;
  FocusField(id);
  return StrToInt(text);  // raises
}

void TParamPage::FocusField(int id) {
  if (HWND edit = Item(id)) {
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
  }
}

void TParamPage::SetInt(int id, int32_t value) { SetText(id, std::to_wstring(value)); }
void TParamPage::SetText(int id, const std::wstring& text) { SetDlgItemTextW(Handle(), id, text.c_str()); }
std::wstring TParamPage::Text(int id) const { return ItemText(Handle(), id); }
int TParamPage::ComboIndex(int id) const { return int(SendDlgItemMessageW(Handle(), id, CB_GETCURSEL, 0, 0)); }
void TParamPage::SetComboIndex(int id, int index) {
  SendDlgItemMessageW(Handle(), id, CB_SETCURSEL, WPARAM(index), 0);
}
bool TParamPage::Checked(int id) const {
  return SendDlgItemMessageW(Handle(), id, BM_GETCHECK, 0, 0) == BST_CHECKED;
}
void TParamPage::SetChecked(int id, bool checked) {
  SendDlgItemMessageW(Handle(), id, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TParamPage::SetUpDownRange(int id, int32_t minimum, int32_t maximum) {
  SendDlgItemMessageW(Handle(), id, UDM_SETRANGE32, WPARAM(minimum), LPARAM(maximum));
}

void TParamPage::SetUpDownPosition(int id, int32_t value) {
  SendDlgItemMessageW(Handle(), id, UDM_SETPOS32, 0, LPARAM(value));
}

int32_t TParamPage::UpDownPosition(int id) {
  HWND upDown = Item(id);
  HWND buddy = upDown ? reinterpret_cast<HWND>(SendMessageW(upDown, UDM_GETBUDDY, 0, 0)) : nullptr;
  if (!buddy) return int32_t(SendMessageW(upDown, UDM_GETPOS32, 0, 0));
  const int32_t typed = IntValue(GetDlgCtrlID(buddy));
  int minimum = 0, maximum = 0;
  SendMessageW(upDown, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&minimum), reinterpret_cast<LPARAM>(&maximum));
  if (minimum > maximum) std::swap(minimum, maximum);
  const int32_t value = std::clamp<int32_t>(typed, minimum, maximum);
  SetUpDownPosition(id, value);
  return value;
}

TParamPages::~TParamPages() {
  // Each page leaves the list as it goes, first to last.
  while (!pages_.empty()) delete pages_.front();
}

void TParamPages::InsertPage(TParamPage* page) {
  if (!page || std::find(pages_.begin(), pages_.end(), page) != pages_.end()) return;
  if (page->Pages() && page->Pages() != this) page->Pages()->RemovePage(page);
  pages_.push_back(page);
  page->pages_ = this;
}

void TParamPages::RemovePage(TParamPage* page) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  page->pages_ = nullptr;
  pages_.erase(it);
  if (pages_.empty()) std::vector<TParamPage*>().swap(pages_);
}

void TParamPages::UpdatePages() {
  for (TParamPage* p : std::vector<TParamPage*>(pages_)) p->UpdatePage();
}

void TParamPages::UpdateObjects() {
  const std::vector<TParamPage*> pages(pages_);
  for (TParamPage* p : pages) p->CheckObject();
  for (TParamPage* p : pages) p->UpdateObject();
}

void ShowParamPage(TParamPages& pages, HWND host, int index) {
  if (index == pages.ItemIndex) return;
  if (index >= 0 && index < pages.Count()) {
    TParamPage* page = pages.Items(index);
    if (page->Handle()) {
      RECT r{};
      GetClientRect(host, &r);
      SetWindowPos(page->Handle(), HWND_TOP, 0, 0, r.right - r.left, r.bottom - r.top,
                   SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
  }
  if (TParamPage* old = pages.Current(); old && old->Handle()) ShowWindow(old->Handle(), SW_HIDE);
  pages.ItemIndex = index;
}

}  // namespace ui
