#pragma once
// TParamPage: a borderless settings sub-page embedded in a panel of a host form (the
// connection pages in the main settings page, the pages of the extended parameters dialog).
// It moves values between its controls and the driver. TParamPages is the list of one host's
// pages; it owns them and hands every page the driver.
#include <functional>
#include <vector>

#include "ui/SizeableForm.h"
#include "ui/TamokDriver.h"

namespace ui {

class TParamPages;

class TParamPage : public TSizeableForm {
 public:
  explicit TParamPage(const TFormDef& layout) : TSizeableForm(layout) {}
  ~TParamPage() override;

  // Fill the controls from the driver.
  virtual void UpdatePage() {}
  // Put the page's default values into its controls.
  virtual void SetDefaults() {}
  // Raises for a value of the controls that UpdateObject could not write, with its field
  // focused; writes nothing. A host that writes several pages checks them all first.
  virtual void CheckObject() {}
  // Write the controls into the driver. Raises for a value that cannot be written.
  virtual void UpdateObject() {}

  // Leaves the current list, then joins pages (when given).
  void SetPages(TParamPages* pages);
  TParamPages* Pages() const { return pages_; }
  // The driver of the page's list; a page outside any list has none (raises).
  TDriver GetDriver() const;

 protected:
  // A change of any control is reported to the list's Changed (so that the host page can mark
  // itself dirty).
  bool OnCommand(int id, int code, HWND control) override;

  // The controls' values.
  // The number in an edit; raises naming the field, with the edit focused and selected.
  int32_t IntField(int id, const wchar_t* name);
  // The same with the plain conversion error, which does not name the field.
  int32_t IntValue(int id);
  // The selection of a field that was not a number, before the error is raised.
  void FocusField(int id);
  void SetInt(int id, int32_t value);
  void SetText(int id, const std::wstring& text);
  std::wstring Text(int id) const;
  int ComboIndex(int id) const;
  void SetComboIndex(int id, int index);
  bool Checked(int id) const;
  void SetChecked(int id, bool checked);
  // Up-down controls (TControlKind::UpDown): range and position. The position read is the
  // number in the buddy edit, kept within the range; text that is no number raises the
  // conversion error (the buddy is selected).
  void SetUpDownRange(int id, int32_t minimum, int32_t maximum);
  void SetUpDownPosition(int id, int32_t value);
  int32_t UpDownPosition(int id);

 private:
  friend class TParamPages;
  TParamPages* pages_ = nullptr;
};

class TParamPages {
 public:
  explicit TParamPages(TDriver driver) : driver_(std::move(driver)) {}
  ~TParamPages();
  TParamPages(const TParamPages&) = delete;
  TParamPages& operator=(const TParamPages&) = delete;

  int Count() const { return static_cast<int>(pages_.size()); }
  TParamPage* Items(int index) const { return pages_.at(size_t(index)); }
  // Takes ownership of the page and appends it.
  void InsertPage(TParamPage* page);
  // Gives the page up (the caller owns it again).
  void RemovePage(TParamPage* page);
  void UpdatePages();
  // Every page checks its values first; only then does every page write.
  void UpdateObjects();

  const TDriver& Driver() const { return driver_; }
  int ItemIndex = -1;
  // Called when a control of any page changed.
  std::function<void()> Changed;
  // The current page, or nullptr when ItemIndex names none.
  TParamPage* Current() const {
    return ItemIndex >= 0 && ItemIndex < Count() ? Items(ItemIndex) : nullptr;
  }

 private:
  std::vector<TParamPage*> pages_;
  TDriver driver_;
};

// Shows the page at index inside host (aligned to its client area) and hides the one shown
// before; the index becomes the list's ItemIndex, also when it names no page.
void ShowParamPage(TParamPages& pages, HWND host, int index);

}  // namespace ui
