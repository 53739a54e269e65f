#include "ui/ParamPage.h"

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
  for (TParamPage* p : std::vector<TParamPage*>(pages_)) p->UpdateObject();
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
