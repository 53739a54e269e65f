#include "onec/untAddin.h"

#include <cstdio>

#include "platform/CodePage.h"

TAddinProp* TAddinProps::FindLastByDispId(int32_t dispId) const {
  for (int i = Count(); i-- > 0;)
    if (Items(i).DispID == dispId) return &Items(i);
  return nullptr;
}

namespace {

template <class List>
int FindByName(const List& list, const std::string& text) {
  const std::string key = cp::UpperCase1251(text);
  for (int i = 0; i < list.Count(); ++i) {
    const auto& item = list.Items(i);
    if (cp::UpperCase1251(item.Name) == key || cp::UpperCase1251(item.RussianName) == key) return i;
  }
  return -1;
}

std::string Narrow(BSTR text) {
  return text ? cp::WideToCp1251(std::wstring(text, SysStringLen(text))) : std::string();
}

}  // namespace

int FindAddinProp(const TAddinProps& props, const std::string& text) { return FindByName(props, text); }
int FindAddinFunc(const TAddinFuncs& funcs, const std::string& text) { return FindByName(funcs, text); }

void LoadAddinTables(ITypeInfo* info, TAddinProps& props, TAddinFuncs& funcs, TAddinNames names) {
  props.Clear();
  funcs.Clear();
  if (!info) return;
  TYPEATTR* attr = nullptr;
  if (FAILED(info->GetTypeAttr(&attr)) || !attr) return;
  for (UINT f = 0; f < attr->cFuncs; ++f) {
    FUNCDESC* desc = nullptr;
    if (FAILED(info->GetFuncDesc(f, &desc)) || !desc) continue;
    // QueryInterface, AddRef, Release and the four of IDispatch are no members to 1C.
    if (desc->wFuncFlags & FUNCFLAG_FRESTRICTED) {
      info->ReleaseFuncDesc(desc);
      continue;
    }
    BSTR name = nullptr, help = nullptr;
    info->GetDocumentation(desc->memid, &name, &help, nullptr, nullptr);
    std::string english, russian;
    if (!names || !names(desc->memid, english, russian)) {
      english = Narrow(name);
      russian = Narrow(help);
    }
    if (desc->invkind == INVOKE_FUNC) {
      TAddinFunc& func = funcs.Add();
      func.DispID = desc->memid;
      func.Name = english;
      func.RussianName = russian;
      func.RetType = desc->elemdescFunc.tdesc.vt;
      for (SHORT p = 0; p < desc->cParams; ++p) {
        const ELEMDESC& e = desc->lprgelemdescParam[p];
        TAddinParam& param = func.Params.Add();
        param.VarType = e.tdesc.vt;
        if (e.tdesc.vt == VT_PTR && e.tdesc.lptdesc) {
          param.ByRef = 1;
          param.VarType = e.tdesc.lptdesc->vt;
        }
        param.Flags = e.paramdesc.wParamFlags;
        if ((param.Flags & PARAMFLAG_FHASDEFAULT) && e.paramdesc.pparamdescex)
          VariantCopy(&param.DefaultValue, &e.paramdesc.pparamdescex->varDefaultValue);
      }
    } else if (desc->invkind == INVOKE_PROPERTYGET) {
      TAddinProp& prop = props.Add();
      prop.DispID = desc->memid;
      prop.Name = english;
      prop.RussianName = russian;
      prop.Readable = 1;
      prop.VarType = desc->elemdescFunc.tdesc.vt;
    } else if (TAddinProp* prop = props.FindLastByDispId(desc->memid)) {
      prop->Writable = 1;  // a put or put-by-reference of a known property
    }
    SysFreeString(name);
    SysFreeString(help);
    info->ReleaseFuncDesc(desc);
  }
  info->ReleaseTypeAttr(attr);
}

std::string VarTypeName(VARTYPE vt) {
  static const char* const kLow[] = {
      "VT_EMPTY", "VT_NULL", "VT_I2", "VT_I4", "VT_R4", "VT_R8", "VT_CY", "VT_DATE",
      "VT_BSTR", "VT_DISPATCH", "VT_ERROR", "VT_BOOL", "VT_VARIANT", "VT_UNKNOWN", "VT_DECIMAL"};
  static const char* const kMiddle[] = {
      "VT_I1", "VT_UI1", "VT_UI2", "VT_UI4", "VT_I8", "VT_UI8", "VT_INT", "VT_UINT",
      "VT_VOID", "VT_HRESULT", "VT_PTR", "VT_SAFEARRAY", "VT_CARRAY", "VT_USERDEFINED",
      "VT_LPSTR", "VT_LPWSTR"};
  static const char* const kHigh[] = {
      "VT_FILETIME", "VT_BLOB", "VT_STREAM", "VT_STORAGE", "VT_STREAMED_OBJECT",
      "VT_STORED_OBJECT", "VT_BLOB_OBJECT", "VT_CF", "VT_CLSID"};
  const unsigned low = vt & 0xFF;
  std::string name;
  if (low <= 14) name = kLow[low];
  else if (low >= 16 && low <= 31) name = kMiddle[low - 16];
  else if (low >= 64 && low <= 72) name = kHigh[low - 64];
  else {
    char text[40];
    std::snprintf(text, sizeof text, "Unknown type: 0x%.4x", static_cast<unsigned>(vt));
    return text;
  }
  const unsigned flags = vt & 0xF000;
  switch (flags) {
    case 0x1000: return "VT_VECTOR+" + name;
    case 0x2000: return "VT_ARRAY+" + name;
    case 0x4000: return "VT_BYREF+" + name;
    case 0x8000: return "VT_RESERVED+" + name;
    default: return name;
  }
}
