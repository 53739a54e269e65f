#pragma once
// The add-in member tables: the methods with their parameters and the properties of a dispatch
// interface, read from its type information, as the 1C component numbers them (methods and
// properties separately, by index from 0). Names are Windows-1251 text.
#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TAddinProps;
class TAddinFuncs;
class TAddinParams;

struct TAddinProp {
  TAddinProps* Owner = nullptr;
  int32_t DispID = 0;
  std::string Name;         // English
  std::string RussianName;  // the help string
  uint8_t Readable = 0;
  uint8_t Writable = 0;
  int32_t VarType = 0;      // VARTYPE of the get's result
};

struct TAddinParam {
  TAddinParams* Owner = nullptr;
  int32_t VarType = 0;  // declared type; for a pointer the type pointed at
  uint8_t ByRef = 0;    // the declared type was a pointer
  VARIANT DefaultValue;
  int32_t Flags = 0;    // PARAMFLAG_*: 2 out, 32 has a default

  TAddinParam() { VariantInit(&DefaultValue); }
  ~TAddinParam() { VariantClear(&DefaultValue); }
  TAddinParam(const TAddinParam&) = delete;
  TAddinParam& operator=(const TAddinParam&) = delete;
  bool IsOut() const { return (Flags & PARAMFLAG_FOUT) != 0; }
};

// A list that owns its items; the items keep the order in which they were added.
template <class Item, class Self>
class TAddinList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  Item& Items(int index) const { return *items_.at(static_cast<size_t>(index)); }
  bool ValidIndex(long index) const { return index >= 0 && index < Count(); }
  void Clear() { items_.clear(); }
  Item& Add() {
    items_.push_back(std::make_unique<Item>());
    items_.back()->Owner = static_cast<Self*>(this);
    return *items_.back();
  }

 private:
  std::vector<std::unique_ptr<Item>> items_;
};

class TAddinParams : public TAddinList<TAddinParam, TAddinParams> {};
class TAddinProps : public TAddinList<TAddinProp, TAddinProps> {
 public:
  // The last property with this DISPID (how a put finds its get); nullptr when none.
  TAddinProp* FindLastByDispId(int32_t dispId) const;
};

struct TAddinFunc {
  TAddinFuncs* Owner = nullptr;
  TAddinParams Params;
  int32_t DispID = 0;
  std::string Name;
  std::string RussianName;
  int32_t RetType = VT_VOID;
};

class TAddinFuncs : public TAddinList<TAddinFunc, TAddinFuncs> {};

// Index of the first item whose Name or RussianName equals the text, ignoring case (Cyrillic
// included); -1 when none does.
int FindAddinProp(const TAddinProps& props, const std::string& text);
int FindAddinFunc(const TAddinFuncs& funcs, const std::string& text);

// The English and Russian name (1251) of a member by its DISPID; false when it is unknown.
using TAddinNames = bool (*)(int32_t dispId, std::string& name, std::string& russianName);

// Fills the tables from the type information of a dispatch interface: methods with their
// parameters, property gets, and the Writable flag of properties that have a put. The
// restricted functions of IUnknown and IDispatch that a dispatch view lists first are not
// members. Names come from names() when it knows the member (so that they do not depend on
// the process's ANSI code page), else from the type information. Without type information the
// tables stay empty.
void LoadAddinTables(ITypeInfo* info, TAddinProps& props, TAddinFuncs& funcs, TAddinNames names = nullptr);

// The name of a VARTYPE for the log: "VT_BSTR", "VT_BYREF+VT_I4", "Unknown type: 0x0020".
std::string VarTypeName(VARTYPE vt);
