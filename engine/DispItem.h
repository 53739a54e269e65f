#pragma once
// The method and property lists of the automation object: one item per member of the dispatch
// interface, with its English name and its Russian name (the member's help string). The 1C
// component numbers members by their index in these lists, and MethodSupported /
// PropertySupported look names up in them. Names are Windows-1251 text.
//
// Header only: the engine holds the lists and the engine is built without the COM layer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"

class TDispItems;

struct TDispItem {
  int32_t DispID = 0;
  std::string Name;         // English, as the type information names the member
  std::string RussianName;  // the help string; may be empty or equal to Name
  // Properties only (zero for a method).
  uint8_t Readable = 0;
  uint8_t Writable = 0;
  int32_t VarType = 0;      // VARTYPE of the value the get returns
};

class TDispItems {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  const TDispItem& Items(int index) const { return items_.at(static_cast<size_t>(index)); }
  TDispItem& Items(int index) { return items_.at(static_cast<size_t>(index)); }
  void Clear() {
    items_.clear();
    keys_.clear();
  }

  // Appends a new item; the list keeps the order in which items are added.
  TDispItem& Add(int32_t dispId, std::string name, std::string russianName) {
    TDispItem item;
    item.DispID = dispId;
    item.Name = std::move(name);
    item.RussianName = std::move(russianName);
    keys_.push_back({cp::UpperCase1251(item.Name), cp::UpperCase1251(item.RussianName)});
    items_.push_back(std::move(item));
    return items_.back();
  }

  // The last item with this DISPID, searching from the end (how a property put finds the get
  // it belongs to); nullptr when there is none.
  TDispItem* FindLastByDispId(int32_t dispId) {
    for (size_t i = items_.size(); i-- > 0;)
      if (items_[i].DispID == dispId) return &items_[i];
    return nullptr;
  }

  // Index of the first item whose English or Russian name equals the text, ignoring case
  // (Latin and Cyrillic letters, Ё/ё included); -1 when none does.
  int IndexOf(std::string_view text) const {
    const std::string key = cp::UpperCase1251(text);
    for (size_t i = 0; i < items_.size(); ++i)
      if (keys_[i].name == key || keys_[i].russian == key) return static_cast<int>(i);
    return -1;
  }
  const TDispItem* Find(std::string_view text) const {
    int i = IndexOf(text);
    return i < 0 ? nullptr : &items_[static_cast<size_t>(i)];
  }

 private:
  struct Keys {
    std::string name;
    std::string russian;
  };
  std::vector<TDispItem> items_;
  std::vector<Keys> keys_;
};
